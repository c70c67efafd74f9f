// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skiffrail {

// A canonical prefix code (shorter codes first, symbols in order within a length), as both ARJ
// and deflate write them, read from a stream whose bits come most significant first (ARJ) or
// least significant first (deflate).
class HuffmanCode {
public:
    static constexpr uint16_t kNoSymbol = 0xFFFF;
    static constexpr unsigned kMaxLength = 16;

    enum class Shape {
        Bad,         // a length above 16, or more codes than the lengths leave room for
        Complete,    // every code of every length leads to a symbol
        Incomplete,  // some codes lead nowhere (deflate allows this for a code of one symbol)
    };

    explicit HuffmanCode(bool lsbFirst) : lsb_first_(lsbFirst) {}

    // Builds the code from each symbol's length (0: the symbol is not used).
    Shape Build(const uint8_t* lengths, size_t count);
    // The code of one symbol that takes no bits, as ARJ writes a block that uses one symbol.
    void Single(uint16_t symbol);
    // How many symbols have a code.
    size_t Used() const { return used_; }

    // The symbol whose code begins bits (the next 16 bits of the stream, in the reader's order:
    // the first in bit 15 when most significant first, in bit 0 otherwise) and its length;
    // kNoSymbol for a code that leads nowhere.
    uint16_t Decode(uint32_t bits, unsigned& length) const {
        const Slot slot = table_[lsb_first_ ? bits & (kTableSize - 1) : bits >> (16 - kTableBits)];
        if (slot.length != kLonger) {
            length = slot.length;
            return slot.symbol;
        }
        return DecodeLong(bits, length);
    }

private:
    static constexpr unsigned kTableBits = 10;
    static constexpr size_t kTableSize = size_t{1} << kTableBits;
    static constexpr uint8_t kLonger = 0xFF;  // the code is longer than the table: count it out

    struct Slot {
        uint16_t symbol = kNoSymbol;
        uint8_t length = kLonger;
    };

    uint16_t DecodeLong(uint32_t bits, unsigned& length) const;

    bool lsb_first_;
    size_t used_ = 0;
    std::array<Slot, kTableSize> table_{};
    // Per length: how many codes, the first code, and where its symbols begin in symbols_.
    std::array<uint32_t, kMaxLength + 1> count_{}, first_{}, offset_{};
    std::vector<uint16_t> symbols_;
};

}  // namespace skiffrail
