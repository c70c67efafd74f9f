#pragma once

#include <cstdint>
#include <string>

namespace skiffrail {

// Decimal text in groups of three digits joined by spaces, counted from the right; a minus
// sign counts as a digit ("-100" gives "- 100").
std::string GroupDigits(int64_t value);

// 1-based position of the last ch in text, or 0 when there is none.
size_t LastCharPos(const std::string& text, char ch);

}  // namespace skiffrail
