// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's panels, the progress shown while a listing runs, and the selection summary.
#include <QAction>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/listing_state.h"
#include "list/status_texts.h"
#include "window/elided_text.h"
#include "window/entry_list_model.h"
#include "window/error_handling.h"
#include "window/main_window.h"
#include "window/qt_alignment.h"
#include "window/shown_text.h"

namespace skiffrail {

namespace {

constexpr std::array<int, 4> kPanelWidths{250, 250, 22, 200};
constexpr std::array<const char*, 4> kPanelNames{"StatusBarMessage", "StatusBarTotals", "StatusBarActivity",
                                                 "StatusBarSelection"};

// A status bar panel of a set width that, like the panels of the design, is cut off rather than
// holding the window wider when the window is narrow. A text longer than the panel ends with
// "…" after its last whole word that fits, and shows whole as a tooltip; text() stays whole.
class PanelLabel : public QLabel {
public:
    PanelLabel(QWidget* parent, int width) : QLabel(parent), width_(width) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
    }
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawFrame(&painter);
        const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), ElidedAtWord(text(), fontMetrics(), room.width()), foregroundRole());
    }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::ToolTip) return QLabel::event(e);
        const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        if (ElidedAtWord(text(), fontMetrics(), room.width()) != text())
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), PlainToolTip(text()), this);
        else
            QToolTip::hideText();
        return true;
    }

private:
    int width_;
};

}  // namespace

std::vector<std::pair<int, int>> TMain::SelectedRowRanges() const {
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& r : list_view_->selectionModel()->selection())
        ranges.emplace_back(r.top(), r.bottom());
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> rows;
    for (const auto& r : ranges) {
        if (!rows.empty() && r.first <= rows.back().second + 1)
            rows.back().second = std::max(rows.back().second, r.second);
        else
            rows.push_back(r);
    }
    return rows;
}

void TMain::BuildStatusBar() {
    status_bar_ = new QStatusBar(this);
    status_bar_->setObjectName("StatusBar");
    for (size_t i = 0; i < panels_.size(); ++i) {
        auto* panel = new PanelLabel(status_bar_, kPanelWidths[i]);
        panel->setObjectName(kPanelNames[i]);
        panel->setAlignment(QtAlignment(Alignment::Left));
        status_bar_->addWidget(panel);
        panels_[i] = panel;
    }
    filter_count_ = new QLabel(status_bar_);
    filter_count_->setObjectName("StatusBarFilter");
    filter_count_->setTextFormat(Qt::PlainText);
    filter_count_->hide();
    status_bar_->addPermanentWidget(filter_count_);
    outcome_box_ = new QWidget(status_bar_);
    outcome_box_->setObjectName("StatusBarOutcomeBox");
    auto* row = new QHBoxLayout(outcome_box_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    outcome_icon_ = new QLabel(outcome_box_);
    outcome_icon_->setObjectName("StatusBarOutcomeIcon");
    outcome_label_ = new QLabel(outcome_box_);
    outcome_label_->setObjectName("StatusBarOutcome");
    outcome_label_->setTextFormat(Qt::PlainText);
    row->addWidget(outcome_icon_);
    row->addWidget(outcome_label_);
    outcome_box_->hide();
    status_bar_->addPermanentWidget(outcome_box_);
    setStatusBar(status_bar_);
}

void TMain::ShowOutcome(OutcomeCode outcome, const std::string& text) {
    // An address copied while the listing ran may start now, once the session is free.
    QTimer::singleShot(0, this, [this] { Guarded(this, [this] { TakeClipboardAddress(); }); });
    Item(Act::mmViewArchiveComment)->setEnabled(!listing_.File.ArchiveComment.empty());
    if (outcome == OutcomeCode::Done || text.empty()) {
        outcome_box_->hide();
        return;
    }
    const QString full = QString::fromStdString(text);
    const QFontMetrics metrics = outcome_label_->fontMetrics();
    const int side = metrics.height();
    const QStyle::StandardPixmap icon =
        outcome == OutcomeCode::Aborted ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical;
    outcome_icon_->setPixmap(style()->standardIcon(icon).pixmap(side, side));
    // A long error leaves room for the panels beside it: the label shows its start, the tooltip all.
    outcome_label_->setText(ElidedAtWord(full, metrics, side * 16));
    const QString tip = PlainToolTip(full);
    outcome_box_->setToolTip(tip);
    outcome_label_->setToolTip(tip);
    outcome_icon_->setToolTip(tip);
    outcome_box_->show();
    // After an error the address is what to mend: the keyboard goes there.
    if (outcome == OutcomeCode::Failed) FocusAddressBox();
}

std::string TMain::StatusText(StatusPanel panel) { return Panel(panel)->text().toStdString(); }

void TMain::SetStatusText(StatusPanel panel, const std::string& text) {
    Panel(panel)->setText(QString::fromStdString(text));
}

Alignment TMain::StatusAlignment(StatusPanel panel) { return AlignmentOfQt(Panel(panel)->alignment()); }

void TMain::SetStatusAlignment(StatusPanel panel, Alignment alignment) {
    Panel(panel)->setAlignment(QtAlignment(alignment));
}

// ---- Progress ----

void TMain::ListViewTimerTimer() {
    const int32_t read = listing_.File.EntriesRead;
    if (read > 0) {
        SetTitle(session_.SessionTitle() + " [" + std::to_string(static_cast<int>(listing_.File.Percent)) + "%]");
        if (model_->EntriesSeen() < listing_.Rows.Count()) model_->Append();
    }
    if (read == -1 && listing_.Thread.ThreadId == 0) {
        SetTitle(session_.SessionTitle());
        list_view_timer_->stop();
    }
    ShowTotals();
}

void TMain::ShowTotals() {
    const int32_t read = listing_.File.EntriesRead;
    if (read > 0) SetStatusText(StatusPanel::Message, "Download list of files: " + std::to_string(read));
    SetStatusText(StatusPanel::Totals, TotalsText(listing_.File.TotalEntries, listing_.File.TotalBytes));
    status_bar_->repaint();
}

// ---- The selection summary ----

void TMain::ListViewCustomDrawItem() {
    // Named after the design's per-row draw event, it runs instead when a redraw can change the
    // summary: a new selection, scrolling and resizing.
    if (listing_.Thread.ThreadId != 0) return;
    // An empty list draws no row.
    if (model_->rowCount() == 0) return;

    const std::vector<std::pair<int, int>> rows = SelectedRowRanges();
    int64_t selected = 0;
    for (const auto& [first, last] : rows) selected += last - first + 1;

    Item(Act::pmListViewFileProperties)->setEnabled(selected == 1);
    if (selected > 0 && summarised_) return;
    // Filtered rows show entries that need not follow one another.
    std::vector<std::pair<int, int>> entries;
    if (model_->Filtered()) {
        for (const auto& [first, last] : rows)
            for (int row = first; row <= last; ++row) {
                const int e = model_->EntryOf(row);
                if (!entries.empty() && entries.back().second + 1 == e)
                    entries.back().second = e;
                else
                    entries.emplace_back(e, e);
            }
    }
    SetStatusText(StatusPanel::Message,
                  SelectionSummaryText(selected, SelectedSize(listing_.Rows, model_->Filtered() ? entries : rows)));
    summarised_ = true;
}

void TMain::ShowFilterCount() {
    filter_count_->setVisible(model_->Filtered());
    filter_count_->setText(QString("Showing %1 of %2").arg(model_->rowCount()).arg(model_->EntriesSeen()));
}

}  // namespace skiffrail
