// SPDX-License-Identifier: GPL-3.0-or-later
// libzstd's decoder, in a file of its own: only a program that takes members out links it.
#include <zstd.h>

#include "codecs/library_decoders.h"
#include "codecs/streaming_decoder.h"

namespace skiffrail {

namespace {

// Decodes Zstandard members by supplying Step to the Decode loop in Streaming. Each Step wraps the
// input and out_ in libzstd's buffer structs, whose positions start at 0 and come back as the
// bytes used and produced. The stream object lives as long as the decoder; if it could not be
// created, Step fails with a reason.
class Zstd : public Streaming {
public:
    explicit Zstd(uint64_t size) : Streaming(size), d_(ZSTD_createDStream()) {}
    ~Zstd() override { ZSTD_freeDStream(d_); }

protected:
    bool Step(const uint8_t* in, size_t count, size_t& used, size_t& produced, std::string& why) override {
        if (!d_) {
            why = "libzstd could not start";
            return false;
        }
        ZSTD_inBuffer input{in, count, 0};
        ZSTD_outBuffer output{out_.get(), out_size_, 0};
        const size_t r = ZSTD_decompressStream(d_, &output, &input);
        used = input.pos;
        produced = output.pos;
        if (ZSTD_isError(r)) {
            why = std::string("damaged Zstandard data (") + ZSTD_getErrorName(r) + ")";
            return false;
        }
        // Zero means a frame is decoded and fully flushed; other values that are not errors only
        // hint at the next input size.
        if (r == 0) ended_ = true;
        return true;
    }

private:
    ZSTD_DStream* d_;
};

}  // namespace

std::unique_ptr<MemberDecoder> ZstdDecoder(uint64_t size) { return std::make_unique<Zstd>(size); }

}  // namespace skiffrail
