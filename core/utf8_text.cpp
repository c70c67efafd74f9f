// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utf8_text.h"

#include <locale.h>
#include <cstdint>
#include <cwctype>

namespace skiffrail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kIllFormed = 0xFFFFFFFF;  // no character has this value

// Decodes the character at text[at]; advances at past it, or past the maximal part of an
// ill-formed sequence, which decodes to kIllFormed.
char32_t NextCharacter(std::string_view text, size_t& at) {
    const auto lead = static_cast<uint8_t>(text[at++]);
    if (lead < 0x80) return lead;
    size_t length;
    char32_t c;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range, narrower after some leads
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        else if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;  // no overlong forms
        else if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return kIllFormed;
    }
    for (size_t i = 1; i < length; ++i) {
        if (at == text.size()) return kIllFormed;
        const auto b = static_cast<uint8_t>(text[at]);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return kIllFormed;
        c = c << 6 | (b & 0x3F);
        ++at;
    }
    return c;
}

// glibc's C.UTF-8 locale carries Unicode's simple case mappings; the user's own locale may not
// (or may tailor them), so it is not used. Made once, never freed: safe from any thread.
locale_t CaseLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t LowerCase(char32_t c) {
    if (c == kIllFormed) return c;
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    const locale_t locale = CaseLocale();
    if (!locale) return c;  // a C library without C.UTF-8: only A to Z fold
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

template <typename Map>
std::string Transcode(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) AppendUtf8(out, map(NextCharacter(text, at)));
    return out;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c == kIllFormed) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();)
        if (NextCharacter(text, at) == kIllFormed) return false;
    return true;
}

std::string ValidUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    return Transcode(text, [](char32_t c) { return c; });
}

std::string LowerCaseUtf8(std::string_view text) { return Transcode(text, LowerCase); }

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c = NextCharacter(text, at);
        if (c == kIllFormed) c = kReplacement;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

}  // namespace skiffrail
