// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QString>

#include <array>
#include <vector>

#include "core/columns.h"
#include "core/entry_table.h"
#include "core/name_code_pages.h"
#include "window/name_filter.h"

namespace skiffrail {

// The rows of ListView over the entry table: row i shows entry i, or, while a name filter is
// set, the i-th entry whose name it keeps (EntryOf). The model stores no text: a row's texts are
// made from its entry when the view asks for them, and only the rows drawn lately are kept, so
// a listing of a million members holds no million strings.
class EntryListModel : public QAbstractTableModel {
public:
    // A cell's text as listed, before the window's escapes (a name keeps its bidirectional
    // controls): what Ctrl+C copies, escaped as skiffrail-list writes it.
    static constexpr int kListedTextRole = Qt::UserRole;

    // table is the listing's entry table, which outlives the model.
    explicit EntryListModel(EntryTable& table, QObject* parent = nullptr)
        : QAbstractTableModel(parent), table_(table) {}

    // The entry table the rows show.
    EntryTable& Table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows can be dragged out (their members are extracted for the drop).
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Removes every row.
    void Clear();
    // Rebuilds every row from the entry table, the icon cache reset to its fixed images; an
    // empty table leaves the rows as they are.
    void Fill();
    // Adds rows for the entries the list has not looked at yet.
    void Append();

    // Keeps only the rows whose shown name the filter keeps; the rows are made again.
    void SetFilter(const NameFilter& filter);
    bool Filtered() const { return !filter_.Empty(); }
    // The entry that row shows.
    int EntryOf(int row) const { return Filtered() ? shown_[static_cast<size_t>(row)] : row; }
    // The entries the rows were chosen from: every one listed so far.
    int EntriesSeen() const { return seen_; }

    bool LowerCase() const { return lower_case_; }
    void SetLowerCase(bool on) { lower_case_ = on; }
    // The code page that the rows' unmarked names and comments are read in.
    NameCodePage CodePage() const { return code_page_; }
    void SetCodePage(NameCodePage codePage) { code_page_ = codePage; }

    // The header image of a column: an index into Icon16List, -1 for none (the sort marks).
    int ColumnImage(int column) const { return column_images_[static_cast<size_t>(column)]; }
    void SetColumnImage(int column, int image);

    // The icon index of a row (Icon16List/Icon32List), -1 for none; looked up when first asked.
    int RowImage(int row) const;

private:
    struct RowTexts {
        std::array<QString, kColumnCount> texts;  // as shown
        QString listedName;
        int image = -1;
    };
    const RowTexts& Row(int row) const;
    QPixmap SmallImage(int index) const;
    void ForgetRows();
    // The entries in [from, to) that the filter keeps, added to shown_.
    void Choose(int from, int to);

    EntryTable& table_;
    int rows_ = 0;
    int seen_ = 0;
    NameFilter filter_;
    std::vector<int> shown_;  // with a filter: the entry of each row
    bool lower_case_ = false;
    NameCodePage code_page_;
    std::array<int, kColumnCount> column_images_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Rows drawn lately; emptied whole when it grows past its room.
    mutable QHash<int, RowTexts> recent_;
    mutable std::vector<QPixmap> pixmaps_;  // Icon16List's images as the view paints them
};

}  // namespace skiffrail
