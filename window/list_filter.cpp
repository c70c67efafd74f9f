// SPDX-License-Identifier: GPL-3.0-or-later
// The filter field above the list: only the rows whose names it keeps are shown.
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>
#include <QTimer>

#include <algorithm>

#include "core/listing_state.h"
#include "list/status_texts.h"
#include "window/entry_list_model.h"
#include "window/error_handling.h"
#include "window/main_window.h"
#include "window/name_filter.h"

namespace skiffrail {

namespace {

// A pause in typing before the rows are chosen again: a large listing is not filtered at each key.
constexpr int kTypingPause = 150;

}  // namespace

void TMain::BuildFilterBar(QWidget* parent) {
    panel_filter_ = new QWidget(parent);
    panel_filter_->setObjectName("PanelFilter");
    auto* row = new QHBoxLayout(panel_filter_);
    row->setContentsMargins(0, 0, 4, 3);
    row->setSpacing(2);
    auto* label = new QLabel("  Filter:", panel_filter_);
    label->setObjectName("LabelFilter");
    // Lined up with the address box above it.
    label->setFixedWidth(std::max(57, label->fontMetrics().horizontalAdvance("  Address:") + 4));
    filter_edit_ = new QLineEdit(panel_filter_);
    filter_edit_->setObjectName("FilterEdit");
    filter_edit_->setPlaceholderText("Names containing this text, or a pattern such as *.txt (Ctrl+F)");
    filter_edit_->setClearButtonEnabled(true);
    label->setBuddy(filter_edit_);
    row->addWidget(label);
    row->addWidget(filter_edit_, 1);

    filter_timer_ = new QTimer(this);
    filter_timer_->setObjectName("FilterTimer");
    filter_timer_->setSingleShot(true);
    filter_timer_->setInterval(kTypingPause);
    connect(filter_timer_, &QTimer::timeout, this, [this] { Guarded(this, [this] { ApplyFilter(); }); });
    connect(filter_edit_, &QLineEdit::textChanged, filter_timer_, qOverload<>(&QTimer::start));
    // Enter applies it at once and goes to the rows.
    connect(filter_edit_, &QLineEdit::returnPressed, this, [this] {
        Guarded(this, [this] {
            if (filter_timer_->isActive()) ApplyFilter();
            list_view_->setFocus(Qt::OtherFocusReason);
        });
    });

    auto* to_filter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    to_filter->setObjectName("FilterShortcut");
    connect(to_filter, &QShortcut::activated, this, [this] {
        filter_edit_->setFocus(Qt::ShortcutFocusReason);
        filter_edit_->selectAll();
    });
}

void TMain::ApplyFilter() {
    filter_timer_->stop();
    model_->SetFilter(NameFilter(filter_edit_->text()));
    summarised_ = false;
    ShowFilterCount();
    // While a listing runs, its end sets the selection items; after it they follow the rows.
    if (listing_.Thread.ThreadId != 0) return;
    const bool rows = model_->rowCount() > 0;
    Item(Act::pmListViewSelectAll)->setEnabled(rows);
    Item(Act::pmListViewInvertSelection)->setEnabled(rows);
    if (rows)
        ListViewCustomDrawItem();
    else
        SetStatusText(StatusPanel::Message, SelectionSummaryText(0, 0));
}

}  // namespace skiffrail
