// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/utf8_text.h"

namespace skiffrail {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// Well-formed text stays as it is; each maximal part of an ill-formed sequence becomes one U+FFFD.
TEST(Utf8Text, IllFormedSequencesBecomeReplacementCharacters) {
    const std::string r = kReplacement;
    const struct {
        const char* what;
        std::string in, out;
        bool valid;
    } cases[] = {
        {"empty", "", "", true},
        {"ASCII", "docs/a.txt", "docs/a.txt", true},
        {"Cyrillic", "Привет мир.txt", "Привет мир.txt", true},
        {"Latin accents", "Café crème", "Café crème", true},
        {"CJK", "日本語", "日本語", true},
        {"four bytes", "\xF0\x9F\x93\x84.txt", "\xF0\x9F\x93\x84.txt", true},
        {"U+FFFD written out", kReplacement, kReplacement, true},
        {"a zero byte", std::string("a\0b", 3), std::string("a\0b", 3), true},
        // Привет in code page 866: E0 A8 A2 happens to be a character (U+0A22), E2 is cut off.
        {"cp866 bytes", "\x8F\xE0\xA8\xA2\xA5\xE2", r + "\xE0\xA8\xA2" + r + r, false},
        {"a lone continuation byte", "a\x80z", "a" + r + "z", false},
        {"a sequence cut off at the end", "ab\xE2\x82", "ab" + r, false},
        {"a sequence cut off before ASCII", "\xE2\x82z", r + "z", false},
        {"overlong slash", "\xC0\xAF", r + r, false},
        {"overlong three-byte form", "\xE0\x80\xAF", r + r + r, false},
        {"a surrogate", "\xED\xA0\x80", r + r + r, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r, false},
        {"bytes that never begin a character", "\xF8\xFF", r + r, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsValidUtf8(c.in), c.valid);
        EXPECT_EQ(ValidUtf8(c.in), c.out);
        EXPECT_TRUE(IsValidUtf8(ValidUtf8(c.in)));
    }
}

// Unicode's simple case mapping, whatever locale the program runs in.
TEST(Utf8Text, LowerCaseFollowsUnicodeSimpleCaseMapping) {
    const std::pair<std::string, std::string> cases[] = {
        {"README.TXT", "readme.txt"},
        {"ПРИВЕТ Мир.TXT", "привет мир.txt"},
        {"ЁЖИК", "ёжик"},
        {"CAFÉ CRÈME", "café crème"},
        {"ΣΟΦΊΑ", "σοφία"},  // simple mapping: no final sigma
        {"日本語", "日本語"},
        {"İ", "i"},  // the simple mapping drops the dot above that the full one keeps
        {"ǅ", "ǆ"},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret: four-byte characters fold too
        {"A\x80"
         "B",
         "a" + kReplacement + "b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(LowerCaseUtf8(in), out) << in;
}

}  // namespace
}  // namespace skiffrail
