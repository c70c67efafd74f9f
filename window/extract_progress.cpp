// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/extract_progress.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "window/shown_text.h"

namespace skiffrail {

namespace {

// The bar counts in thousandths because QProgressBar holds int values, which a byte count can
// exceed.
constexpr int kBarSteps = 1000;

QString Size(uint64_t bytes) { return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1); }

QLabel* NamedLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Names come from archives: "<img src=...>" in one is text, not markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

std::string TimeLeftText(uint64_t remaining, double speed) {
    // Written as a negation so that NaN is turned away along with zero and negative speeds.
    if (!(speed > 0.0)) return {};
    // Rounded up, so 0.2 seconds shows as 1 s rather than 0 s while bytes remain.
    const double seconds = std::ceil(static_cast<double>(remaining) / speed);
    // Tested before the cast, since a very slow speed can give a quotient too large for long long.
    if (seconds >= 360000.0) return "More than 100 h left";
    const long long s = static_cast<long long>(seconds);
    std::string text = "About ";
    // 3900 seconds give 1 h and 65 % 60 = 5 min, the seconds left out; 130 seconds give 2 min 10
    // s.
    if (s >= 3600)
        text += std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
    else if (s >= 60)
        text += std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    else
        text += std::to_string(s) + " s";
    return text + " left";
}

ExtractProgress::ExtractProgress(QWidget* parent, std::function<void()> cancel)
    : QDialog(parent), cancel_(std::move(cancel)) {
    setObjectName("ExtractProgress");
    setWindowTitle("Extracting");
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    member_ = NamedLabel(this, "ExtractProgressMember");
    // Long names are cut in the middle; the dialog keeps its width.
    member_->setMinimumWidth(fontMetrics().averageCharWidth() * 50);
    // Ignored keeps the text's own width out of the layout, so only the minimum width counts.
    member_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ExtractProgressBar");
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    bytes_ = NamedLabel(this, "ExtractProgressBytes");
    speed_ = NamedLabel(this, "ExtractProgressSpeed");
    time_left_ = NamedLabel(this, "ExtractProgressTimeLeft");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    cancel_button_ = buttons->button(QDialogButtonBox::Cancel);
    cancel_button_->setObjectName("ExtractProgressCancel");
    connect(buttons, &QDialogButtonBox::rejected, this, &ExtractProgress::reject);
    // The list's type is spelled out because the pointers differ in type; its order is the order
    // on screen.
    for (QWidget* w : std::initializer_list<QWidget*>{member_, bar_, bytes_, speed_, time_left_}) column->addWidget(w);
    column->addWidget(buttons);
}

void ExtractProgress::Show(const std::string& member, uint64_t done, uint64_t total, double elapsed) {
    const QString name = ShownName(member);
    // Testing cancelled_ here keeps later updates from putting the member's name back over the
    // notice.
    member_->setText(member_->fontMetrics().elidedText(cancelled_ ? "Cancelling..." : "Extracting " + name,
                                                       Qt::ElideMiddle, member_->width()));
    member_->setToolTip(PlainToolTip(name));
    // 300 of 1200 bytes gives step 250. A total of zero shows a full bar instead of dividing by
    // zero.
    bar_->setValue(total ? static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * kBarSteps)
                         : kBarSteps);
    bytes_->setText(Size(done) + " of " + Size(total));
    // The average since the start, not the current rate: 2000 bytes in 4 seconds is 500/s, so 1000
    // remaining bytes take about 2 s.
    const double speed = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
    speed_->setText(speed > 0.0 ? Size(static_cast<uint64_t>(speed)) + "/s" : QString());
    // The sizes are unsigned, so done above total would wrap round to a huge remainder; it counts
    // as 0 instead.
    time_left_->setText(QString::fromStdString(TimeLeftText(total > done ? total - done : 0, speed)));
}

void ExtractProgress::reject() {
    // The run ends the dialog; a second Cancel has nothing more to stop.
    if (cancelled_) return;
    // Set before cancel_ runs, so a reject that comes in during the call returns early.
    // QDialog::reject is not called, which would hide the dialog.
    cancelled_ = true;
    cancel_button_->setEnabled(false);
    member_->setText("Cancelling...");
    cancel_();
}

}  // namespace skiffrail
