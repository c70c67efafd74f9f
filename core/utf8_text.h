// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace skiffrail {

// Whether text is well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
// ASCII is UTF-8.
bool IsValidUtf8(std::string_view text);

// text with every ill-formed sequence replaced by U+FFFD, one for each maximal part of a
// sequence that could have begun a character (as Unicode recommends); well-formed text is
// returned unchanged.
std::string ValidUtf8(std::string_view text);

// Appends code point c in UTF-8 (c is a Unicode scalar value or a supplementary character).
void AppendUtf8(std::string& out, char32_t c);

// ValidUtf8(text) lower-cased character by character by Unicode's simple case mapping, the same
// whatever the user's locale.
std::string LowerCaseUtf8(std::string_view text);

// UTF-16 code units of text, each ill-formed part as U+FFFD (as ValidUtf8 replaces them).
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace skiffrail
