// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;
class QWidget;

namespace skiffrail {

// SIGTERM, SIGHUP and SIGINT end the program as closing its window does, so that the usual end
// runs (the settings saved, the private folder removed). The handler only writes the signal's
// number into a pipe; on the window's thread the dialogs open over the window are turned down
// (Cancel) and the window is closed. An extraction or a listing under way is stopped first, as
// for the close box, and a dialog that opens meanwhile is turned down too. (A drag under way
// ends when its button is let go.) One at a time; the signals take their former actions back
// when it goes.
class EndOnSignals : public QObject {
public:
    explicit EndOnSignals(QWidget* window);
    ~EndOnSignals() override;
    EndOnSignals(const EndOnSignals&) = delete;
    EndOnSignals& operator=(const EndOnSignals&) = delete;

    // The signal that ended the program, 0 for none: the caller raises it again once all is
    // cleaned up, so that whoever sent it sees the program end by it.
    int Received() const { return received_; }

private:
    void End();

    QWidget* window_;
    int read_fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer turn_down_;
    int received_ = 0;
};

}  // namespace skiffrail
