// SPDX-License-Identifier: GPL-3.0-or-later
#include "readers/field_texts.h"

#include <langinfo.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <ctime>

#include "core/ascii_text.h"
#include "core/utf8_text.h"
#include "readers/code_page_text.h"
#include "readers/dos_date_time.h"

namespace skiffrail {

namespace {

// Makes the texts shown for an entry, which EntryColumnTexts gathers in column order. Names and
// comments first pass through ReadingOf, whose answer (UTF-8, 866 or another code page) picks the
// way they are decoded; the 866 way works on single bytes with the Windows-1251 tables here. Dates
// follow the process's LC_TIME locale, and DateTimeText keeps its last result per thread.
std::string GroupedText(const std::string& digits) {
    if (digits.size() <= 3) return digits;
    std::string out;
    // The first group takes what is left over: seven digits give 7 % 3 = 1, so "1234567" becomes
    // "1 234 567". A length divisible by three starts with a full group, not an empty one.
    const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, first);
    for (size_t i = first; i < digits.size(); i += 3) {
        out += ' ';
        out.append(digits, i, 3);
    }
    return out;
}

}  // namespace

std::string GroupDigits(int64_t value) { return GroupedText(std::to_string(value)); }

std::string GroupSize(uint64_t value) { return GroupedText(std::to_string(value)); }

// The mask keeps the index inside the sixteen digits whatever n is.
char HexDigit(unsigned n) { return "0123456789abcdef"[n & 15]; }

std::string CrcText(uint32_t value) {
    if (value == 0) return {};
    std::string text(8, '0');
    // Fills from the last digit back, four bits a step, so 0xAB leaves the leading zeros standing:
    // "000000ab".
    for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = HexDigit(value & 15);
    return text;
}

std::string ConvertCodePage(const std::string& from, const std::string& to, std::string_view text) {
    std::string out(text);
    if (from != "dos" || to != "win") return out;
    for (char& c : out) {
        const auto b = static_cast<uint8_t>(c);
        // The letters of 866 lie in two runs, split by box-drawing characters at 0xB0 to 0xDF,
        // hence two offsets: 0x80 goes to 0xC0 and 0xE0 to 0xF0. The letter Ё has its own places
        // (0xF0 and 0xF1). Bytes outside these ranges stay as they are.
        if (b >= 0x80 && b <= 0xAF)
            c = static_cast<char>(b + 0x40);
        else if (b >= 0xE0 && b <= 0xEF)
            c = static_cast<char>(b + 0x10);
        else if (b == 0xF0)
            c = static_cast<char>(0xA8);
        else if (b == 0xF1)
            c = static_cast<char>(0xB8);
    }
    return out;
}

namespace {

// Unicode of the bytes 0x80 to 0xFF of Windows-1251; 0x98 has no character there.
constexpr char16_t kWin1251High[128] = {
    0x0402,
    0x0403,
    0x201A,
    0x0453,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x20AC,
    0x2030,
    0x0409,
    0x2039,
    0x040A,
    0x040C,
    0x040B,
    0x040F,
    0x0452,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0xFFFD,
    0x2122,
    0x0459,
    0x203A,
    0x045A,
    0x045C,
    0x045B,
    0x045F,
    0x00A0,
    0x040E,
    0x045E,
    0x0408,
    0x00A4,
    0x0490,
    0x00A6,
    0x00A7,
    0x0401,
    0x00A9,
    0x0404,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x0407,
    0x00B0,
    0x00B1,
    0x0406,
    0x0456,
    0x0491,
    0x00B5,
    0x00B6,
    0x00B7,
    0x0451,
    0x2116,
    0x0454,
    0x00BB,
    0x0458,
    0x0405,
    0x0455,
    0x0457,
    // 0xC0 to 0xFF: А to я in alphabetical order.
    0x0410,
    0x0411,
    0x0412,
    0x0413,
    0x0414,
    0x0415,
    0x0416,
    0x0417,
    0x0418,
    0x0419,
    0x041A,
    0x041B,
    0x041C,
    0x041D,
    0x041E,
    0x041F,
    0x0420,
    0x0421,
    0x0422,
    0x0423,
    0x0424,
    0x0425,
    0x0426,
    0x0427,
    0x0428,
    0x0429,
    0x042A,
    0x042B,
    0x042C,
    0x042D,
    0x042E,
    0x042F,
    0x0430,
    0x0431,
    0x0432,
    0x0433,
    0x0434,
    0x0435,
    0x0436,
    0x0437,
    0x0438,
    0x0439,
    0x043A,
    0x043B,
    0x043C,
    0x043D,
    0x043E,
    0x043F,
    0x0440,
    0x0441,
    0x0442,
    0x0443,
    0x0444,
    0x0445,
    0x0446,
    0x0447,
    0x0448,
    0x0449,
    0x044A,
    0x044B,
    0x044C,
    0x044D,
    0x044E,
    0x044F,
};

// A to Z and А to Я lie 0x20 below their small letters. The other Cyrillic capitals of 1251 are
// scattered, so they are paired one by one; a byte that is no capital comes back unchanged.
uint8_t Lower1251(uint8_t b) {
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF)) return static_cast<uint8_t>(b + 0x20);
    switch (b) {
        case 0x80: return 0x90;  // Ђ
        case 0x81: return 0x83;  // Ѓ
        case 0x8A: return 0x9A;  // Љ
        case 0x8C: return 0x9C;  // Њ
        case 0x8D: return 0x9D;  // Ќ
        case 0x8E: return 0x9E;  // Ћ
        case 0x8F: return 0x9F;  // Џ
        case 0xA1: return 0xA2;  // Ў
        case 0xA3: return 0xBC;  // Ј
        case 0xA5: return 0xB4;  // Ґ
        case 0xA8: return 0xB8;  // Ё
        case 0xAA: return 0xBA;  // Є
        case 0xAF: return 0xBF;  // Ї
        case 0xB2: return 0xB3;  // І
        case 0xBD: return 0xBE;  // Ѕ
        default: return b;
    }
}

// Days since 1970-01-01 to a calendar date (Howard Hinnant's civil_from_days).
void CivilFromDays(int64_t z, int& year, unsigned& month, unsigned& day) {
    // Shifts day 0 to 0000-03-01, so that years start in March and each era of 400 years has
    // 146097 days. A negative z is lowered first, because division rounds toward zero and the era
    // must round down.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days so that 365 divides evenly into years. For 1970-01-01, doe is
    // 135080: (135080 - 92 + 3 - 0) / 365 = 369, and doy is then 306.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. (153 * mp + 2) / 5 gives the days before month mp (0, 31, 61,
    // 92, ...); doy 306 gives mp 10 and day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February end the March-based year, so they belong to the next calendar year: 369
    // + 4 * 400 + 1 = 1970.
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

std::string FormatTime(const char* format, const std::tm& tm) {
    char buf[256];
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    // strftime returns 0 when the text does not fit and leaves the buffer undefined; taking the
    // length from n makes that an empty string.
    return std::string(buf, n);
}

}  // namespace

std::string LowerCase1251(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(Lower1251(static_cast<uint8_t>(c)));
    return out;
}

std::string Win1251ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            out += c;
            continue;
        }
        const char16_t u = kWin1251High[b - 0x80];
        // Below 0x800 a character takes two bytes, otherwise three: 0x0410 (А) becomes D0 90, and
        // 0x2116 (№) becomes E2 84 96. The last byte is common to both forms.
        if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

std::string AttributeLetters(uint16_t bits) {
    static constexpr char kLetters[] = "RHSVDA";  // ReadOnly, Hidden, System, Volume, Directory, Archive
    std::string out;
    // Bit i stands for letter i, so 0x21 gives "RA"; bits above 0x20 add nothing.
    for (int i = 0; i < 6; ++i)
        if (bits & (1u << i)) out += kLetters[i];
    return out;
}

const SharedText& SharedAttributeLetters(uint16_t bits) {
    // Built once, on the first call, by an initialization that C++ makes safe between threads. The
    // texts are static, so the returned reference outlives the call.
    static const std::array<SharedText, 64> texts = [] {
        std::array<SharedText, 64> all;
        for (uint16_t b = 0; b < all.size(); ++b) all[b] = AttributeLetters(b);
        return all;
    }();
    // Only the low six bits have letters, so the mask loses nothing and keeps the index inside the
    // table.
    return texts[bits & 63];
}

// The first test is written as a negation so that a NaN, too, gives an empty text.
std::string DateTimeText(double dateTime) {
    // Beyond about 2.9 million years the days no longer fit the calendar arithmetic.
    if (!(dateTime > 0) || dateTime > 1e9) return {};
    // Members of one archive often share a stamp, and formatting is the costly part of a row:
    // the last text is kept per thread with the formats it was made with.
    struct Last {
        double dateTime = 0;
        std::string locale, text;
    };
    thread_local Last last;
    // The locale's name is part of the cache key, since both formats come from it: after a change
    // of LC_TIME the same date must be formatted anew. Last copies the name because a later
    // setlocale call may overwrite the string.
    const char* locale = std::setlocale(LC_TIME, nullptr);
    if (!locale) locale = "";
    // The initial 0 in Last cannot match, as only positive values get this far.
    if (last.dateTime == dateTime && last.locale == locale) return last.text;
    const char* dateFormat = nl_langinfo(D_FMT);
    const char* timeFormat = nl_langinfo(T_FMT);
    auto days = static_cast<int64_t>(std::floor(dateTime));
    // A fraction of a day is seldom exact in binary, so the seconds are rounded; cutting them off
    // could show a time one second early.
    auto seconds = static_cast<int64_t>(std::llround((dateTime - static_cast<double>(days)) * 86400.0));
    // Rounding can reach a full day: a fraction of 0.999999 is 86399.91 seconds, which becomes
    // 86400 and so midnight of the next day.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const int64_t unixDays = days - OleDays(1970, 1, 1);
    int year;
    unsigned month, day;
    CivilFromDays(unixDays, year, month, day);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = static_cast<int>(month) - 1;
    tm.tm_mday = static_cast<int>(day);
    tm.tm_hour = static_cast<int>(seconds / 3600);
    tm.tm_min = static_cast<int>(seconds / 60 % 60);
    tm.tm_sec = static_cast<int>(seconds % 60);
    // The remainder is negative for days before 1970, and adding 11 (4 for Thursday plus 7) keeps
    // the sum positive: day -1 gives 10 % 7 = 3, a Wednesday.
    tm.tm_wday = static_cast<int>(((unixDays % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    tm.tm_yday = static_cast<int>(days - OleDays(year, 1, 1));
    tm.tm_isdst = -1;
    std::string text = FormatTime(dateFormat, tm);
    if (seconds != 0) text += ' ' + FormatTime(timeFormat, tm);
    last = {dateTime, locale, text};
    return text;
}

TextReading ReadingOf(std::string_view text, bool utf8, NameCodePage codePage) {
    if (utf8) return TextReading::Utf8;
    switch (NameCodePageOf(codePage.Number).Number) {
        case kDosCyrillicCodePage: return TextReading::Dos866;
        case kAutoCodePage: {
            // Text in plain ASCII goes to Dos866, whose conversion leaves those bytes alone. An
            // 866 name starting with П (0x8F) is not valid UTF-8, as that byte cannot begin a
            // character, so it is read as Dos866 too.
            const bool beyondAscii =
                std::any_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
            return beyondAscii && IsValidUtf8(text) ? TextReading::Utf8 : TextReading::Dos866;
        }
        default: return TextReading::CodePage;
    }
}

std::string NameText(const TEntry_Rec& entry, NameCodePage codePage, bool lowerCase) {
    switch (ReadingOf(entry.Name, entry.Utf8, codePage)) {
        case TextReading::Utf8: return lowerCase ? LowerCaseUtf8(entry.Name) : ValidUtf8(entry.Name);
        case TextReading::CodePage: {
            std::string shown = CodePageToUtf8(entry.Name, codePage.Number);
            return lowerCase ? LowerCaseUtf8(shown) : shown;
        }
        case TextReading::Dos866: break;
    }
    // The conversion must come before the lower-casing, because Lower1251 knows letters by their
    // 1251 places. А stored as 0x80 becomes 0xC0, then 0xE0, and is decoded as U+0430.
    std::string name = ConvertCodePage("dos", "win", entry.Name);
    if (lowerCase) name = LowerCase1251(name);
    return Win1251ToUtf8(name);
}

std::string LowerCaseName(const TEntry_Rec& entry, NameCodePage codePage) {
    switch (ReadingOf(entry.Name, entry.Utf8, codePage)) {
        case TextReading::Utf8: return LowerCaseUtf8(entry.Name);
        case TextReading::CodePage: return LowerCaseUtf8(CodePageToUtf8(entry.Name, codePage.Number));
        case TextReading::Dos866: break;
    }
    return LowerCase1251(entry.Name);
}

std::string CommentText(const TEntry_Rec& entry, NameCodePage codePage) {
    switch (ReadingOf(entry.Comment.str(), entry.Utf8, codePage)) {
        case TextReading::Utf8: return ValidUtf8(entry.Comment.str());
        case TextReading::CodePage: return CodePageToUtf8(entry.Comment.str(), codePage.Number);
        case TextReading::Dos866: break;
    }
    // Unlike NameText, this takes no "dos" to "win" step: the stored bytes are decoded as 1251
    // directly.
    return Win1251ToUtf8(entry.Comment);
}

std::string TypeLookupName(const TEntry_Rec& entry, NameCodePage codePage) {
    switch (ReadingOf(entry.Name, entry.Utf8, codePage)) {
        case TextReading::Utf8: return ValidUtf8(entry.Name);
        case TextReading::CodePage: return CodePageToUtf8(entry.Name, codePage.Number);
        case TextReading::Dos866: break;
    }
    // These are the raw bytes, not UTF-8, so letters beyond ASCII in an extension keep their 866
    // codes.
    return entry.Name.str();
}

std::array<std::string, kColumnCount> EntryColumnTexts(const TEntry_Rec& entry, NameCodePage codePage, bool lowerCase) {
    // Without a compressed size the ratio has no meaning either, so both columns stay empty rather
    // than show the marker value as a number. Members of a cabinet are listed this way.
    const bool unknownCompressed = entry.Compressed == kUnknownCompressed;
    return {
        NameText(entry, codePage, lowerCase),
        entry.Type,
        DateTimeText(entry.DateTime),
        GroupSize(entry.Size),
        unknownCompressed ? std::string() : GroupSize(entry.Compressed),
        unknownCompressed ? std::string() : GroupDigits(entry.Ratio) + "%",
        entry.Attributes,
        std::to_string(entry.Position),
        CrcText(entry.CRC),
        entry.Comment.empty() ? std::string() : "+",
    };
}

}  // namespace skiffrail
