#pragma once

#include <string>

namespace skiffrail {

// The text with every control character written as an escape, so that names and server texts
// can neither drive the terminal nor break a row: "\t", "\n", "\r", "\0", "\xHH" for the other
// C0 controls, DEL and the C1 controls in UTF-8, and a backslash as "\\".
std::string EscapeControls(const std::string& text);

}  // namespace skiffrail
