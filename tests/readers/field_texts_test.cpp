// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <locale.h>
#include <chrono>
#include <clocale>
#include <cwctype>

#include "readers/dos_date_time.h"
#include "readers/field_texts.h"
#include "readers/walk.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

// Checks how the fields of an archive entry become text for the list, along with the arithmetic
// behind them. The tests go from the small converters, such as digit groups, code pages, letter
// case and DOS stamps, up to EntryColumnTexts, which puts a whole row together from them. Most are
// tables of input and expected text run through one loop. Expected dates come from Ole and stamps
// from Dos, two helpers that do not use the code under test, and the date texts need the fixture
// that fixes the locale.
TEST(FieldTexts, GroupDigits) {
    // Groups are counted from the right over the whole text, the sign included. With -12345 the
    // sign stands before a group of two digits and no blank comes between; with -100 three digits
    // fill the group, so the blank lands after the sign.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1 000"},
        {123456, "123 456"},
        {1234567, "1 234 567"},
        {4294967295, "4 294 967 295"},
        {-40, "-40"},
        {-12345, "-12 345"},
        {-100, "- 100"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(GroupDigits(value), text) << value;
    // Member sizes take all 64 bits.
    const std::pair<uint64_t, const char*> sizes[] = {
        {0, "0"},
        {4294967301, "4 294 967 301"},
        {UINT64_MAX, "18 446 744 073 709 551 615"},
    };
    // GroupSize takes an unsigned number; the largest one here would not fit the signed parameter
    // of the cases above.
    for (const auto& [value, text] : sizes) EXPECT_EQ(GroupSize(value), text) << value;
}

TEST(FieldTexts, CrcTextAndHexDigit) {
    // A CRC of 0 counts as none and shows as nothing, while any other in the table is padded to
    // eight small digits: 1 gives 00000001.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, ""}, {0x00001A2B, "00001a2b"}, {0xFFFFFFFF, "ffffffff"}, {0x89ABCDEF, "89abcdef"}, {1, "00000001"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(CrcText(value), text) << value;
    std::string digits;
    for (unsigned n = 0; n < 16; ++n) digits += HexDigit(n);
    EXPECT_EQ(digits, "0123456789abcdef");
}

TEST(FieldTexts, ConvertCodePageTakesDosCyrillicToWindows) {
    // In the first case 8F, E0 and F1 are П, р and ё in 866, and CF, F0 and B8 are the same
    // letters in 1251. The second takes the edges of the letter ranges and both forms of ё, which
    // lie apart from the rest in either table.
    const std::pair<std::string, std::string> cases[] = {
        {"\x8F\xE0\xF1", "\xCF\xF0\xB8"},
        {"\x80\xAF\xE0\xEF\xF0\xF1", "\xC0\xEF\xF0\xFF\xA8\xB8"},
        {"\xB0\xDF\xF2\xFF", "\xB0\xDF\xF2\xFF"},  // box drawing and the rest stay
        {"docs/A.TXT", "docs/A.TXT"},
        {"", ""},
    };
    for (const auto& [dos, win] : cases) EXPECT_EQ(ConvertCodePage("dos", "win", dos), win);
    // Only the pair dos to win, in small letters, converts. With any other pair tried here the
    // bytes come back unchanged and no error is raised.
    for (const auto& [from, to] : {std::pair{"win", "dos"}, {"dos", "dos"}, {"DOS", "WIN"}, {"", ""}})
        EXPECT_EQ(ConvertCodePage(from, to, "\x8F\xE0"), "\x8F\xE0") << from << " to " << to;
}

// The 1251 table against glibc's own converter; 0x98 has no character in 1251.
TEST(FieldTexts, Win1251ToUtf8MatchesIconv) {
    test::TempDir dir;
    std::string high;
    // An int counter can pass 0xFF and end the loop, which an 8-bit one could not. 0x98 is left
    // out because iconv would stop at it; the last check covers it.
    for (int b = 0x80; b <= 0xFF; ++b)
        if (b != 0x98) high += static_cast<char>(b);
    const std::string file = dir.Write("1251.txt", "plain " + high);
    std::string expected;
    ASSERT_EQ(test::RunCommand("iconv -f CP1251 -t UTF-8 " + test::ShellQuote(file), &expected), 0);
    EXPECT_EQ(Win1251ToUtf8("plain " + high), expected);
    EXPECT_EQ(Win1251ToUtf8("\x98"), "\xEF\xBF\xBD");
}

// Lower-casing in 1251 agrees with the Unicode case mapping of every 1251 character.
TEST(FieldTexts, LowerCase1251FollowsUnicode) {
    // towlower and mbrtowc follow the locale, so a UTF-8 one is asked for by name and the result
    // does not hang on the machine's settings.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    ASSERT_NE(utf8, nullptr);
    // Gives the first character of a UTF-8 text as a wide character, which under glibc is its
    // Unicode code point.
    auto codePoint = [](const std::string& utf8Text) {
        std::mbstate_t state{};
        wchar_t wc = 0;
        std::mbrtowc(&wc, utf8Text.data(), utf8Text.size(), &state);
        return wc;
    };
    // uselocale changes the locale of this thread only and returns the one before, which must be
    // put back before the new one is freed.
    const locale_t old = uselocale(utf8);
    for (int b = 1; b <= 0xFF; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const wchar_t lower = std::towlower(codePoint(Win1251ToUtf8(byte)));
        // Both sides are compared as code points: lower-casing the byte and then decoding it must
        // agree with decoding it and then lower-casing.
        EXPECT_EQ(codePoint(Win1251ToUtf8(LowerCase1251(byte))), lower) << std::hex << b;
    }
    uselocale(old);
    freelocale(utf8);
}

TEST(FieldTexts, AttributeLetters) {
    // The letters follow the bits from the lowest up: 0x21 is 0x01 and 0x20, so R and A; 0x12 is
    // 0x02 and 0x10, so H and D. Bits from 0x40 upwards have no letter, which is why 0xFFFF gives
    // the same as 0x3F.
    const std::pair<uint16_t, const char*> cases[] = {
        {0x00, ""}, {0x21, "RA"}, {0x3F, "RHSVDA"}, {0x40, ""}, {0xA0, "A"}, {0x12, "HD"}, {0xFFFF, "RHSVDA"},
    };
    for (const auto& [bits, letters] : cases) EXPECT_EQ(AttributeLetters(bits), letters) << bits;
}

TEST(FieldTexts, SplitText) {
    using Lines = std::vector<std::string>;
    // The separator ends a line instead of standing between two: a\n is one line, an empty text
    // has none, and a lone \n is one empty line. A carriage return is not removed and stays at the
    // end of its line.
    const std::pair<std::string, Lines> cases[] = {
        {"a\nb\n\nc", {"a", "b", "", "c"}},
        {"a\n", {"a"}},
        {"", {}},
        {"\n", {""}},
        {"first line\r\nsecond line", {"first line\r", "second line"}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(SplitText('\n', text), lines) << text;
}

TEST(FieldTexts, LastCharPos) {
    // Positions count from 1, which leaves 0 free for not found. The path has its last backslash
    // after 3 + 13 + 1 + 9 characters, so at 27. The match is exact as to case.
    EXPECT_EQ(LastCharPos("C:\\Program Files\\Skiffrail\\skiffrail.exe", '\\'), 27u);
    EXPECT_EQ(LastCharPos("abc", 'x'), 0u);
    EXPECT_EQ(LastCharPos("aAa", 'A'), 2u);
    EXPECT_EQ(LastCharPos("", 'a'), 0u);
}

// Days from 1899-12-30, counted independently of the code under test.
double Ole(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    using namespace std::chrono;
    // 1899-12-30 is day 0, so 1980-01-01 comes out as 29221.
    const auto days = sys_days(year(y) / month(m) / day(d)) - sys_days(year(1899) / December / 30);
    // The time is the part of the day gone by: 12:30 is 45000 of 86400 seconds, about 0.5208.
    return days.count() + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

// Packs a stamp as DOS does, with the year from 1980 in the top seven bits and the seconds halved.
// 2001-05-17 00:00:02 becomes 0x2AB10001. Nothing is checked, so that the table can build
// impossible dates; each value used still fits its own bits and does not spill into the next
// field.
uint32_t Dos(int y, int m, int d, int hh, int mm, int ss2) {
    return static_cast<uint32_t>((y - 1980) << 25 | m << 21 | d << 16 | hh << 11 | mm << 5 | ss2);
}

TEST(DosDateTime, ValidStampsDecodeAndInvalidOnesHaveNoDate) {
    // The last argument of Dos is in steps of two seconds: 1 stands for 2 seconds, 29 for 58, and
    // 30 would be the invalid 60. A stamp that names no real date or time decodes to 0, the value
    // for no date.
    const std::pair<uint32_t, double> cases[] = {
        {Dos(2001, 5, 17, 0, 0, 1), Ole(2001, 5, 17, 0, 0, 2)},
        {Dos(1980, 1, 1, 0, 0, 0), Ole(1980, 1, 1)},
        {Dos(2107, 12, 31, 23, 59, 29), Ole(2107, 12, 31, 23, 59, 58)},
        {Dos(2000, 2, 29, 12, 30, 0), Ole(2000, 2, 29, 12, 30)},
        {Dos(2001, 0, 10, 1, 0, 0), 0},   // month 0
        {Dos(2001, 13, 10, 1, 0, 0), 0},  // month 13
        {Dos(2001, 4, 31, 1, 0, 0), 0},   // 31 April
        {Dos(1900 + 100, 2, 30, 1, 0, 0), 0},
        {Dos(2001, 2, 29, 1, 0, 0), 0},   // not a leap year
        {Dos(2001, 5, 0, 1, 0, 0), 0},    // day 0
        {Dos(2001, 5, 17, 24, 0, 0), 0},  // hour 24
        {Dos(2001, 5, 17, 25, 0, 0), 0},
        {Dos(2001, 5, 17, 1, 60, 0), 0},  // minute 60
        {Dos(2001, 5, 17, 1, 0, 30), 0},  // 60 seconds
        {0, 0},                           // the zero stamp of an empty record
    };
    // Times are fractions of a day and seldom exact in binary, so a difference is allowed; 1e-9 of
    // a day is under a tenth of a millisecond.
    for (const auto& [stamp, ole] : cases) EXPECT_NEAR(DosDateTime(stamp), ole, 1e-9) << std::hex << stamp;
}

// Sets the time locale to C for each test, which gives dates as month/day/two-digit year, and puts
// the old one back afterwards.
class DateTimeTextTest : public testing::Test {
protected:
    void SetUp() override {
        // With a null name setlocale only reports the current locale. The text is copied, because
        // the next call may overwrite the buffer it points to.
        old_ = std::setlocale(LC_TIME, nullptr);
        std::setlocale(LC_TIME, "C");
    }
    void TearDown() override { std::setlocale(LC_TIME, old_.c_str()); }
    std::string old_;
};

TEST_F(DateTimeTextTest, MidnightShowsTheDateAloneAndNoDateShowsNothing) {
    // Times are rounded to the nearest second before they are split: 0.4 seconds after 23:59:59
    // stays there, while 0.2 seconds before midnight becomes the next day's midnight, and so shows
    // that day's date with no time.
    const std::pair<double, const char*> cases[] = {
        {Ole(2001, 5, 17), "05/17/01"},
        {Ole(2001, 5, 17, 0, 0, 2), "05/17/01 00:00:02"},
        {Ole(1999, 12, 31, 23, 59, 58), "12/31/99 23:59:58"},
        {Ole(2107, 12, 31, 23, 59, 59) + 0.4 / 86400, "12/31/07 23:59:59"},
        {Ole(2026, 1, 1) - 0.2 / 86400, "01/01/26"},  // rounds up to midnight
        {0, ""},
        {-1, ""},
    };
    for (const auto& [dateTime, text] : cases) EXPECT_EQ(DateTimeText(dateTime), text) << dateTime;
}

TEST_F(DateTimeTextTest, EntryColumnTexts) {
    TEntry_Rec zip;
    // Three bytes of 866 that must show as Прё, in a row whose other parts are ASCII.
    zip.Name = "DOCS/\x8F\xE0\xF1.TXT";
    zip.Type = "Text";
    zip.DateTime = Ole(2001, 5, 17);
    // More than a signed 32-bit number can hold, so a size cut down on its way to the text would
    // show here.
    zip.Size = 3000000000u;
    zip.Compressed = 750000000u;
    zip.Ratio = 75;
    zip.Position = 1234;
    zip.CRC = 0x1A2B;
    using Row = std::array<std::string, kColumnCount>;
    // The row runs name, type, date, size, compressed size, ratio, attributes, position, CRC and a
    // mark for a comment. Fields left unset are empty texts, but the position is shown without
    // digit groups.
    EXPECT_EQ(EntryColumnTexts(zip, NameCodePage{}, false), (Row{"DOCS/Прё.TXT", "Text", "05/17/01", "3 000 000 000",
                                                                 "750 000 000", "75%", "", "1234", "00001a2b", ""}));
    EXPECT_EQ(EntryColumnTexts(zip, NameCodePage{}, true)[0], "docs/прё.txt");

    TEntry_Rec cab;
    cab.Name = "setup.inf";
    // An unknown compressed size leaves both its own column and the ratio empty, while the size,
    // not set here, shows as 0.
    cab.Compressed = kUnknownCompressed;
    cab.Attributes = "RA";
    cab.Position = 2;
    EXPECT_EQ(EntryColumnTexts(cab, NameCodePage{}, false), (Row{"setup.inf", "", "", "0", "", "", "RA", "2", "", ""}));

    TEntry_Rec arj;
    arj.Name = "GROWN.BIN";
    arj.Size = 5;
    arj.Compressed = 20;
    // 20 bytes stored for 5 are four times the size, so the ratio is 100 - 400 = -300. The blank
    // after the minus in the expected text comes from the digit grouping.
    arj.Ratio = CompressionRatio(5, 20);
    arj.Comment = "first line\r\nsecond line";
    arj.Position = 3;
    // The last column shows only a plus to say that there is a comment; its text comes from
    // CommentText.
    EXPECT_EQ(EntryColumnTexts(arj, NameCodePage{}, false),
              (Row{"GROWN.BIN", "", "", "5", "20", "- 300%", "", "3", "", "+"}));

    // A Zip64 member of 4 GiB + 5 bytes with a UTF-8 name: no code page conversion.
    TEntry_Rec big;
    big.Name = "Big/Привет.bin";
    big.Utf8 = true;
    big.Size = 4294967301u;
    big.Compressed = 4294967296u;
    // The saving is 5 bytes in over 4 GiB, which is cut to 0 percent. Sizes reduced to 32 bits
    // would give 5 and 0, and so 100 percent.
    big.Ratio = CompressionRatio(big.Size, big.Compressed);
    big.Position = 4;
    EXPECT_EQ(EntryColumnTexts(big, NameCodePage{}, false),
              (Row{"Big/Привет.bin", "", "", "4 294 967 301", "4 294 967 296", "0%", "", "4", "", ""}));
    EXPECT_EQ(EntryColumnTexts(big, NameCodePage{}, true)[0], "big/привет.bin");

    TEntry_Rec empty;
    // A compressed size known to be 0 is not the same as an unknown one: both columns show a zero
    // instead of staying empty.
    empty.Compressed = 0;
    const Row texts = EntryColumnTexts(empty, NameCodePage{}, false);
    EXPECT_EQ(texts[4], "0");
    EXPECT_EQ(texts[5], "0%");
}

// The shown name and the comment by how the archive wrote them: UTF-8 as it is, anything else
// converted from 866 as DOS archivers wrote it.
TEST(FieldTexts, NamesAndCommentsByTheirEncoding) {
    const std::string r = "\xEF\xBF\xBD";
    // In the fourth case 8F cannot start a character and E0 A8 is a three-byte one cut short, so
    // there are two replacements for three bytes. In the sixth, D0 is no letter in 866 and stays,
    // to be read as Р in 1251, while 9F is Я; a default NameCodePage does not try such bytes as
    // UTF-8.
    const struct {
        const char* what;
        std::string name;
        bool utf8;
        std::string shown, lowerCased;
    } cases[] = {
        {"UTF-8 Cyrillic", "ПРИВЕТ Мир.TXT", true, "ПРИВЕТ Мир.TXT", "привет мир.txt"},
        {"UTF-8 accented Latin", "tree/Café CRÈME.txt", true, "tree/Café CRÈME.txt", "tree/café crème.txt"},
        {"UTF-8 CJK", "日本語.TXT", true, "日本語.TXT", "日本語.txt"},
        {"marked UTF-8 but cp866 bytes", "\x8F\xE0\xA8.TXT", true, r + r + ".TXT", r + r + ".txt"},
        {"cp866 as today", "\x8F\xE0\xA8\xA2\xA5\xE2.TXT", false, "Привет.TXT", "привет.txt"},
        {"UTF-8 bytes without a mark as today", "\xD0\x9F", false, "РЯ", "ря"},
        {"ASCII either way", "README", false, "README", "readme"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEntry_Rec e;
        e.Name = c.name;
        // The comment gets the name's bytes as well, which must not change the name column.
        e.Comment = c.name;
        e.Utf8 = c.utf8;
        EXPECT_EQ(NameText(e, NameCodePage{}, false), c.shown);
        EXPECT_EQ(NameText(e, NameCodePage{}, true), c.lowerCased);
        EXPECT_EQ(EntryColumnTexts(e, NameCodePage{}, false)[0], c.shown);
        EXPECT_EQ(EntryColumnTexts(e, NameCodePage{}, true)[0], c.lowerCased);
    }
    TEntry_Rec arj;
    arj.Comment = "Строка\r\nline";
    arj.Utf8 = true;
    EXPECT_EQ(CommentText(arj, NameCodePage{}), "Строка\r\nline");
    arj.Comment = "\xD1\xF2\xF0\xEE\xEA\xE0";  // a comment of 8-bit text shows as the code page's
    arj.Utf8 = false;
    EXPECT_EQ(CommentText(arj, NameCodePage{}), "Строка");
}

// The sort key by name: equal for names that differ only in case, in any script; a name with no
// UTF-8 mark keeps the 1251 lower-casing of its stored bytes.
TEST(FieldTexts, LowerCaseNameIsTheSortKeyByName) {
    auto key = [](const std::string& name, bool utf8) {
        TEntry_Rec e;
        e.Name = name;
        e.Utf8 = utf8;
        return LowerCaseName(e, NameCodePage{});
    };
    // For plain ASCII the mark makes no difference, so marked and unmarked entries sort together.
    EXPECT_EQ(key("README", false), key("readme", false));
    EXPECT_EQ(key("README", true), key("readme", false));
    EXPECT_EQ(key("ПРИВЕТ.txt", true), key("привет.TXT", true));
    EXPECT_EQ(key("ÉCOLE", true), key("école", true));
    EXPECT_EQ(key("ПРИВЕТ", true), "привет");
    // Capital Б (U+0411) comes before small а (U+0430) in Unicode, so this order holds only
    // because both are lower-cased first.
    EXPECT_LT(key("а", true), key("Б", true)) << "alphabetical, whatever the case";
    EXPECT_LT(key("apple", true), key("Привет", true)) << "code point order: Latin before Cyrillic";
    // The stored bytes are lower-cased as if they were 1251 without being converted from 866, so
    // this key is for sorting and not for showing.
    EXPECT_EQ(key("\x8F\xE0\xF1", false), LowerCase1251("\x8F\xE0\xF1"));
    EXPECT_EQ(key("A\x80", true), "a\xEF\xBF\xBD");
}

// A name without a UTF-8 mark in the code page the user chose: shown, lower-cased, keyed for
// sorting and looked up for its type from the decoded text; a marked name is UTF-8 whatever the
// choice; Auto takes well-formed UTF-8 beyond ASCII as UTF-8 and anything else as 866.
TEST(FieldTexts, UnmarkedNamesInTheChosenCodePage) {
    const std::string dosPrivet = "\x8F\xE0\xA8\xA2\xA5\xE2.TXT";
    // Under 866, chosen or fallen back to, the sort key and the type lookup use the stored bytes,
    // while the shown name is decoded. In the other cases all four texts come from the decoded
    // name. The type lookup keeps the capitals. The first name is split in two literals because B
    // and E would otherwise be read as further digits of \x9A.
    const struct {
        const char* what;
        int32_t codePage;
        std::string name;
        bool utf8;
        std::string shown, lowerCased, sortKey, typeLookup;
    } cases[] = {
        {"437", 437,
         "Caf\x82 \x9A"
         "BER.TXT",
         false, "Café ÜBER.TXT", "café über.txt", "café über.txt", "Café ÜBER.TXT"},
        {"932", 932, "\x93\xFA\x96\x7B.TXT", false, "日本.TXT", "日本.txt", "日本.txt", "日本.TXT"},
        {"1253", 1253, "\xC1\xE8\xE7\xED\xE1", false, "Αθηνα", "αθηνα", "αθηνα", "Αθηνα"},
        {"a marked name under 437", 437, "Привет.TXT", true, "Привет.TXT", "привет.txt", "привет.txt", "Привет.TXT"},
        {"Auto: UTF-8 without a mark", kAutoCodePage, "\xD0\x9F\xD1\x80.TXT", false, "Пр.TXT", "пр.txt", "пр.txt",
         "Пр.TXT"},
        {"Auto: 866 bytes", kAutoCodePage, dosPrivet, false, "Привет.TXT", "привет.txt", LowerCase1251(dosPrivet),
         dosPrivet},
        {"866", 866, dosPrivet, false, "Привет.TXT", "привет.txt", LowerCase1251(dosPrivet), dosPrivet},
        {"a number that is no choice reads as 866", 65001, dosPrivet, false, "Привет.TXT", "привет.txt",
         LowerCase1251(dosPrivet), dosPrivet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEntry_Rec e;
        e.Name = c.name;
        e.Utf8 = c.utf8;
        const NameCodePage codePage{c.codePage};
        EXPECT_EQ(NameText(e, codePage, false), c.shown);
        EXPECT_EQ(NameText(e, codePage, true), c.lowerCased);
        EXPECT_EQ(EntryColumnTexts(e, codePage, false)[0], c.shown);
        EXPECT_EQ(LowerCaseName(e, codePage), c.sortKey);
        EXPECT_EQ(TypeLookupName(e, codePage), c.typeLookup);
    }
}

// An unmarked comment: decoded from the chosen code page; under 866 and under Auto (unless it is
// UTF-8) read as 1251 text, as always.
TEST(FieldTexts, UnmarkedCommentsInTheChosenCodePage) {
    // In 437 the byte 82 is é, so the first comment reads été. The same six bytes under Auto and
    // under 866 give the same word, since Auto finds them not to be UTF-8 and falls back to 1251.
    const struct {
        int32_t codePage;
        std::string comment, shown;
    } cases[] = {
        {437, "\x82t\x82\r\nline", "été\r\nline"},   {1252, "\x80 5", "€ 5"},
        {kAutoCodePage, "Строка", "Строка"},         {kAutoCodePage, "\xD1\xF2\xF0\xEE\xEA\xE0", "Строка"},
        {866, "\xD1\xF2\xF0\xEE\xEA\xE0", "Строка"},
    };
    for (const auto& c : cases) {
        TEntry_Rec e;
        e.Comment = c.comment;
        EXPECT_EQ(CommentText(e, NameCodePage{c.codePage}), c.shown) << c.codePage;
    }
}

TEST(WalkArithmetic, CompressionRatio) {
    // The result is the percentage saved, cut towards zero: 1000 to 250 saves 75, 5 to 7 gives
    // -40. An empty member gives 0 whatever it takes up. For size 1, 21474837 still fits with
    // -2147483600, while larger results stop at INT32_MIN. Near UINT64_MAX multiplying by 100 in
    // 64 bits would overflow, and the last cases guard against that.
    const std::tuple<uint64_t, uint64_t, int32_t> cases[] = {
        {0, 0, 0},
        {0, 7, 0},
        {1000, 250, 75},
        {5, 7, -40},
        {200, 200, 0},
        {100000000, 10000000, 90},
        {1000, 400, 60},
        {10, 13, -30},
        {5, 20, -300},
        {1, 21474837, -2147483600},
        {1, 0xFFFFFFFF, INT32_MIN},
        {0xFFFFFFFF, 0, 100},
        // From all 64 bits, without overflow.
        {4294967301, 5, 99},
        {4294967301, 4294967301, 0},
        {UINT64_MAX, 0, 100},
        {UINT64_MAX, UINT64_MAX / 2, 50},
        {1, UINT64_MAX, INT32_MIN},
        {UINT64_MAX - 1, UINT64_MAX, 0},
    };
    for (const auto& [size, compressed, ratio] : cases)
        EXPECT_EQ(CompressionRatio(size, compressed), ratio) << size << " " << compressed;
}

TEST(WalkArithmetic, PercentOf) {
    // The share is cut, not rounded, so 2 of 3 is 66. A whole of zero or less gives 0 instead of a
    // division by zero, and a part larger than the whole stops at 100. 60000000 times 100 is
    // already beyond 32 bits.
    const std::tuple<uint64_t, int32_t, int> cases[] = {
        {250, 1000, 25}, {60000000, 100000000, 60},
        {1, 3, 33},      {2, 3, 66},
        {3, 3, 100},     {5, 0, 0},
        {5, -1, 0},      {0, 0, 0},
        {7, 3, 100},
    };
    for (const auto& [part, whole, percent] : cases) EXPECT_EQ(PercentOf(part, whole), percent) << part << "/" << whole;
}

}  // namespace
}  // namespace skiffrail
