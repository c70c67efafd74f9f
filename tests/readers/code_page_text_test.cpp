// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "core/name_code_pages.h"
#include "readers/code_page_text.h"

namespace skiffrail {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// A few letters of each code page on offer, as its tables place them.
TEST(CodePageToUtf8, LettersOfEveryCodePageOnOffer) {
    const struct {
        int32_t codePage;
        std::string bytes, text;
    } cases[] = {
        {437, "\x80\x82\x9A\xE1", "ÇéÜß"},
        {850, "\x9B\xD1\xE9", "øÐÚ"},
        {852, "\x9F\xA5\xE6", "čąŠ"},
        {855, "\xA0\xA1", "аА"},
        {857, "\x8D\x98\x9E\x9F", "ıİŞş"},
        {932, "\x93\xFA\x96\x7B\xB1.txt", "日本ｱ.txt"},
        {936, "\xD6\xD0\xCE\xC4", "中文"},
        {949, "\xC7\xD1\xB1\xDB", "한글"},
        {950, "\xA4\xA4\xA4\xE5", "中文"},
        {1250, "\x8A\xE8", "Šč"},
        {1251, "\xCF\xF0\xE8", "При"},
        {1252, "\x80\xE9", "€é"},
        {1253, "\xC1\xE8\xE7", "Αθη"},
        {1254, "\xDE\xFD", "Şı"},
        {1255, "\xF9\xEC", "של"},
        {1256, "\xC7\xE1", "ال"},
        {1257, "\xD0\xFE", "Šž"},
        {1258, "Vi\xEA\xF2t", "Việt"},  // a letter and its combining mark make one character
        {1258, "Vi\xEA", "Viê"},        // a letter held back for a mark comes out at the end
    };
    for (const auto& c : cases) EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.text) << c.codePage;
    // 866 keeps its own table and Auto is no code page; every other choice is decoded here.
    for (const NameCodePageChoice& choice : NameCodePageChoices()) {
        if (choice.Number == kAutoCodePage || choice.Number == kDosCyrillicCodePage) continue;
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const auto& c) {
            return c.codePage == choice.Number;
        })) << choice.Caption;
    }
}

TEST(CodePageToUtf8, WhatACodePageLacksBecomesAReplacementAndTheRestIsDecoded) {
    const struct {
        int32_t codePage;
        std::string bytes, text;
    } cases[] = {
        {1253, "A\xAAz", "A" + kReplacement + "z"},      // no character there
        {932, "a\x93", "a" + kReplacement},              // a lead byte cut short at the end
        {932, "\x93 x\x93\xFA", kReplacement + " x日"},  // a lead byte without its second byte
        {1258, "\xEA\xAAz", "ê\xC2\xAAz"},               // 0xAA is ª: a letter, no mark
        {437, "plain ASCII/name.txt", "plain ASCII/name.txt"},
        {437, "", ""},
        {1, "a\x80z", "a" + kReplacement + "z"},  // no converter at all
    };
    for (const auto& c : cases) EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.text) << c.codePage;
}

}  // namespace
}  // namespace skiffrail
