// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/entry_list_model.h"

#include <algorithm>

#include "list/icon_cache.h"
#include "readers/field_texts.h"
#include "window/qt_alignment.h"
#include "window/shown_text.h"

namespace skiffrail {

namespace {

// A few screens of rows; the view asks for each visible cell several times per paint.
constexpr int kRecentRoom = 2048;

}  // namespace

// A valid parent has no children, as the table is flat. rows_ is the count the views have been
// told of, not the table's own, so entries the worker appends stay out of sight until Fill or
// Append announces them.
int EntryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int EntryListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole: return Row(index.row()).texts[static_cast<size_t>(column)];
        // Column 0 gives the name as it was before ShownName changed it for display; the other
        // columns have one text for both roles.
        case kListedTextRole:
            return column == 0 ? Row(index.row()).listedName : Row(index.row()).texts[static_cast<size_t>(column)];
        case Qt::DecorationRole:
            if (column == 0) {
                const QPixmap pixmap = SmallImage(Row(index.row()).image);
                if (!pixmap.isNull()) return pixmap;
            }
            return {};
        // A name cut by its column shows whole when the pointer rests on it.
        case Qt::ToolTipRole:
            if (column == 0) return PlainToolTip(Row(index.row()).texts[0]);
            return {};
        case Qt::TextAlignmentRole: return QVariant::fromValue(QtAlignment(Columns[static_cast<size_t>(column)].Align));
        default: return {};
    }
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    const ColumnInfo& c = Columns[static_cast<size_t>(section)];
    switch (role) {
        case Qt::DisplayRole: return QString::fromUtf8(c.Caption.data(), static_cast<qsizetype>(c.Caption.size()));
        // Captions start at the left: the header clips a right-aligned caption that does not
        // fit at its start ("ompressed") instead of shortening it at the end.
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        case Qt::DecorationRole: {
            const QPixmap pixmap = SmallImage(column_images_[static_cast<size_t>(section)]);
            return pixmap.isNull() ? QVariant() : QVariant(pixmap);
        }
        default: return {};
    }
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

void EntryListModel::SetColumnImage(int column, int image) {
    column_images_[static_cast<size_t>(column)] = image;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int EntryListModel::RowImage(int row) const { return row >= 0 && row < rows_ ? Row(row).image : -1; }

// Makes a row's texts and icon number on first request and keeps them in recent_. The reference is
// for use at once: a later call may clear recent_.
const EntryListModel::RowTexts& EntryListModel::Row(int row) const {
    auto found = recent_.constFind(row);
    if (found != recent_.constEnd()) return *found;
    // The whole cache is dropped when full, rather than its oldest rows; the visible rows are made
    // again as the view asks for them.
    if (recent_.size() >= kRecentRoom) recent_.clear();

    // Only the copy happens under the table's lock; the worker may be appending.
    const size_t at = static_cast<size_t>(EntryOf(row));
    // The bound is checked under the same lock as the copy; a place past the table's end gives an
    // empty entry instead of a read out of range.
    TEntry_Rec entry = table_.WithLock([at](auto& rows) { return at < rows.size() ? rows[at] : TEntry_Rec{}; });
    RowTexts r;
    const auto texts = EntryColumnTexts(entry, code_page_, lower_case_);
    for (size_t i = 0; i < texts.size(); ++i) r.texts[i] = QString::fromStdString(texts[i]);
    // Must come before the next line, which replaces the text by its display form.
    r.listedName = r.texts[0];
    r.texts[0] = ShownName(texts[0]);
    r.image = GetIconIndex(Icon16List, Icon32List, TypeLookupName(entry, code_page_));
    return *recent_.insert(row, std::move(r));
}

// Converts each icon to a pixmap once, on first use. An index out of range, such as the -1 of
// RowImage, gives a null pixmap, which callers take as no icon.
QPixmap EntryListModel::SmallImage(int index) const {
    if (index < 0 || index >= Icon16List.Count()) return {};
    // Resizing keeps the pixmaps already made, so it does not notice that icons were replaced;
    // ForgetRows has to empty them then.
    if (pixmaps_.size() != static_cast<size_t>(Icon16List.Count()))
        pixmaps_.resize(static_cast<size_t>(Icon16List.Count()));
    QPixmap& p = pixmaps_[static_cast<size_t>(index)];
    if (p.isNull()) p = QPixmap::fromImage(Icon16List.Image(index));
    return p;
}

// Both caches depend on Icon16List, the rows by their icon numbers and the pixmaps by their
// pictures, so they go together when the icon lists are reset.
void EntryListModel::ForgetRows() {
    recent_.clear();
    pixmaps_.clear();
}

// Empties the model, not the table, and keeps the filter. With seen_ at 0, the next Append starts
// from the table's first entry.
void EntryListModel::Clear() {
    beginResetModel();
    rows_ = 0;
    seen_ = 0;
    shown_.clear();
    recent_.clear();
    endResetModel();
}

// Tests the entries from up to, not including, to and adds the numbers of those that match to
// shown_. Callers pass ranges in rising order without overlap, which keeps shown_ in table order
// and free of duplicates. Without a filter shown_ stays empty.
void EntryListModel::Choose(int from, int to) {
    if (!Filtered() || from >= to) return;
    // The names are made outside the table's lock, a batch at a time: the worker may be appending.
    constexpr int kBatch = 4096;
    // For 0 to 10000 the batches start at 0, 4096 and 8192, the last one holding 1808 entries.
    for (int first = from; first < to; first += kBatch) {
        const int last = std::min(to, first + kBatch);
        const std::vector<TEntry_Rec> batch = table_.WithLock([first, last](auto& rows) {
            const size_t end = std::min(rows.size(), static_cast<size_t>(last));
            const size_t begin = std::min(end, static_cast<size_t>(first));
            return std::vector<TEntry_Rec>(rows.begin() + static_cast<ptrdiff_t>(begin),
                                           rows.begin() + static_cast<ptrdiff_t>(end));
        });
        for (size_t i = 0; i < batch.size(); ++i)
            if (filter_.Matches(QString::fromStdString(NameText(batch[i], code_page_, lower_case_))))
                shown_.push_back(first + static_cast<int>(i));
    }
}

// Shows the table from scratch. The count is read once, so entries that arrive meanwhile are left
// for Append; an empty table leaves the model as it was.
void EntryListModel::Fill() {
    const int32_t count = table_.Count();
    if (count == 0) return;
    beginResetModel();
    seen_ = count;
    shown_.clear();
    Choose(0, seen_);
    rows_ = Filtered() ? static_cast<int>(shown_.size()) : count;
    // Comes before ForgetRows, and inside the reset, so that no view asks for a row with an icon
    // number from the old lists.
    ResetIconCache(Icon16List, Icon32List);
    ForgetRows();
    endResetModel();
}

void EntryListModel::Append() {
    const int32_t count = table_.Count();
    if (seen_ >= count) return;
    Choose(seen_, count);
    // Moves on even when no new entry matches, so that none is tested twice.
    seen_ = count;
    const int rows = Filtered() ? static_cast<int>(shown_.size()) : count;
    // Without new rows the range below would end before it starts, which beginInsertRows does not
    // allow.
    if (rows == rows_) return;
    // The last row is inclusive: going from 10 rows to 13 announces 10 to 12. rows_ changes only
    // after this call, as Qt expects.
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
}

void EntryListModel::SetFilter(const NameFilter& filter) {
    beginResetModel();
    filter_ = filter;
    shown_.clear();
    // Only entries already seen are tested again; later ones meet the new filter in Append.
    Choose(0, seen_);
    rows_ = Filtered() ? static_cast<int>(shown_.size()) : seen_;
    // A row number may now stand for another entry, so the cached texts go. The pixmaps stay, as
    // the icon lists have not changed.
    recent_.clear();
    endResetModel();
}

}  // namespace skiffrail
