#pragma once

#include <termios.h>

namespace skiffrail {

// Ctrl+C and SIGTERM: the first one while a directory reader runs stops the listing after the
// member being read (skiffrail-get marks its extraction as running the same way, through
// ThreadInfo.ThreadId, and stops after the piece being written); a second one, or one while no reader runs (the probe, a stalled request, the
// login question), ends the process at once with the usual status for that signal.
void InstallStopSignals();

// The terminal settings to put back when a signal ends the process while they are changed (the
// password is read without echo); ForgetTerminalSettings once they are restored.
void RestoreTerminalOnSignal(const termios& settings);
void ForgetTerminalSettings();

}  // namespace skiffrail
