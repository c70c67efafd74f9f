// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "codecs/member_decoders.h"

namespace skiffrail {

// The loop the libraries share: feed input, hand over each piece of output, until the input is
// used up and the output buffer no longer fills.
class Streaming : public MemberDecoder {
public:
    static constexpr size_t kOutputPiece = 256 * 1024;
    static constexpr size_t kSmallestPiece = 4096;

    // The output buffer is no larger than the member (archives of many small members make one
    // decoder each), and left unfilled until written.
    explicit Streaming(uint64_t size)
        : out_size_(static_cast<size_t>(std::clamp<uint64_t>(size, kSmallestPiece, kOutputPiece))),
          out_(std::make_unique_for_overwrite<uint8_t[]>(out_size_)) {}

    bool Decode(const uint8_t* in, size_t count, bool last, const Emit& emit, std::string& why) override {
        why.clear();
        for (;;) {
            if (ended_) return true;  // bytes after the stream's end belong to no output
            size_t used = 0, produced = 0;
            if (!Step(in, count, used, produced, why)) return false;
            if (used == 0 && produced == 0 && count > 0 && !ended_) {
                why = "the compressed data does not decode";
                return false;
            }
            in += used;
            count -= used;
            if (produced > 0 && !emit(out_.get(), produced)) return false;
            if (ended_) return true;
            if (count == 0 && produced < out_size_) break;
        }
        if (last && !ended_ && !EndsWithoutMark()) {
            why = "the compressed data ends early";
            return false;
        }
        return true;
    }

protected:
    // One call of the library over in[0, count): how much it used and produced into out_.
    virtual bool Step(const uint8_t* in, size_t count, size_t& used, size_t& produced, std::string& why) = 0;
    // Whether the data may end without an end mark (raw LZMA without one).
    virtual bool EndsWithoutMark() const { return false; }
    const size_t out_size_;
    std::unique_ptr<uint8_t[]> out_;
    bool ended_ = false;
};

}  // namespace skiffrail
