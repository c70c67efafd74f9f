#include "window/entry_list_model.h"

#include "core/entry_table.h"
#include "list/icon_cache.h"
#include "readers/field_texts.h"
#include "window/qt_alignment.h"

namespace skiffrail {

namespace {

// A few screens of rows; the view asks for each visible cell several times per paint.
constexpr int kRecentRoom = 2048;

}  // namespace

int EntryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int EntryListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole: return Row(index.row()).texts[static_cast<size_t>(column)];
        case Qt::DecorationRole:
            if (column == 0) {
                const QPixmap pixmap = SmallImage(Row(index.row()).image);
                if (!pixmap.isNull()) return pixmap;
            }
            return {};
        // A name cut by its column shows whole when the pointer rests on it.
        case Qt::ToolTipRole:
            if (column == 0) return Row(index.row()).texts[0];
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

const EntryListModel::RowTexts& EntryListModel::Row(int row) const {
    auto found = recent_.constFind(row);
    if (found != recent_.constEnd()) return *found;
    if (recent_.size() >= kRecentRoom) recent_.clear();

    // Only the copy happens under the table's lock; the worker may be appending.
    TEntry_Rec entry = Entries.WithLock([row](EntryRows& rows) {
        return static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)] : TEntry_Rec{};
    });
    RowTexts r;
    const auto texts = EntryColumnTexts(entry, code_page_, lower_case_);
    for (size_t i = 0; i < texts.size(); ++i) r.texts[i] = QString::fromStdString(texts[i]);
    r.image = GetIconIndex(Icon16List, Icon32List, TypeLookupName(entry, code_page_));
    return *recent_.insert(row, std::move(r));
}

QPixmap EntryListModel::SmallImage(int index) const {
    if (index < 0 || index >= Icon16List.Count()) return {};
    if (pixmaps_.size() != static_cast<size_t>(Icon16List.Count()))
        pixmaps_.resize(static_cast<size_t>(Icon16List.Count()));
    QPixmap& p = pixmaps_[static_cast<size_t>(index)];
    if (p.isNull()) p = QPixmap::fromImage(Icon16List.Image(index));
    return p;
}

void EntryListModel::ForgetRows() {
    recent_.clear();
    pixmaps_.clear();
}

void EntryListModel::Clear() {
    beginResetModel();
    rows_ = 0;
    recent_.clear();
    endResetModel();
}

void EntryListModel::Fill() {
    const int32_t count = EntryCount();
    if (count == 0) return;
    beginResetModel();
    rows_ = count;
    ResetIconCache(Icon16List, Icon32List);
    ForgetRows();
    endResetModel();
}

void EntryListModel::Append() {
    const int32_t count = EntryCount();
    if (rows_ >= count) return;
    beginInsertRows({}, rows_, count - 1);
    rows_ = count;
    endInsertRows();
}

}  // namespace skiffrail
