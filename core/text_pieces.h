// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace skiffrail {

// Pieces of text between separators; an empty piece between two separators stays, an empty
// last piece does not.
std::vector<std::string> SplitText(char separator, const std::string& text);

// 1-based position of the last ch in text, or 0 when there is none.
size_t LastCharPos(const std::string& text, char ch);

}  // namespace skiffrail
