// SPDX-License-Identifier: GPL-3.0-or-later
#include "readers/code_page_text.h"

#include <iconv.h>
#include <algorithm>
#include <cerrno>
#include <unordered_map>

namespace skiffrail {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The converters this thread has opened, one per code page: opening one costs far more than a
// name, and a list draws or sorts many names. An iconv_t serves one thread at a time.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters() {
        for (const auto& [number, cd] : open_)
            if (cd != kNoConverter) iconv_close(cd);
    }

    iconv_t Of(int32_t codePage) {
        auto it = open_.find(codePage);
        if (it == open_.end())
            it = open_.emplace(codePage, iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str())).first;
        return it->second;
    }

private:
    std::unordered_map<int32_t, iconv_t> open_;
};

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string CodePageToUtf8(std::string_view text, int32_t codePage) {
    // Every code page offered keeps ASCII as it is; most names are ASCII.
    if (IsAscii(text)) return std::string(text);
    thread_local Converters converters;
    const iconv_t cd = converters.Of(codePage);
    std::string out;
    if (cd == kNoConverter) {
        for (char c : text) out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : kReplacement;
        return out;
    }

    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start, whatever the last text left
    // A byte gives at most a few bytes of UTF-8; the buffer grows when a code page gives more.
    out.resize(text.size() * 3 + 16);
    size_t written = 0;
    char* in = const_cast<char*>(text.data());  // iconv's signature; it does not write there
    size_t inLeft = text.size();
    for (;;) {
        char* to = out.data() + written;
        size_t toLeft = out.size() - written;
        // With the input used up, the last call writes what the converter still holds (1258
        // keeps a letter back in case a combining mark follows).
        const bool flushing = inLeft == 0;
        const size_t done =
            flushing ? iconv(cd, nullptr, nullptr, &to, &toLeft) : iconv(cd, &in, &inLeft, &to, &toLeft);
        written = out.size() - toLeft;
        if (done != static_cast<size_t>(-1)) {
            if (flushing) break;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ (no character) or EINVAL (cut short at the end): what came before is written
        // out, the byte stands for U+FFFD, and decoding goes on after it.
        if (out.size() - written < 64) out.resize(out.size() * 2);
        to = out.data() + written;
        toLeft = out.size() - written;
        iconv(cd, nullptr, nullptr, &to, &toLeft);
        written = out.size() - toLeft;
        out.replace(written, 3, kReplacement, 3);
        written += 3;
        ++in;
        --inLeft;
    }
    out.resize(written);
    return out;
}

}  // namespace skiffrail
