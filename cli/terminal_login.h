// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "session/session_window.h"

namespace skiffrail {

// Asks for a login on the terminal, the password without echo, when standard input is one;
// otherwise the answer is Cancel.
LoginAnswer AskLoginOnTerminal(const LoginQuestion& question);

}  // namespace skiffrail
