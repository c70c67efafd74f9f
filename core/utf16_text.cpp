// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utf16_text.h"

#include <cstdint>

#include "core/utf8_text.h"

namespace skiffrail {

namespace {

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    // Only a starting size: one unit can take three bytes.
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // The length is checked before the next unit is read, so a high surrogate at the end
        // counts as lone.
        if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            // Joins the pair and steps over its low half: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = U+1F600.
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[++i] - 0xDC00));
        } else {
            AppendUtf8(out, IsHighSurrogate(u) || IsLowSurrogate(u) ? 0xFFFD : u);
        }
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    // Bytes pass through uint8_t because a signed char would spread its sign bit: 80 04 must give
    // 0x0480, not 0xFF80.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] =
            static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return Utf16ToUtf8(units);
}

std::string Utf16BeToUtf8(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    // The first byte is the high one here: 04 41 gives U+0441.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] =
            static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) << 8 | static_cast<uint8_t>(bytes[2 * i + 1]));
    return Utf16ToUtf8(units);
}

}  // namespace skiffrail
