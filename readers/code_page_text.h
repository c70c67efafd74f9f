// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skiffrail {

// Decodes text written in a Windows or DOS code page ("CP" and the number, as glibc's iconv
// names it) to UTF-8. A byte or sequence the code page has no character for, or one cut short at
// the end, becomes U+FFFD and the rest is decoded on; ASCII stays ASCII. A code page that iconv
// cannot open leaves ASCII as it is and every other byte U+FFFD. Any thread.
std::string CodePageToUtf8(std::string_view text, int32_t codePage);

}  // namespace skiffrail
