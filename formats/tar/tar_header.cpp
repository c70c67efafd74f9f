// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tar/tar_header.h"

#include <algorithm>
#include <cstring>

namespace skiffrail::tar {

namespace {

constexpr std::string_view kUstarMagic(
    "ustar\0"
    "00",
    8);
constexpr std::string_view kGnuMagic("ustar  \0", 8);

// Whether the stored checksum is the sum of the header's bytes with its own field as blanks:
// unsigned, as the standard says, or signed, as some old archivers summed.
bool ChecksumMatches(const uint8_t* block) {
    const std::optional<int64_t> stored = Number(block + field::kChecksum, field::kChecksumLength);
    if (!stored) return false;
    // Every byte summed, then the field's own bytes traded for blanks: a plain loop over the block,
    // which the compiler turns into a few wide additions.
    int32_t sum = 0, signedSum = 0;  // 512 bytes sum to less than 2^17 either way
    for (size_t i = 0; i < kBlock; ++i) {
        sum += block[i];
        signedSum += static_cast<int8_t>(block[i]);
    }
    for (size_t i = field::kChecksum; i < field::kChecksum + field::kChecksumLength; ++i) {
        sum += ' ' - block[i];
        signedSum += ' ' - static_cast<int8_t>(block[i]);
    }
    return *stored == sum || *stored == signedSum;
}

// Octal digits as tar writes them: leading blanks, at least one digit, then blanks or zeros to
// the field's end.
bool IsStrictOctal(const uint8_t* p, size_t length) {
    size_t i = 0;
    while (i < length && p[i] == ' ') ++i;
    const size_t digits = i;
    while (i < length && p[i] >= '0' && p[i] <= '7') ++i;
    if (i == digits) return false;
    for (; i < length; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    return true;
}

bool LooksLikeV7(const uint8_t* block) {
    if (block[field::kName] == 0) return false;
    const char type = static_cast<char>(block[field::kTypeFlag]);
    if (type != kRegularOld && (type < '0' || type > '7')) return false;
    // mode, uid, gid (8 bytes each), size and mtime (12 each).
    for (const auto& [at, length] : {std::pair<size_t, size_t>{100, 8}, {108, 8}, {116, 8}, {124, 12}, {136, 12}})
        if (!IsStrictOctal(block + at, length)) return false;
    // No magic; past it only zeros, or device numbers in octal as GNU tar writes them.
    return std::all_of(block + field::kMagic, block + kBlock,
                       [](uint8_t b) { return b == 0 || b == ' ' || (b >= '0' && b <= '7'); }) &&
           std::all_of(block + field::kMagic, block + field::kMagic + 8, [](uint8_t b) { return b == 0; });
}

}  // namespace

Kind HeaderKind(const uint8_t* block) {
    if (!ChecksumMatches(block)) return Kind::None;
    const std::string_view magic(reinterpret_cast<const char*>(block + field::kMagic), 8);
    if (magic == kUstarMagic) return Kind::Ustar;
    if (magic == kGnuMagic) return Kind::Gnu;
    // Other writers put "ustar\0" with blanks or zeros for the version.
    if (magic.substr(0, 6) == kUstarMagic.substr(0, 6)) return Kind::Ustar;
    return Kind::V7;
}

bool StartsArchive(const uint8_t* block) {
    const Kind kind = HeaderKind(block);
    return kind != Kind::None && (kind != Kind::V7 || LooksLikeV7(block));
}

bool IsZeroBlock(const uint8_t* block) {
    return std::all_of(block, block + kBlock, [](uint8_t b) { return b == 0; });
}

std::optional<int64_t> Number(const uint8_t* p, size_t length) {
    if (length == 0) return std::nullopt;
    if (p[0] & 0x80) {
        // Base 256, big-endian, two's complement when the second bit is set.
        const bool negative = (p[0] & 0x40) != 0;
        uint64_t value = negative ? ~uint64_t{0} : 0;
        for (size_t i = 0; i < length; ++i) {
            const uint8_t b = i == 0 ? static_cast<uint8_t>(negative ? p[0] | 0x80 : p[0] & 0x7F) : p[i];
            if ((value >> 55) != (negative ? 0x1FFu : 0u)) return std::nullopt;  // more than 63 bits
            value = value << 8 | b;
        }
        const auto result = static_cast<int64_t>(value);
        if ((result < 0) != negative) return std::nullopt;
        return result;
    }
    size_t i = 0;
    while (i < length && p[i] == ' ') ++i;
    if (i == length) return std::nullopt;  // blanks alone
    uint64_t value = 0;
    for (; i < length && p[i] >= '0' && p[i] <= '7'; ++i) {
        if (value >> 60) return std::nullopt;
        value = value << 3 | static_cast<uint64_t>(p[i] - '0');
    }
    if (i < length && p[i] != ' ' && p[i] != 0) return std::nullopt;
    return static_cast<int64_t>(value);
}

}  // namespace skiffrail::tar
