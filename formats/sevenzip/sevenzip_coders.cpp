// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/sevenzip/sevenzip_coders.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace skiffrail::sevenzip {

namespace {

// Method ids as 7z writes them, and the liblzma filter of each.
struct Method {
    std::string_view id;
    const char* name;
    lzma_vli filter;  // LZMA_VLI_UNKNOWN: none (copy, or not decodable here)
};

const Method kMethods[] = {
    {std::string_view("\x00", 1), "Copy", LZMA_VLI_UNKNOWN},
    {"\x03\x01\x01", "LZMA", LZMA_FILTER_LZMA1EXT},
    {"\x21", "LZMA2", LZMA_FILTER_LZMA2},
    {"\x03", "Delta", LZMA_FILTER_DELTA},
    {"\x03\x03\x01\x03", "BCJ", LZMA_FILTER_X86},
    {"\x03\x03\x02\x05", "PPC", LZMA_FILTER_POWERPC},
    {"\x03\x03\x04\x01", "IA64", LZMA_FILTER_IA64},
    {"\x03\x03\x05\x01", "ARM", LZMA_FILTER_ARM},
    {"\x03\x03\x07\x01", "ARMT", LZMA_FILTER_ARMTHUMB},
    {"\x03\x03\x08\x05", "SPARC", LZMA_FILTER_SPARC},
    {"\x0A", "ARM64", LZMA_FILTER_ARM64},
    {"\x03\x03\x01\x1B", "BCJ2", LZMA_VLI_UNKNOWN},
    {"\x03\x04\x01", "PPMD", LZMA_VLI_UNKNOWN},
    {"\x04\x01\x08", "Deflate", LZMA_VLI_UNKNOWN},
    {"\x04\x01\x09", "Deflate64", LZMA_VLI_UNKNOWN},
    {"\x04\x02\x02", "BZip2", LZMA_VLI_UNKNOWN},
    {"\x06\xF1\x07\x01", "AES", LZMA_VLI_UNKNOWN},
};

const Method* Find(const std::string& id) {
    for (const auto& m : kMethods)
        if (m.id == id) return &m;
    return nullptr;
}

bool IsCopy(const Coder& c) { return c.method == std::string_view("\x00", 1) || c.method.empty(); }
bool IsDeflate(const Coder& c) { return c.method == "\x04\x01\x08"; }
const std::string_view kAes("\x06\xF1\x07\x01", 4);

// The coders from the folder's output to its packed stream, when they form one chain of
// single-stream coders; empty otherwise.
std::vector<const Coder*> Chain(const Folder& folder) {
    std::vector<const Coder*> chain;
    if (folder.packedStreams.size() != 1) return {};
    for (const auto& c : folder.coders)
        if (c.inStreams != 1 || c.outStreams != 1) return {};
    // With one stream each way, coder i owns in stream i and out stream i.
    size_t coder = folder.mainOutStream;
    while (chain.size() < folder.coders.size()) {
        chain.push_back(&folder.coders[coder]);
        const auto bound = std::find_if(folder.bindPairs.begin(), folder.bindPairs.end(),
                                        [&](const auto& pair) { return pair.first == coder; });
        if (bound == folder.bindPairs.end()) return chain;
        coder = static_cast<size_t>(bound->second);
    }
    return {};  // a loop
}

// The method's name as 7-Zip shows it, for messages.
std::string MethodName(const std::string& method) {
    if (const Method* m = Find(method)) return m->name;
    std::string hex;
    for (const char c : method) {
        static const char kDigits[] = "0123456789ABCDEF";
        hex += kDigits[static_cast<uint8_t>(c) >> 4];
        hex += kDigits[static_cast<uint8_t>(c) & 15];
    }
    return "method " + (hex.empty() ? "00" : hex);
}

}  // namespace

std::string FolderDecoder::Unsupported(const Folder& folder) {
    std::string names;
    for (const auto& c : folder.coders) {
        const Method* m = Find(c.method);
        if (!IsCopy(c) && (!m || (m->filter == LZMA_VLI_UNKNOWN && !IsDeflate(c)))) {
            if (!names.empty()) names += '+';
            names += MethodName(c.method);
        }
    }
    if (!names.empty()) return names;
    const std::vector<const Coder*> chain = Chain(folder);
    if (chain.empty()) return "coders bound in more than one chain";
    // zlib decodes Deflate on its own, not behind a filter.
    size_t coders = 0, deflates = 0;
    for (const Coder* c : chain) {
        coders += !IsCopy(*c);
        deflates += IsDeflate(*c);
    }
    if (deflates) return coders == 1 ? std::string() : "Deflate with other coders";
    // liblzma ends a chain with LZMA or LZMA2: a filter alone on packed bytes is not decoded.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (IsCopy(**it)) continue;
        const lzma_vli f = Find((*it)->method)->filter;
        if (f != LZMA_FILTER_LZMA1EXT && f != LZMA_FILTER_LZMA2) return MethodName((*it)->method) + " without LZMA";
        break;
    }
    return {};
}

bool FolderDecoder::Encrypted(const Folder& folder) {
    for (const auto& c : folder.coders)
        if (c.method == kAes) return true;
    return false;
}

struct FolderDecoder::State {
    lzma_stream stream = LZMA_STREAM_INIT;
    z_stream inflate{};
    enum class Kind { Copy, Lzma, Deflate } kind = Kind::Copy;
    bool started = false;  // the library's stream was made (and must be ended)
    bool failed = false;
    uint64_t left = 0;   // output bytes still to come
    std::string method;  // the packing coder's name, for messages
    std::string why;
};

FolderDecoder::FolderDecoder(const Folder& folder) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.left = folder.UnpackSize();
    auto fail = [&](std::string why) {
        s.failed = true;
        s.why = std::move(why);
    };
    std::vector<lzma_filter> filters;
    for (const Coder* c : Chain(folder)) {
        if (IsCopy(*c)) continue;
        s.method = MethodName(c->method);
        if (IsDeflate(*c)) {
            s.kind = State::Kind::Deflate;
            s.started = inflateInit2(&s.inflate, -MAX_WBITS) == Z_OK;
            if (!s.started) fail("zlib could not start");
            break;
        }
        lzma_filter f{Find(c->method)->filter, nullptr};
        if (lzma_properties_decode(&f, nullptr, reinterpret_cast<const uint8_t*>(c->properties.data()),
                                   c->properties.size()) != LZMA_OK) {
            fail(s.method + " properties that liblzma does not take");
            break;
        }
        filters.push_back(f);
        if (f.id == LZMA_FILTER_LZMA1EXT || f.id == LZMA_FILTER_LZMA2) {
            // With one stream each way, coder i's output is out stream i.
            const uint64_t size = folder.unpackSizes[static_cast<size_t>(c - folder.coders.data())];
            auto* options = static_cast<lzma_options_lzma*>(f.options);
            // No match reaches before the first byte: a dictionary larger than the output is
            // room never used.
            options->dict_size = static_cast<uint32_t>(
                std::min<uint64_t>(options->dict_size, std::max<uint64_t>(size, LZMA_DICT_SIZE_MIN)));
            if (f.id == LZMA_FILTER_LZMA1EXT) {
                // LZMA in 7z has no end mark (or an optional one): its size is the coder's output.
                options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
                options->ext_size_low = static_cast<uint32_t>(size);
                options->ext_size_high = static_cast<uint32_t>(size >> 32);
            }
        }
    }
    if (!s.failed && s.kind != State::Kind::Deflate && !filters.empty()) {
        s.kind = State::Kind::Lzma;
        filters.push_back({LZMA_VLI_UNKNOWN, nullptr});
        const uint64_t memory = lzma_raw_decoder_memusage(filters.data());
        if (memory > kMaxMemory)
            fail("decoding it needs " + std::to_string(memory >> 20) + " MiB, more than the " +
                 std::to_string(kMaxMemory >> 20) + " MiB allowed");
        else if (!(s.started = lzma_raw_decoder(&s.stream, filters.data()) == LZMA_OK))
            fail("liblzma could not start");
    }
    for (auto& f : filters) free(f.options);
}

FolderDecoder::~FolderDecoder() {
    if (state_->kind == State::Kind::Deflate && state_->started) inflateEnd(&state_->inflate);
    lzma_end(&state_->stream);
}

bool FolderDecoder::Failed() const { return state_->failed; }

const std::string& FolderDecoder::Why() const { return state_->why; }

FolderDecoder::Step FolderDecoder::Decode(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft,
                                          bool finish) {
    State& s = *state_;
    if (s.failed) return Step::Error;
    if (s.left == 0) return Step::End;
    const size_t room = static_cast<size_t>(std::min<uint64_t>(outLeft, s.left));
    const size_t given = inLeft;
    size_t made = 0;
    bool ended = false;  // the packed stream says it ends here
    if (s.kind == State::Kind::Copy) {
        made = std::min(room, inLeft);
        std::memcpy(out, in, made);
        in += made;
        inLeft -= made;
    } else if (s.kind == State::Kind::Lzma) {
        s.stream.next_in = in;
        s.stream.avail_in = inLeft;
        s.stream.next_out = out;
        s.stream.avail_out = room;
        const lzma_ret ret = lzma_code(&s.stream, finish ? LZMA_FINISH : LZMA_RUN);
        made = room - s.stream.avail_out;
        in = s.stream.next_in;
        inLeft = s.stream.avail_in;
        ended = ret == LZMA_STREAM_END;
        if (ret == LZMA_BUF_ERROR && made == 0)
            s.why = "the compressed data ends early";
        else if (ret != LZMA_OK && ret != LZMA_STREAM_END && ret != LZMA_BUF_ERROR)
            s.why = "damaged " + s.method + " data (liblzma error " + std::to_string(ret) + ")";
    } else {
        s.inflate.next_in = const_cast<Bytef*>(in);
        s.inflate.avail_in = static_cast<uInt>(std::min<size_t>(inLeft, UINT32_MAX));
        s.inflate.next_out = out;
        s.inflate.avail_out = static_cast<uInt>(std::min<size_t>(room, UINT32_MAX));
        const size_t offered = s.inflate.avail_out;
        const int ret = inflate(&s.inflate, Z_NO_FLUSH);
        made = offered - s.inflate.avail_out;
        inLeft -= static_cast<size_t>(s.inflate.next_in - in);
        in = s.inflate.next_in;
        ended = ret == Z_STREAM_END;
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
            s.why =
                std::string("damaged Deflate data") + (s.inflate.msg ? std::string(" (") + s.inflate.msg + ")" : "");
    }
    out += made;
    outLeft -= made;
    s.left -= made;
    if (s.left == 0) return Step::End;
    // The stream may not end before its output does.
    if (s.why.empty() && ended) s.why = "damaged " + s.method + " data (it ends before its size)";
    // Nothing more comes in, and nothing more comes out.
    if (s.why.empty() && finish && made == 0 && inLeft == 0 && given == 0) s.why = "the compressed data ends early";
    if (!s.why.empty()) {
        s.failed = true;
        return Step::Error;
    }
    return Step::More;
}

}  // namespace skiffrail::sevenzip
