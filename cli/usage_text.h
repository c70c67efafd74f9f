// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "formats/format_table.h"

namespace skiffrail {

// A tool's usage text with its word FORMATS replaced by the formats of the table.
inline std::string UsageWithFormats(std::string text) {
    const size_t at = text.find("FORMATS");
    return at == std::string::npos ? text : text.replace(at, 7, FormatNamesText());
}

}  // namespace skiffrail
