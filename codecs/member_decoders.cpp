// Decoders of member data, each on the kept library of its format: zlib, libbz2, liblzma,
// libzstd.
#include "codecs/member_decoders.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>


namespace skiffrail {

namespace {

constexpr size_t kOutputPiece = 256 * 1024;
constexpr size_t kSmallestPiece = 4096;

class Stored : public MemberDecoder {
public:
    bool Decode(const uint8_t* in, size_t count, bool, const Emit& emit, std::string& why) override {
        why.clear();
        return count == 0 || emit(in, count);
    }
};

// The loop the libraries share: feed input, hand over each piece of output, until the input is
// used up and the output buffer no longer fills.
class Streaming : public MemberDecoder {
public:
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

class Deflate : public Streaming {
public:
    explicit Deflate(uint64_t size) : Streaming(size) { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~Deflate() override { inflateEnd(&z_); }

protected:
    bool Step(const uint8_t* in, size_t count, size_t& used, size_t& produced, std::string& why) override {
        if (!ok_) {
            why = "zlib could not start";
            return false;
        }
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = static_cast<uInt>(std::min<size_t>(count, UINT32_MAX));
        z_.next_out = out_.get();
        z_.avail_out = static_cast<uInt>(out_size_);
        const int r = inflate(&z_, Z_NO_FLUSH);
        used = static_cast<size_t>(z_.next_in - in);
        produced = out_size_ - z_.avail_out;
        if (r == Z_STREAM_END) ended_ = true;
        if (r == Z_OK || r == Z_STREAM_END || (r == Z_BUF_ERROR && used == 0 && produced == 0)) return true;
        why = std::string("damaged deflate data") + (z_.msg ? std::string(" (") + z_.msg + ")" : "");
        return false;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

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

// liblzma for XZ streams and raw LZMA (as ZIP stores it: its data begins with the
// encoder's version and properties).
class Lzma : public Streaming {
public:
    explicit Lzma(bool raw, uint64_t size) : Streaming(size), raw_(raw), size_(size) {
        if (!raw_) ok_ = lzma_stream_decoder(&s_, UINT64_MAX, 0) == LZMA_OK;
    }
    ~Lzma() override { lzma_end(&s_); }

protected:
    bool Step(const uint8_t* in, size_t count, size_t& used, size_t& produced, std::string& why) override {
        used = produced = 0;
        if (raw_ && !ok_) return StartRaw(in, count, used, why);
        if (!ok_) {
            why = "liblzma could not start";
            return false;
        }
        s_.next_in = in;
        s_.avail_in = count;
        s_.next_out = out_.get();
        s_.avail_out = out_size_;
        const lzma_ret r = lzma_code(&s_, LZMA_RUN);
        used = static_cast<size_t>(s_.next_in - in);
        produced = out_size_ - s_.avail_out;
        // Raw LZMA without an end mark stops at the member's size.
        if (raw_) {
            produced = static_cast<size_t>(std::min<uint64_t>(produced, size_ - done_));
            done_ += produced;
            if (done_ == size_) ended_ = true;
        }
        if (r == LZMA_STREAM_END) ended_ = true;
        if (r == LZMA_OK || r == LZMA_STREAM_END || (r == LZMA_BUF_ERROR && used == 0 && produced == 0)) return true;
        why = "damaged " + std::string(raw_ ? "LZMA" : "XZ") + " data (" + std::to_string(r) + ")";
        return false;
    }
    bool EndsWithoutMark() const override { return raw_ && done_ == size_; }

private:
    // Gathers the 4-byte header (version, properties' size) and the properties, then starts.
    bool StartRaw(const uint8_t* in, size_t count, size_t& used, std::string& why) {
        const size_t want = header_.size() < 4 ? 4 : 4 + (header_[2] | header_[3] << 8);
        used = std::min(count, want - header_.size());
        header_.insert(header_.end(), in, in + used);
        if (header_.size() < want) return true;
        if (want == 4) {
            if (header_[2] == 0 && header_[3] == 0) {
                why = "LZMA data without properties";
                return false;
            }
            return true;  // the properties follow
        }
        lzma_filter filter{LZMA_FILTER_LZMA1, nullptr};
        if (lzma_properties_decode(&filter, nullptr, header_.data() + 4, header_.size() - 4) != LZMA_OK) {
            why = "LZMA properties that liblzma does not take";
            return false;
        }
        lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
        ok_ = lzma_raw_decoder(&s_, filters) == LZMA_OK;
        free(filter.options);
        if (!ok_) why = "liblzma could not start";
        return ok_;
    }

    lzma_stream s_ = LZMA_STREAM_INIT;
    bool raw_;
    uint64_t size_;
    uint64_t done_ = 0;
    bool ok_ = false;
    std::vector<uint8_t> header_;
};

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
        if (r == 0) ended_ = true;
        return true;
    }

private:
    ZSTD_DStream* d_;
};

}  // namespace

std::unique_ptr<MemberDecoder> StoredDecoder() { return std::make_unique<Stored>(); }

std::unique_ptr<MemberDecoder> DeflateDecoder(uint64_t size) { return std::make_unique<Deflate>(size); }
std::unique_ptr<MemberDecoder> Bzip2Decoder(uint64_t size) { return std::make_unique<Bzip2>(size); }
std::unique_ptr<MemberDecoder> LzmaWithPropertiesDecoder(uint64_t size) { return std::make_unique<Lzma>(true, size); }
std::unique_ptr<MemberDecoder> XzDecoder(uint64_t size) { return std::make_unique<Lzma>(false, size); }
std::unique_ptr<MemberDecoder> ZstdDecoder(uint64_t size) { return std::make_unique<Zstd>(size); }

}  // namespace skiffrail
