// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/hand_built_tar.h"

#include <algorithm>
#include <cstdio>

namespace skiffrail::test {

namespace {

// Big-endian two's complement, the first byte's top bit marking the form.
void Base256(std::string& h, size_t at, size_t width, int64_t v) {
    // Only the low 8 bytes come from v; shifting a 64-bit value further would be undefined, so the
    // bytes above them repeat the sign.
    for (size_t i = 0; i < width; ++i)
        h[at + width - 1 - i] = static_cast<char>(i < 8   ? static_cast<uint64_t>(v) >> (8 * i) & 0xFF
                                                  : v < 0 ? 0xFF
                                                          : 0);
    h[at] = static_cast<char>(v < 0 ? 0xFF : 0x80);
}

}  // namespace

void Octal(std::string& h, size_t at, size_t width, uint64_t v) {
    char digits[32];
    // Width 8 and value 1000 give the seven digits 0001750. A value needing more than width - 1
    // digits would lengthen h and shift the fields after it.
    std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(v));
    h.replace(at, width - 1, digits);
}

std::string TarHeader(const TarMember& m) {
    std::string h(512, '\0');
    h.replace(0, std::min<size_t>(m.name.size(), 100), m.name.substr(0, 100));
    h.replace(100, 7, m.mode);
    Octal(h, 108, 8, 1000);
    Octal(h, 116, 8, 1000);
    // A size field given by hand wins over base256Size, and octal is the default.
    if (!m.sizeField.empty())
        h.replace(124, std::min<size_t>(m.sizeField.size(), 12), m.sizeField.substr(0, 12));
    else if (m.base256Size)
        Base256(h, 124, 12, static_cast<int64_t>(m.data.size()));
    else
        Octal(h, 124, 12, m.data.size());
    if (m.base256Mtime)
        Base256(h, 136, 12, m.mtimeValue);
    else
        h.replace(136, 11, m.mtime);
    h[156] = m.type;
    h.replace(157, m.linkName.size(), m.linkName);
    // The literal is split so that the zero byte and the digits after it are not read as one octal
    // escape.
    if (m.magic == Magic::Ustar)
        h.replace(257, 8,
                  std::string("ustar\0"
                              "00",
                              8));
    if (m.magic == Magic::Gnu) h.replace(257, 8, std::string("ustar  \0", 8));
    if (m.magic != Magic::V7) h.replace(345, m.prefix.size(), m.prefix);
    if (m.sparseMapGoesOn) h[482] = 1;
    // The checksum is taken with its own field filled with spaces, so this must follow every other
    // write to h.
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    // Width 7 writes six digits, leaving the field's last two bytes as spaces.
    Octal(h, 148, 7, sum);
    return h;
}

std::string Padded(std::string data) {
    // Rounds up to a multiple of 512: 0 stays 0, 1 becomes 512 and 513 becomes 1024.
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return data;
}

std::string Tar(const std::vector<TarMember>& members, bool endBlocks) {
    std::string tar;
    for (const auto& m : members) tar += TarHeader(m) + Padded(m.data);
    if (endBlocks) tar += std::string(1024, '\0');
    return tar;
}

std::string PaxRecords(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string out;
    for (const auto& [key, value] : records) {
        const std::string body = " " + key + "=" + value + "\n";
        // Starts from a one-digit length and grows until the number fits itself: a 9-byte body
        // starts at 10, but two digits and 9 bytes make 11, which holds.
        size_t length = body.size() + 1;
        while (std::to_string(length).size() + body.size() != length) ++length;
        out += std::to_string(length) + body;
    }
    return out;
}

}  // namespace skiffrail::test
