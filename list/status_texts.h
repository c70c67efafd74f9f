#pragma once

#include <cstdint>
#include <string>

namespace skiffrail {

// The totals text of status panel 1: "Total: 3 files, 1 234 bytes".
std::string TotalsText(int32_t totalEntries, int32_t totalBytes);

}  // namespace skiffrail
