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

}  // namespace skiffrail
