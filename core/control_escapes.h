// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace skiffrail {

// The text with every control character written as an escape, so that names and server texts
// can neither drive the terminal nor break a row: "\t", "\n", "\r", "\0", "\xHH" for the other
// C0 controls, DEL and the C1 controls in UTF-8, "\uHHHH" for the bidirectional controls
// (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), and a backslash as "\\".
std::string EscapeControls(const std::string& text);

// The text with only the bidirectional controls written as "\uHHHH": what a list shows, so that a
// name cannot reorder itself on the screen ("invoice\u202etxt.exe" is not "invoiceexe.txt").
std::string EscapeBidiControls(const std::string& text);

}  // namespace skiffrail
