// SPDX-License-Identifier: GPL-3.0-or-later
// Decoders of member data on zlib and liblzma, which a listing maps anyway.
#include "codecs/member_decoders.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "codecs/streaming_decoder.h"

namespace skiffrail {

namespace {

// Decoders for stored, raw deflate, raw LZMA and XZ members, handed out by the factory functions
// at the end. Stored passes its input straight to emit. Deflate and Lzma supply Step, which makes
// one library call into out_ and reports how much was used and produced; the Decode loop in
// Streaming repeats it, emits the output and stops once ended_ is set. A constructor whose library
// fails to start leaves ok_ false, which the first Step turns into an error.
class Stored : public MemberDecoder {
public:
    bool Decode(const uint8_t* in, size_t count, bool, const Emit& emit, std::string& why) override {
        why.clear();
        return count == 0 || emit(in, count);
    }
};

class Deflate : public Streaming {
public:
    // Negative window bits make zlib expect raw deflate, without the zlib header and checksum.
    explicit Deflate(uint64_t size) : Streaming(size) { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~Deflate() override { inflateEnd(&z_); }

protected:
    bool Step(const uint8_t* in, size_t count, size_t& used, size_t& produced, std::string& why) override {
        if (!ok_) {
            why = "zlib could not start";
            return false;
        }
        z_.next_in = const_cast<Bytef*>(in);
        // avail_in is narrower than size_t, so a huge piece is cut here; used then stays below
        // count and Decode offers the rest again.
        z_.avail_in = static_cast<uInt>(std::min<size_t>(count, UINT32_MAX));
        z_.next_out = out_.get();
        z_.avail_out = static_cast<uInt>(out_size_);
        const int r = inflate(&z_, Z_NO_FLUSH);
        used = static_cast<size_t>(z_.next_in - in);
        produced = out_size_ - z_.avail_out;
        if (r == Z_STREAM_END) ended_ = true;
        // Z_BUF_ERROR without progress only means that zlib has nothing to do, as when Decode asks
        // again with no input after a full buffer. If input was left, Decode itself reports the
        // stall.
        if (r == Z_OK || r == Z_STREAM_END || (r == Z_BUF_ERROR && used == 0 && produced == 0)) return true;
        why = std::string("damaged deflate data") + (z_.msg ? std::string(" (") + z_.msg + ")" : "");
        return false;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

// liblzma for XZ streams and raw LZMA (as ZIP stores it: its data begins with the
// encoder's version and properties).
class Lzma : public Streaming {
public:
    explicit Lzma(bool raw, uint64_t size) : Streaming(size), raw_(raw), size_(size) {
        // Raw LZMA cannot start here, as its properties come with the data; StartRaw does it
        // later.
        if (!raw_) ok_ = lzma_stream_decoder(&s_, UINT64_MAX, 0) == LZMA_OK;
    }
    ~Lzma() override { lzma_end(&s_); }

protected:
    bool Step(const uint8_t* in, size_t count, size_t& used, size_t& produced, std::string& why) override {
        used = produced = 0;
        // For raw data a false ok_ means that the header is still being gathered; produced stays
        // 0, so nothing is emitted for it.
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
            // Output past the member's size is cut: with size_ 10 and done_ 4, a produced of 4096
            // becomes 6 and the stream ends. done_ thus never passes size_, and the subtraction
            // cannot wrap.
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
        // The properties' size is little-endian: bytes 5, 0 give a want of 9. The first call
        // gathers 4 bytes and a later one the other 5; header_ keeps them when a piece ends in
        // between.
        const size_t want = header_.size() < 4 ? 4 : 4 + (header_[2] | header_[3] << 8);
        used = std::min(count, want - header_.size());
        header_.insert(header_.end(), in, in + used);
        if (header_.size() < want) return true;
        if (want == 4) {
            // A size of zero would leave want at 4 for good, so it is refused here.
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
        // liblzma reads the chain up to the entry with LZMA_VLI_UNKNOWN.
        lzma_filter filters[2] = {filter, {LZMA_VLI_UNKNOWN, nullptr}};
        ok_ = lzma_raw_decoder(&s_, filters) == LZMA_OK;
        // lzma_properties_decode allocated the options with malloc, as it was given no allocator;
        // they must outlive the lzma_raw_decoder call.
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

}  // namespace

std::unique_ptr<MemberDecoder> StoredDecoder() { return std::make_unique<Stored>(); }

std::unique_ptr<MemberDecoder> DeflateDecoder(uint64_t size) { return std::make_unique<Deflate>(size); }
std::unique_ptr<MemberDecoder> LzmaWithPropertiesDecoder(uint64_t size) { return std::make_unique<Lzma>(true, size); }
// For XZ the size only bounds the output buffer; the stream marks its own end.
std::unique_ptr<MemberDecoder> XzDecoder(uint64_t size) { return std::make_unique<Lzma>(false, size); }

}  // namespace skiffrail
