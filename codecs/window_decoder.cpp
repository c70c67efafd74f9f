// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/window_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace skiffrail {

namespace {

constexpr const char* kEndsEarly = "the compressed data ends early";

}  // namespace

// No distance reaches past the bytes made, so a member smaller than the window needs only a
// window of its size (rounded up to a power of two).
WindowDecoder::WindowDecoder(size_t window, uint64_t size)
    : window_(size < window ? std::bit_ceil(std::max<size_t>(static_cast<size_t>(size), 1)) : window),
      mask_(window_.size() - 1),
      size_(size) {}

bool WindowDecoder::Decode(const uint8_t* in, size_t count, bool last, const Emit& emit, std::string& why) {
    why.clear();
    emit_ = &emit;
    // Drop the bytes read; the rest go before the new ones.
    const size_t used = std::min(bit_ / 8, input_.size());
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(used));
    bit_ -= used * 8;
    input_.insert(input_.end(), in, in + count);

    bool ok = true;
    while (ok && !Finished()) {
        // Without the last bytes, a step waits until all it may read is at hand.
        if (!last && input_.size() * 8 - bit_ < kStepBytes * 8) break;
        ok = Step(why);
        if (ok && bit_ > input_.size() * 8) {
            why = kEndsEarly;
            ok = false;
        }
    }
    if (!ok && why.empty()) return false;  // the output was refused: nothing more goes out
    if (!Flush()) {
        why.clear();
        return false;
    }
    return ok;
}

uint32_t WindowDecoder::Load32(size_t at, bool bigEndian) const {
    uint8_t b[4] = {};
    if (at + 4 <= input_.size()) {
        std::memcpy(b, input_.data() + at, 4);
    } else {
        for (size_t i = 0; i < 4 && at + i < input_.size(); ++i) b[i] = input_[at + i];
    }
    return bigEndian ? uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]
                     : uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}

uint32_t WindowDecoder::PeekMsb() const { return (Load32(bit_ / 8, true) << (bit_ % 8)) >> 16; }

uint32_t WindowDecoder::PeekLsb() const { return (Load32(bit_ / 8, false) >> (bit_ % 8)) & 0xFFFF; }

bool WindowDecoder::Room(uint64_t count, std::string& why) const {
    // Bits read past the end are zeros, not data: nothing decoded from them goes out.
    if (bit_ > input_.size() * 8) {
        why = kEndsEarly;
        return false;
    }
    if (count <= size_ - made_) return true;
    why = "the data decodes to more than the member's size";
    return false;
}

bool WindowDecoder::Refused(std::string& why) {
    why.clear();
    return false;
}

bool WindowDecoder::Flush() {
    if (at_ > flushed_ && !(*emit_)(window_.data() + flushed_, at_ - flushed_)) return false;
    flushed_ = at_ = at_ & mask_;
    return true;
}

bool WindowDecoder::Literal(uint8_t byte, std::string& why) {
    if (!Room(1, why)) return false;
    window_[at_++] = byte;
    ++made_;
    if (at_ == window_.size() && !Flush()) return Refused(why);
    return true;
}

bool WindowDecoder::Match(uint32_t distance, uint32_t length, std::string& why) {
    if (distance == 0 || distance > made_ || distance > window_.size()) {
        why = "a match reaches before the start of the data";
        return false;
    }
    if (!Room(length, why)) return false;
    made_ += length;
    size_t from = (at_ - distance) & mask_;
    while (length > 0) {
        // Byte by byte: the source may overlap the bytes being made.
        const size_t run = std::min<size_t>(length, window_.size() - std::max(at_, from));
        for (size_t i = 0; i < run; ++i) window_[at_ + i] = window_[from + i];
        at_ += run;
        from = (from + run) & mask_;
        length -= static_cast<uint32_t>(run);
        if (at_ == window_.size() && !Flush()) return Refused(why);
    }
    return true;
}

bool WindowDecoder::CopyInput(size_t count, std::string& why) {
    if (!Room(count, why)) return false;
    const uint8_t* from = input_.data() + bit_ / 8;
    bit_ += count * 8;
    made_ += count;
    while (count > 0) {
        const size_t run = std::min(count, window_.size() - at_);
        std::memcpy(window_.data() + at_, from, run);
        at_ += run;
        from += run;
        count -= run;
        if (at_ == window_.size() && !Flush()) return Refused(why);
    }
    return true;
}

}  // namespace skiffrail
