// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace skiffrail {

// The CRC-32 of ZIP (reflected polynomial 0xEDB88320, all ones in and out).
uint32_t Crc32(std::string_view bytes);

}  // namespace skiffrail
