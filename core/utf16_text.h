// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace skiffrail {

// UTF-8 of UTF-16 code units; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// UTF-8 of little-endian UTF-16 bytes (an odd last byte is left out).
std::string Utf16LeToUtf8(std::string_view bytes);

// UTF-8 of big-endian UTF-16 bytes (a Joliet name; an odd last byte is left out).
std::string Utf16BeToUtf8(std::string_view bytes);

}  // namespace skiffrail
