// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_pieces.h"

#include <utility>

namespace skiffrail {

// With a comma, "a,,b," gives "a", "" and "b"; an empty text gives no pieces.
std::vector<std::string> SplitText(char separator, const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == separator) {
            pieces.push_back(std::move(piece));
            // A moved-from string has no specified content, so it is emptied before reuse.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

size_t LastCharPos(const std::string& text, char ch) {
    const size_t pos = text.rfind(ch);
    // For "a.b" and a dot, rfind gives 1 and the result is 2.
    return pos == std::string::npos ? 0 : pos + 1;
}

}  // namespace skiffrail
