// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace skiffrail::arj {

// Field offsets of a header from its first byte, as the format names them; the basic header
// (from first_hdr_size on) is basic_hdr_size bytes long, then its CRC and the first extended
// header's size.
namespace field {
constexpr size_t kHeaderId = 0, kBasicHeaderSize = 2, kFirstHeaderSize = 4, kHostOs = 7, kFlags = 8, kMethod = 9,
                 kFileType = 10, kStamp = 12, kCompressedSize = 16, kOriginalSize = 20, kFileCrc = 24, kBasicHeader = 4;
}  // namespace field
constexpr size_t kCrcSize = 4;
constexpr uint16_t kArjHeaderId = 0xEA60;  // the bytes 0x60 0xEA
constexpr uint8_t kGarbledFlag = 0x01;

}  // namespace skiffrail::arj
