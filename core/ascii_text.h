// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace skiffrail {

// Lower-cases A to Z only, whatever the locale: the folding of addresses, header and key names
// and extensions.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string text) {
    for (char& c : text) c = AsciiLower(c);
    return text;
}

// Without the spaces and tabs at either end: an HTTP header's value, an entry of a list.
inline std::string TrimmedBlanks(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    return text.substr(first, last - first);
}

}  // namespace skiffrail
