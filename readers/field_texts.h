// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/columns.h"
#include "core/entry.h"
#include "core/name_code_pages.h"
#include "core/text_pieces.h"

namespace skiffrail {

// Decimal text in groups of three digits joined by spaces, counted from the right; a minus
// sign counts as a digit ("-100" gives "- 100").
std::string GroupDigits(int64_t value);

// GroupDigits of a member's size, which may take all 64 bits.
std::string GroupSize(uint64_t value);

// '0' to '9' and 'a' to 'f' for 0 to 15.
char HexDigit(unsigned n);

// Eight lower-case hex digits, leading zeros kept; empty for 0 (formats without a CRC).
std::string CrcText(uint32_t value);

// "dos" to "win" takes the Cyrillic letters of code page 866 to their places in 1251; any other
// pair returns the text unchanged.
std::string ConvertCodePage(const std::string& from, const std::string& to, std::string_view text);

// Lower case by the case mapping of Windows-1251, the 8-bit code page of shown names.
std::string LowerCase1251(std::string_view text);

// Decodes Windows-1251 text to UTF-8 for output and the toolkit.
std::string Win1251ToUtf8(const std::string& text);

// R, H, S, V, D, A for the bits 0x01 to 0x20 that are set, in that order.
std::string AttributeLetters(uint16_t bits);
// The same letters as the text that every entry with those bits shares: no lookup in the
// program's shared texts per member.
const SharedText& SharedAttributeLetters(uint16_t bits);

// The user's short date (LC_TIME D_FMT), then a space and the long time (T_FMT) unless the time
// is exactly midnight. Empty for a date-time that is not positive: a member without a valid
// date.
std::string DateTimeText(double dateTime);

// How an entry's name (or comment) reads under a code page: UTF-8 when the entry is marked so,
// or under Auto when it is well-formed UTF-8 with a character beyond ASCII; in the code page when
// one other than 866 is chosen; else as DOS Cyrillic, the bytes of 866 taken to 1251.
enum class TextReading { Utf8, Dos866, CodePage };
TextReading ReadingOf(std::string_view text, bool utf8, NameCodePage codePage);

// The name as the list, the properties dialog and skiffrail-list show it, in UTF-8: a UTF-8
// name as it is (ill-formed bytes as U+FFFD), lower-cased by Unicode with lowerCase; a 866 name
// converted "dos" to "win" and, with lowerCase, lower-cased in 1251 before decoding; a name in
// another code page decoded from it and, with lowerCase, lower-cased by Unicode.
std::string NameText(const TEntry_Rec& entry, NameCodePage codePage, bool lowerCase);

// The entry's name lower-cased, the key by which entries sort by name: a UTF-8 name by Unicode's
// simple case mapping (LowerCaseUtf8), a 866 name's stored bytes in 1251 (LowerCase1251), a
// name in another code page as shown, by Unicode. Compared byte by byte, "README" and "readme"
// are equal, and so are "ПРИВЕТ" and "привет".
std::string LowerCaseName(const TEntry_Rec& entry, NameCodePage codePage);

// The comment in UTF-8 for the properties dialog: a UTF-8 comment as it is (ill-formed bytes as
// U+FFFD), a comment in another chosen code page decoded from it, any other as 1251 text.
std::string CommentText(const TEntry_Rec& entry, NameCodePage codePage);

// The name whose extension gives the entry's type name and icon: a name read as UTF-8 or in a
// chosen code page as shown, a 866 name as stored.
std::string TypeLookupName(const TEntry_Rec& entry, NameCodePage codePage);

// The ten column texts of an entry as the list shows them, in column order, in UTF-8; the name
// is NameText's.
std::array<std::string, kColumnCount> EntryColumnTexts(const TEntry_Rec& entry, NameCodePage codePage, bool lowerCase);

}  // namespace skiffrail
