// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace skiffrail::test {

// RAR 4 blocks built by hand (no RAR writer is at hand), as RAR's published format description
// lays them out: the low 16 bits of the CRC-32 from the type on, type, flags and size, then the
// block's fields.
std::string U16(uint32_t v);
std::string U32(uint32_t v);

// A block whose CRC covers its fields up to crcFields bytes (all of them by default).
std::string Block4(uint8_t type, uint16_t flags, const std::string& fields, size_t crcFields = std::string::npos);

constexpr uint16_t kLongBlock = 0x8000;
constexpr uint8_t kStored = 0x30, kBest = 0x35;

// RAR 2's comment block, kept inside the main header or a file header.
std::string Comment4(const std::string& text, uint8_t method = kStored);

// A file header (type 0x74) or subblock (0x7A) with its data after it.
struct Rar4Member {
    uint8_t type = 0x74;
    std::string name;
    std::string data{};
    uint8_t method = kStored;
    uint16_t flags = kLongBlock;
    std::string afterName{};   // what follows the name inside the header (a RAR 2 comment block)
    bool crcUpToName = false;  // the CRC leaves afterName out, as RAR 2 sums a header with a comment
};
std::string Member4(const Rar4Member& m);
std::string Member4(uint8_t type, const std::string& name, const std::string& data, uint8_t method = kStored);

extern const std::string kRar4Marker, kRar4Main, kRar4End;

}  // namespace skiffrail::test
