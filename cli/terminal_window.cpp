// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/terminal_window.h"

#include <cstdio>

#include "core/control_escapes.h"

namespace skiffrail {

// Passes each text to the headless window first, then prints those of the Message panel; an empty
// quiet_ matches nothing, so it silences no message.
void TerminalWindow::SetStatusText(StatusPanel panel, const std::string& text) {
    HeadlessWindow::SetStatusText(panel, text);
    if (panel != StatusPanel::Message || text.empty() || (!quiet_.empty() && text == quiet_)) return;
    std::fprintf(stderr, "%s\n", EscapeControls(text).c_str());
    std::fflush(stderr);
}

}  // namespace skiffrail
