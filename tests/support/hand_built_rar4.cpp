// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/hand_built_rar4.h"

#include "readers/crc32.h"

namespace skiffrail::test {

// Builds RAR 4 blocks as byte strings, with numbers written low byte first. Comment4 and Member4
// lay out their fields and hand them to Block4, which puts checksum, type, flags and size in
// front. A member's data follows its block, outside both that size and that checksum.
std::string U16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

std::string Block4(uint8_t type, uint16_t flags, const std::string& fields, size_t crcFields) {
    const std::string tail = std::string(1, static_cast<char>(type)) + U16(flags) + U16(7 + fields.size()) + fields;
    // The 5 counts type, flags and size, which precede the fields: a crcFields of 10 sums 15
    // bytes.
    return U16(Crc32(tail.substr(0, crcFields == std::string::npos ? tail.size() : 5 + crcFields)) & 0xFFFF) + tail;
}

std::string Comment4(const std::string& text, uint8_t method) {
    return Block4(
        0x75, 0,
        U16(text.size()) + "\x14" + std::string(1, static_cast<char>(method)) + U16(Crc32(text) & 0xFFFF) + text);
}

std::string Member4(const Rar4Member& m) {
    // The data goes in as given whatever the method says, so both sizes are its length.
    const std::string fields = U32(m.data.size()) + U32(m.data.size()) + std::string(1, '\3') + U32(Crc32(m.data)) +
                               U32(0) + "\x1D" + std::string(1, static_cast<char>(m.method)) + U16(m.name.size()) +
                               U32(0) + m.name;
    return Block4(m.type, m.flags, fields + m.afterName, m.crcUpToName ? fields.size() : std::string::npos) + m.data;
}

std::string Member4(uint8_t type, const std::string& name, const std::string& data, uint8_t method) {
    return Member4({.type = type, .name = name, .data = data, .method = method});
}

// The length is spelled out because the marker ends in a zero byte.
const std::string kRar4Marker("Rar!\x1A\x07\x00", 7);
const std::string kRar4Main = Block4(0x73, 0, U16(0) + U32(0));
const std::string kRar4End = Block4(0x7B, 0x4000, "");

}  // namespace skiffrail::test
