// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace skiffrail {

// The stored value of "Auto": a name that is well-formed UTF-8 with characters beyond ASCII reads
// as UTF-8, any other as in 866.
inline constexpr int32_t kAutoCodePage = 0;
// DOS Cyrillic, the code page of unmarked names unless the user says otherwise.
inline constexpr int32_t kDosCyrillicCodePage = 866;

// The code page that names (and ARJ and ZIP comments) without a UTF-8 mark are read in, as the
// roots hand it down to the texts of an entry's fields, the type names and the sort keys. The
// entry keeps its bytes: the choice is made each time a text is made.
struct NameCodePage {
    int32_t Number = kDosCyrillicCodePage;  // one of NameCodePageChoices, kAutoCodePage included
    bool operator==(const NameCodePage&) const = default;
};

// One choice of the setting, as the Options > Names menu and skiffrail-list --names show it.
struct NameCodePageChoice {
    int32_t Number;
    const char* Caption;  // the menu item's text
    const char* Word;     // the --names argument: the number, or "auto"
};

// Every choice in menu order, 866 first and Auto last.
std::span<const NameCodePageChoice> NameCodePageChoices();

// The code page that a stored setting names: 866 for a value that is no choice.
NameCodePage NameCodePageOf(int32_t stored);

// The choice that a --names argument names (a number, or "auto" in any case); nullptr for none.
const NameCodePageChoice* NameCodePageOfWord(std::string_view word);

}  // namespace skiffrail
