// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace skiffrail {

// "About 5 s left", "About 2 min 10 s left", "About 1 h 5 min left": what remains at speed bytes
// per second; empty while the speed is unknown (nothing written yet).
std::string TimeLeftText(uint64_t remaining, double speed);

// The progress of an extraction: the member being written, a bar, the bytes written of all,
// the speed, the time left, and Cancel. Cancel (or Esc, or closing it) calls cancel once and
// leaves the dialog up, saying "Cancelling...", until its owner closes it when the run has
// ended.
class ExtractProgress : public QDialog {
public:
    ExtractProgress(QWidget* parent, std::function<void()> cancel);

    // Shows what a run has done after elapsed seconds.
    void Show(const std::string& member, uint64_t done, uint64_t total, double elapsed);

protected:
    void reject() override;

private:
    std::function<void()> cancel_;
    bool cancelled_ = false;
    QLabel* member_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* bytes_ = nullptr;
    QLabel* speed_ = nullptr;
    QLabel* time_left_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
};

}  // namespace skiffrail
