#include "readers/field_texts.h"

namespace skiffrail {

std::string GroupDigits(int64_t value) {
    const std::string digits = std::to_string(value);
    if (digits.size() <= 3) return digits;
    std::string out;
    const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, first);
    for (size_t i = first; i < digits.size(); i += 3) {
        out += ' ';
        out.append(digits, i, 3);
    }
    return out;
}

size_t LastCharPos(const std::string& text, char ch) {
    const size_t pos = text.rfind(ch);
    return pos == std::string::npos ? 0 : pos + 1;
}

}  // namespace skiffrail
