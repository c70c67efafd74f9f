// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace skiffrail::test {

// TAR headers built by hand, for what tar does not write: base-256 and pax sizes, v7 headers,
// fields as other writers fill them.
enum class Magic { Ustar, Gnu, V7 };

struct TarMember {
    std::string name;
    std::string data{};
    char type = '0';
    Magic magic = Magic::Ustar;
    std::string prefix{};
    std::string linkName{};
    std::string mode = "0000644";
    std::string mtime = "00000000000";  // octal digits, or raw bytes when base256
    bool base256Size = false;
    bool base256Mtime = false;
    int64_t mtimeValue = 0;
    bool sparseMapGoesOn = false;  // an old GNU sparse header whose map continues in the next block
    std::string sizeField{};       // the size field's first bytes as given, in place of the data's size
};

// v in octal, zero-padded, in width - 1 bytes of h from at.
void Octal(std::string& h, size_t at, size_t width, uint64_t v);

// A 512-byte header with its checksum.
std::string TarHeader(const TarMember& m);

// The data padded to whole blocks.
std::string Padded(std::string data);

// The members' headers and data, then (unless endBlocks is false) two blocks of zeros.
std::string Tar(const std::vector<TarMember>& members, bool endBlocks = true);

// A pax extended header's records, each "LENGTH key=value\n" with LENGTH counting itself.
std::string PaxRecords(const std::vector<std::pair<std::string, std::string>>& records);

}  // namespace skiffrail::test
