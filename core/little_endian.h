// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace skiffrail {

// Little-endian integers of archive headers, from their bytes.
inline uint16_t LittleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LittleEndian32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t LittleEndian64(const uint8_t* p) {
    return LittleEndian32(p) | static_cast<uint64_t>(LittleEndian32(p + 4)) << 32;
}

}  // namespace skiffrail
