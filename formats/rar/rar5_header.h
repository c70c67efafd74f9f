// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace skiffrail::rar5 {

// Header types and flags of RAR 5, as the format names them.
constexpr uint64_t kFileHeader = 2, kServiceHeader = 3, kEncryptionHeader = 4, kEndHeader = 5;
constexpr uint64_t kHasExtra = 0x0001, kHasData = 0x0002;
constexpr uint64_t kFileDirectory = 0x0001, kFileUnixTime = 0x0002, kFileCrc = 0x0004;
constexpr uint64_t kUnixHost = 1;
constexpr uint64_t kEncryptionRecord = 1, kTimeRecord = 3;
// The compression information's method bits; 0 is stored.
constexpr uint64_t kMethodShift = 7, kMethodMask = 7;
constexpr uint64_t kTimeIsUnix = 0x0001, kTimeHasMtime = 0x0002;
constexpr size_t kCrcSize = 4;

// Reads the variable-length integers (seven bits a byte, low first) and fixed fields of one
// header's bytes; a read past them sets failed and gives 0.
struct Fields {
    std::string_view b;
    size_t pos = 0;
    bool failed = false;

    uint64_t Vint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (pos >= b.size()) break;
            const auto byte = static_cast<uint8_t>(b[pos++]);
            v |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return v;
        }
        failed = true;
        return 0;
    }
    uint64_t Fixed(size_t n) {
        if (n > b.size() - std::min(pos, b.size())) {
            failed = true;
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(b[pos + i])) << (8 * i);
        pos += n;
        return v;
    }
    std::string_view Bytes(uint64_t n) {
        if (n > b.size() - std::min(pos, b.size())) {
            failed = true;
            return {};
        }
        const std::string_view v = b.substr(pos, static_cast<size_t>(n));
        pos += static_cast<size_t>(n);
        return v;
    }
};

// The fields of a file or service header after the common ones.
struct FileFields {
    uint64_t flags = 0, size = 0, attributes = 0, compression = 0, host = 0;
    std::optional<uint32_t> unixTime, crc;
    std::string_view name;
};

FileFields ReadFileFields(Fields& f);

// A header's common fields after its CRC and size: each block's type and flags, and the sizes of
// its extra area and of its data, when the flags say it has them.
struct BlockFields {
    uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
};
BlockFields ReadBlockFields(Fields& f);

// The fields of the extra area's first record of type, after its type; none without one.
std::optional<Fields> ExtraRecord(std::string_view extra, uint64_t type);

// The method of a file header's compression information; 0 is stored.
inline uint64_t MethodOf(uint64_t compression) { return compression >> kMethodShift & kMethodMask; }

}  // namespace skiffrail::rar5
