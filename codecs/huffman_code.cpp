// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/huffman_code.h"

namespace skiffrail {

namespace {

// Turns code lengths into a canonical code and the tables that decode it. Build counts the codes
// of each length, derives each length's first code, and files every used symbol in symbols_; codes
// that fit the lookup table also fill each slot whose index begins with them. DecodeLong serves
// the longer ones from the per-length arrays. Reversed mirrors a code for streams that put the
// first bit lowest.
uint32_t Reversed(uint32_t code, unsigned length) {
    uint32_t r = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) r = r << 1 | (code & 1);
    return r;
}

}  // namespace

HuffmanCode::Shape HuffmanCode::Build(const uint8_t* lengths, size_t count) {
    count_.fill(0);
    table_.fill(Slot{});
    used_ = 0;
    for (size_t s = 0; s < count; ++s) {
        if (lengths[s] > kMaxLength) return Shape::Bad;
        ++count_[lengths[s]];
    }
    count_[0] = 0;
    // Room left for codes, in units of one 16-bit code.
    int64_t room = int64_t{1} << kMaxLength;
    uint32_t code = 0, offset = 0;
    for (unsigned len = 1; len <= kMaxLength; ++len) {
        // Lengths 1, 2, 2 take 32,768 + 2 * 16,384 = 65,536, which leaves 0: a complete code.
        room -= int64_t{count_[len]} << (kMaxLength - len);
        if (room < 0) return Shape::Bad;
        first_[len] = code;
        offset_[len] = offset;
        // The same lengths give the codes 0, 10 and 11: after length 1, (0 + 1) << 1 = 2.
        code = (code + count_[len]) << 1;
        offset += count_[len];
    }
    used_ = offset;
    symbols_.assign(offset, kNoSymbol);
    std::array<uint32_t, kMaxLength + 1> next = first_;
    for (size_t s = 0; s < count; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        const uint32_t c = next[len]++;
        symbols_[offset_[len] + c - first_[len]] = static_cast<uint16_t>(s);
        if (len > kTableBits) continue;
        const Slot slot{static_cast<uint16_t>(s), static_cast<uint8_t>(len)};
        const uint32_t fill = uint32_t{1} << (kTableBits - len);
        if (lsb_first_) {
            // The code sits in the index's low bits, so its slots lie 1 << len apart: 110 reversed
            // is 3, filling 3, 11, 19 and so on.
            for (uint32_t i = Reversed(c, len); i < kTableSize; i += uint32_t{1} << len) table_[i] = slot;
        } else {
            for (uint32_t i = 0; i < fill; ++i) table_[(c << (kTableBits - len)) + i] = slot;
        }
    }
    // Table slots of no code of the table's length or shorter, when no longer code exists
    // either, lead nowhere; DecodeLong finds that out.
    return room == 0 ? Shape::Complete : Shape::Incomplete;
}

void HuffmanCode::Single(uint16_t symbol) {
    count_.fill(0);
    symbols_.clear();
    used_ = 1;
    table_.fill(Slot{symbol, 0});
}

uint16_t HuffmanCode::DecodeLong(uint32_t bits, unsigned& length) const {
    for (unsigned len = kTableBits + 1; len <= kMaxLength; ++len) {
        const uint32_t code = lsb_first_ ? Reversed(bits, len) : bits >> (kMaxLength - len);
        // Unsigned: a code below first_ wraps to a huge value, so one comparison checks both ends.
        if (code - first_[len] < count_[len]) {
            length = len;
            return symbols_[offset_[len] + code - first_[len]];
        }
    }
    length = 0;
    return kNoSymbol;
}

}  // namespace skiffrail
