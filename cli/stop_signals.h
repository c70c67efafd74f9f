// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <termios.h>

#include "core/listing_state.h"

namespace skiffrail {

// Ctrl+C and SIGTERM: the first one while a directory reader runs (or other work marked with
// SetStoppableWork) stops it through thread's outcome, after the member being read or the piece
// being written, and EndByStopSignal then ends the process by it; a second one, or one while
// nothing stoppable runs (the probe, a stalled request, the login question), ends the process at
// once. Either way the parent sees the signal's own status, so that a shell loop ends too. A
// signal ignored when the program started (a background job's SIGINT) stays ignored. thread is
// the program's listing record, which outlives the handlers.
void InstallStopSignals(TThreadInfo& thread);

// Once the work that a signal stopped has cleaned up: ends the process by that signal, as its
// default action does. Returns when no signal came.
void EndByStopSignal();

// Marks work other than a listing's reader (skiffrail-get's extraction) as running or not.
void SetStoppableWork(bool running);

// The terminal settings to put back when a signal ends the process while they are changed (the
// password is read without echo); ForgetTerminalSettings once they are restored.
void RestoreTerminalOnSignal(const termios& settings);
void ForgetTerminalSettings();

}  // namespace skiffrail
