// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/member_decoders.h"

namespace skiffrail {

// What our own LZ77 decoders (ARJ's methods, deflate64) share: the compressed bytes gathered so
// that every step has all the bits it may need at hand, read in either bit order, and the
// sliding window, whose bytes go out as it fills. Output never passes the member's size, and a
// distance never reaches before the first byte; reading past the data's end is an error, so
// hostile data ends with an error, never a read out of bounds or a loop without progress.
class WindowDecoder : public MemberDecoder {
public:
    bool Decode(const uint8_t* in, size_t count, bool last, const Emit& emit, std::string& why) final;

protected:
    // More bytes than any one step reads (a block's header and its first symbol).
    static constexpr size_t kStepBytes = 4096;

    // window: a power of two, at least the longest distance the format allows; size: the
    // member's size.
    WindowDecoder(size_t window, uint64_t size);

    // Whether the data has ended (ARJ: all its bytes are made; deflate: the last block ended).
    virtual bool Finished() const = 0;
    // Decodes one step; false, with why, on damaged data (why empty: the output was refused).
    virtual bool Step(std::string& why) = 0;

    // The next 16 bits, the first in bit 15 (ARJ's order); zeros past the data's end.
    uint32_t PeekMsb() const;
    // The next 16 bits, the first in bit 0 (deflate's order).
    uint32_t PeekLsb() const;
    void Skip(unsigned bits) { bit_ += bits; }
    uint32_t BitsMsb(unsigned n) {
        const uint32_t v = n ? PeekMsb() >> (16 - n) : 0;
        Skip(n);
        return v;
    }
    uint32_t BitsLsb(unsigned n) {
        const uint32_t v = PeekLsb() & ((uint32_t{1} << n) - 1);
        Skip(n);
        return v;
    }
    // Moves to the next whole byte.
    void AlignToByte() { bit_ = (bit_ + 7) & ~size_t{7}; }
    // Whole bytes at hand from the (byte-aligned) read position.
    size_t BytesAtHand() const { return bit_ / 8 < input_.size() ? input_.size() - bit_ / 8 : 0; }
    // Moves count bytes at hand (at most BytesAtHand) to the output.
    bool CopyInput(size_t count, std::string& why);

    bool Literal(uint8_t byte, std::string& why);
    // Repeats length bytes from distance back (1: the last byte).
    bool Match(uint32_t distance, uint32_t length, std::string& why);
    uint64_t Made() const { return made_; }
    uint64_t Size() const { return size_; }

private:
    bool Room(uint64_t count, std::string& why) const;
    // Hands the window's bytes not yet out to emit_; at its end the window starts again.
    bool Flush();
    static bool Refused(std::string& why);
    uint32_t Load32(size_t at, bool bigEndian) const;

    std::vector<uint8_t> input_;
    size_t bit_ = 0;  // the read position in input_, in bits
    std::vector<uint8_t> window_;
    size_t mask_;
    size_t at_ = 0;       // where the next byte goes in window_
    size_t flushed_ = 0;  // window_[flushed_, at_) is not out yet
    uint64_t made_ = 0;
    uint64_t size_;
    const Emit* emit_ = nullptr;
};

}  // namespace skiffrail
