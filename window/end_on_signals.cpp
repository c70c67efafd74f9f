// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/end_on_signals.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace skiffrail {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};
// While ending, how often a dialog that opened meanwhile is looked for.
constexpr int kTurnDownMs = 100;

// The pipe's write end, for the handler; -1 while no EndOnSignals is there.
volatile sig_atomic_t g_write_fd = -1;
std::array<struct sigaction, kSignals.size()> g_former{};

void Note(int signal) {
    // Only async-signal-safe calls: one byte into a non-blocking pipe.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (g_write_fd >= 0 && ::write(g_write_fd, &byte, 1) < 0) {
        // Nothing to do: a full pipe has woken the window already.
    }
    errno = saved;
}

// Every dialog shown, turned down as its Cancel does; an extraction's progress cancels the run.
void TurnDownDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
}

}  // namespace

EndOnSignals::EndOnSignals(QWidget* window) : window_(window) {
    int fds[2];
    // Without a pipe the signals keep their usual actions.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_fd_ = fds[0];
    g_write_fd = fds[1];
    notifier_ = new QSocketNotifier(read_fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { End(); });
    turn_down_.setInterval(kTurnDownMs);
    connect(&turn_down_, &QTimer::timeout, this, [] { TurnDownDialogs(); });

    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &g_former[i]);
}

EndOnSignals::~EndOnSignals() {
    if (read_fd_ < 0) return;
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &g_former[i], nullptr);
    const int write_fd = g_write_fd;
    g_write_fd = -1;
    ::close(write_fd);
    delete notifier_;
    ::close(read_fd_);
}

void EndOnSignals::End() {
    unsigned char bytes[64];
    ssize_t got;
    while ((got = ::read(read_fd_, bytes, sizeof bytes)) > 0) received_ = bytes[got - 1];
    if (received_ == 0) return;
    TurnDownDialogs();
    turn_down_.start();
    // After the dialogs' own loops have returned: the close then runs as the close box's does.
    QTimer::singleShot(0, window_, [w = window_] { w->close(); });
}

}  // namespace skiffrail
