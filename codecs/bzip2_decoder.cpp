// SPDX-License-Identifier: GPL-3.0-or-later
// libbz2's decoder, in a file of its own: only a program that takes members out links it.
#include <bzlib.h>

#include "codecs/library_decoders.h"
#include "codecs/streaming_decoder.h"

namespace skiffrail {

namespace {

// Feeds a member through libbz2 one Step at a time: each offers the input at hand and the whole of
// out_, then works out what was taken and made from the pointer and count that libbz2 leaves in
// s_. s_ carries the stream's state between steps. A failed start is kept in ok_ and reported by
// Step, as the constructor has no error text to fill.
class Bzip2 : public Streaming {
public:
    explicit Bzip2(uint64_t size) : Streaming(size) { ok_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK; }
    ~Bzip2() override { BZ2_bzDecompressEnd(&s_); }

protected:
    bool Step(const uint8_t* in, size_t count, size_t& used, size_t& produced, std::string& why) override {
        if (!ok_) {
            why = "libbz2 could not start";
            return false;
        }
        s_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
        // libbz2 counts in 32 bits: a longer input is offered in part, and used says how far it
        // got.
        s_.avail_in = static_cast<unsigned>(std::min<size_t>(count, UINT32_MAX));
        s_.next_out = reinterpret_cast<char*>(out_.get());
        s_.avail_out = static_cast<unsigned>(out_size_);
        const int r = BZ2_bzDecompress(&s_);
        used = static_cast<size_t>(s_.next_in - reinterpret_cast<const char*>(in));
        produced = out_size_ - s_.avail_out;
        if (r == BZ_STREAM_END) ended_ = true;
        if (r == BZ_OK || r == BZ_STREAM_END) return true;
        why = "damaged bzip2 data (" + std::to_string(r) + ")";
        return false;
    }

private:
    bz_stream s_{};
    bool ok_ = false;
};

}  // namespace

std::unique_ptr<MemberDecoder> Bzip2Decoder(uint64_t size) { return std::make_unique<Bzip2>(size); }

}  // namespace skiffrail
