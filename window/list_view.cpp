// SPDX-License-Identifier: GPL-3.0-or-later
// The entry list: its setup, its popup commands, its columns and sorting.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <limits>

#include "core/columns.h"
#include "list/icon_cache.h"
#include "window/elided_text.h"
#include "window/entry_list_model.h"
#include "window/error_handling.h"
#include "window/file_properties.h"
#include "window/main_window.h"
#include "window/place_dialog.h"

namespace skiffrail {

namespace {

constexpr int kShownColumnWidth = 50;

void SetUpHeader(QHeaderView* header) {
    header->setHighlightSections(false);
    header->setTextElideMode(Qt::ElideRight);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(8);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Draws a name cut by its column as ElidedPath cuts it, so that both the start of its folders and
// its file name show; its tooltip still holds it whole.
class NameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        const QWidget* widget = shown.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        // The room the style leaves the text: its rectangle less a margin on each side.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget).width() - 2 * margin;
        shown.text = ElidedPath(shown.text, shown.fontMetrics, room);
        shown.textElideMode = Qt::ElideMiddle;  // if the style's room is a pixel short still
        style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
    }
};

}  // namespace

void TMain::BuildListView() {
    model_ = new EntryListModel(listing_.Rows, this);
    model_->setObjectName("ListViewModel");
    list_view_->setModel(model_);
    list_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_view_->setShowGrid(false);
    list_view_->setWordWrap(false);
    list_view_->setItemDelegateForColumn(0, new NameDelegate(list_view_));
    list_view_->setCornerButtonEnabled(false);
    list_view_->setTabKeyNavigation(false);
    list_view_->setIconSize(QSize(16, 16));
    list_view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_view_->verticalHeader()->hide();
    list_view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_view_->verticalHeader()->setMinimumSectionSize(1);
    list_view_->verticalHeader()->setDefaultSectionSize(std::max(18, list_view_->fontMetrics().height() + 4));
    SetUpHeader(list_view_->horizontalHeader());
    connect(list_view_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded(this, [this, column] { ListViewColumnClick(column); }); });
    // The Name column sized by the user (or a command) holds that width for the window's width now.
    connect(list_view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (column == 0 && width > 0 && !fitting_name_) name_held_ = {width, this->width()};
    });

    list_view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Menu(MenuId::PopupMenuListView)->popup(list_view_->viewport()->mapToGlobal(at));
    });
    connect(list_view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        summarised_ = false;
        if (!rebuilding_) Guarded(this, [this] { ListViewCustomDrawItem(); });
    });
    auto redrawn = [this] {
        if (!rebuilding_) Guarded(this, [this] { ListViewCustomDrawItem(); });
    };
    connect(list_view_->verticalScrollBar(), &QScrollBar::valueChanged, this, redrawn);
    connect(list_view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, redrawn);
    list_view_->installEventFilter(this);
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { ShowFilterCount(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ShowFilterCount(); });
    InstallRowCopy();
}

// ---- The rows ----

void TMain::ClearList() {
    model_->Clear();
    outcome_box_->hide();
    Item(Act::mmViewArchiveComment)->setEnabled(false);
    summarised_ = false;
    list_view_->viewport()->repaint();
}

void TMain::FillList() { FillListView(); }

void TMain::FillListView() {
    // The rows of the final rebuild leave panel 0 alone; the next redraw for another cause
    // (selection, scrolling, resizing) shows the selection summary.
    rebuilding_ = true;
    model_->Fill();
    summarised_ = false;
    rebuilding_ = false;
}

void TMain::RefillListView() {
    FillListView();
    ListViewCustomDrawItem();
}

int TMain::ListRowCount() { return model_->rowCount(); }

// ---- The popup menu ----

void TMain::pmListViewSelectAllClick() { list_view_->selectAll(); }

void TMain::pmListViewInvertSelectionClick() { InvertSelection(); }

void TMain::pmListViewFilePropertiesClick() {
    // With no row selected there is nothing to show (the item is disabled then).
    int first = -1;
    for (const QItemSelectionRange& r : list_view_->selectionModel()->selection())
        if (first < 0 || r.top() < first) first = r.top();
    if (first < 0 || first >= model_->rowCount()) return;
    PlaceDialog(this, file_prop_);
    file_prop_->SetRow(ListRowForProperties(*model_, first));
    file_prop_->exec();
}

void TMain::OpenProperties() {
    // A double-click and Enter on the list run the popup item, so they follow its enabled state.
    QAction* a = Item(Act::pmListViewFileProperties);
    if (a->isEnabled()) a->trigger();
}

void TMain::InvertSelection() {
    const int rows = model_->rowCount();
    if (rows == 0) return;
    const QItemSelection all(model_->index(0, 0), model_->index(rows - 1, kColumnCount - 1));
    list_view_->selectionModel()->select(all, QItemSelectionModel::Toggle);
}

// ---- Columns ----

void TMain::ToggleColumn(int a) {
    QAction* view_item = actions_.viewColumns[static_cast<size_t>(a - 1)];
    view_item->setChecked(!view_item->isChecked());
    QAction* popup_item = actions_.popupColumns[static_cast<size_t>(a - 1)];
    popup_item->setChecked(!popup_item->isChecked());
    SetColumnWidth(ColumnIndexOfTag(kColumnTag + a), popup_item->isChecked() ? kShownColumnWidth : 0);
}

int TMain::ColumnWidth(int index) const {
    return list_view_->isColumnHidden(index) ? 0 : list_view_->columnWidth(index);
}

void TMain::SetColumnWidth(int index, int width) {
    // Width 0 hides a column; the header keeps no section of width 0 that a person could not grab.
    list_view_->setColumnHidden(index, width <= 0);
    if (width > 0) list_view_->setColumnWidth(index, width);
}

// ---- The Name column and the window's width ----

int TMain::NameWidthFor(int window_width) const {
    // Down to a few characters beside the icon, or the width held when that is less.
    const int least = std::min(name_held_.width, 16 + 12 * list_view_->fontMetrics().averageCharWidth());
    const long long wanted = static_cast<long long>(name_held_.width) + window_width - name_held_.windowWidth;
    return static_cast<int>(std::clamp<long long>(wanted, least, std::numeric_limits<int>::max() / 2));
}

void TMain::FitNameColumn() {
    if (list_view_->isColumnHidden(0) || name_held_.width <= 0) return;
    const int width = NameWidthFor(this->width());
    if (width == list_view_->columnWidth(0)) return;
    fitting_name_ = true;
    list_view_->setColumnWidth(0, width);
    fitting_name_ = false;
}

// ---- Sorting ----

void TMain::SortListView(int a) {
    if (a < 1 || a > kColumnCount) return;
    sort_marks_ = NextSortMarks(sort_marks_, a);
    ShowSortMarks();
    SortEntries(listing_.Rows, Columns[static_cast<size_t>(a - 1)].Caption, sort_marks_.Mark, model_->CodePage());
    RefillListView();
}

void TMain::ListViewColumnClick(int column) {
    // The column's tag names its key: a = tag - 2000.
    const int tag = kColumnTag + column + 1;
    SortListView(tag - kColumnTag);
}

void TMain::ShowSortMarks() {
    auto mark_item = [](QAction* item, int32_t image) {
        item->setProperty(kImageIndexProperty, image);
        item->setIcon(image >= 0 && image < Icon16List.Count() ? QIcon(QPixmap::fromImage(Icon16List.Image(image)))
                                                               : QIcon());
    };
    for (int a = 1; a <= kColumnCount; ++a) {
        const int32_t image = sort_marks_.MarkOf(a);
        mark_item(actions_.viewSortby[static_cast<size_t>(a - 1)], image);
        mark_item(actions_.popupSortby[static_cast<size_t>(a - 1)], image);
        model_->SetColumnImage(ColumnIndexOfTag(kColumnTag + a), image);
    }
}

}  // namespace skiffrail
