#include "access/http_address.h"

namespace skiffrail {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string NormaliseAddress(const std::string& text) {
    if (text.size() >= 4) {
        std::string head;
        for (size_t i = 0; i < 4; ++i) head += LowerAscii(text[i]);
        if (head == "www.") return "http://" + text;
    }
    return text;
}

}  // namespace skiffrail
