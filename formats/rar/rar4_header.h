// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace skiffrail::rar4 {

// Field offsets of a block header from its first byte, as the format names them; a file header
// (and a RAR 3 subblock, which shares its layout) goes on after the common seven bytes.
namespace block {
constexpr size_t kCrc = 0, kType = 2, kFlags = 3, kSize = 5, kAddSize = 7, kBaseSize = 7;
}  // namespace block
namespace file {
constexpr size_t kUnpSize = 11, kHostOs = 15, kFileCrc = 16, kFtime = 20, kMethod = 25, kNameSize = 26, kAttr = 28,
                 kHighPackSize = 32, kHighUnpSize = 36, kName = 32, kLargeName = 40;
}  // namespace file
constexpr uint16_t kFileEncrypted = 0x0004, kFileComment = 0x0008, kDirectoryMask = 0x00E0, kLarge = 0x0100,
                   kUnicodeName = 0x0200, kSalt = 0x0400;
// A file header's method byte: 0x30 stores, 0x31 to 0x35 compress.
constexpr uint8_t kStored = 0x30;

}  // namespace skiffrail::rar4
