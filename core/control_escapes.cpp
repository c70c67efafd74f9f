// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/control_escapes.h"

namespace skiffrail {

namespace {

// Rewrites characters that would act on a terminal or reorder text as visible ASCII escapes. Both
// public functions walk the UTF-8 bytes once and ask BidiControlAt at each position they reach;
// EscapeControls also handles the C0 and C1 controls, DEL and the backslash. Other bytes are
// copied unchanged, so malformed UTF-8 passes through without an error.
void AppendHexEscape(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Gives the length of the bidirectional control that starts at i, or 0. A sequence cut off by the
// end of the text does not count as one.
size_t BidiControlAt(const std::string& text, size_t i) {
    if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xe2) return 0;
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    // U+200E, U+200F, U+202A to U+202E (E2 80 8E/8F/AA-AE) and U+2066 to U+2069 (E2 81 A6-A9).
    if (b1 == 0x80 && (b2 == 0x8e || b2 == 0x8f || (b2 >= 0xaa && b2 <= 0xae))) return 3;
    if (b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9) return 3;
    return 0;
}

void AppendBidiEscape(std::string& out, const std::string& text, size_t i) {
    static const char kHex[] = "0123456789abcdef";
    // Joins the payload bits of the three bytes; 0x2000 is what the lead byte E2 stands for. E2 80
    // AE gives 0 | 0x2e | 0x2000, which is 0x202e.
    const unsigned code = ((static_cast<unsigned char>(text[i + 1]) & 0x3fu) << 6) |
                          (static_cast<unsigned char>(text[i + 2]) & 0x3fu) | 0x2000u;
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 15];
}

}  // namespace

std::string EscapeBidiControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (BidiControlAt(text, i) != 0) {
            AppendBidiEscape(out, text, i);
            // The loop's own step passes the third byte.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string EscapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            // Doubled so that a backslash followed by t in the text stays distinct from an escaped
            // tab.
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        if (BidiControlAt(text, i) != 0) {
            // They reorder what follows on the screen: "a\u202etxt.exe" would show as "aexe.txt".
            AppendBidiEscape(out, text, i);
            i += 2;
        } else if (c < 0x20 || c == 0x7f) {
            AppendHexEscape(out, c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080 to U+009F: terminals take some of them for escape sequences.
            AppendHexEscape(out, c);
            // Both bytes are written and the second is consumed here: U+0085 becomes "\xc2\x85".
            AppendHexEscape(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace skiffrail
