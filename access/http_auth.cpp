// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/http_auth.h"

#include <cstdint>

#include "core/ascii_text.h"

namespace skiffrail {

// Turns a login and password into the request line for Basic authentication, and reads from a
// server's challenge the realm to show when asking for them. AuthorizationLine joins the two with
// a colon and passes them through Base64, which maps three bytes to four digits. RealmOf works on
// its own, walking the challenge once and keeping track of quotes.
std::string Base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One or two bytes are left over; zero bits fill the last digit and "=" pads to four: "M"
    // gives "TQ==", "Ma" gives "TWE=".
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string AuthorizationLine(const std::string& login, const std::string& password) {
    if (login.empty()) return {};
    return "Authorization: Basic " + Base64(login + ":" + password);
}

std::string RealmOf(const std::string& challenge) {
    // Used only to find the name; the value is taken from challenge at the same index, so its case
    // is kept.
    const std::string folded = AsciiLower(challenge);
    const auto is_space = [](char c) { return c == ' ' || c == '\t'; };
    bool quoted = false;
    for (size_t i = 0; i < challenge.size(); ++i) {
        // Text inside another parameter's quotes is passed over, so `title="a realm=b",
        // realm="Staff"` gives "Staff". A backslash skips the next character, so an escaped quote
        // does not end the value.
        if (quoted) {
            if (challenge[i] == '\\')
                ++i;
            else if (challenge[i] == '"')
                quoted = false;
            continue;
        }
        if (challenge[i] == '"') {
            quoted = true;
            continue;
        }
        // "realm" as a parameter's whole name, outside any quoted value.
        if (folded.compare(i, 5, "realm") != 0 || (i > 0 && !is_space(challenge[i - 1]) && challenge[i - 1] != ','))
            continue;
        size_t at = i + 5;
        while (at < challenge.size() && is_space(challenge[at])) ++at;
        // A longer name such as "realms" fails here and the search goes on.
        if (at == challenge.size() || challenge[at] != '=') continue;
        ++at;
        while (at < challenge.size() && is_space(challenge[at])) ++at;
        std::string realm;
        if (at < challenge.size() && challenge[at] == '"') {
            for (++at; at < challenge.size() && challenge[at] != '"'; ++at) {
                if (challenge[at] == '\\' && at + 1 < challenge.size()) ++at;
                realm += challenge[at];
            }
        } else {
            for (; at < challenge.size() && challenge[at] != ',' && !is_space(challenge[at]); ++at)
                realm += challenge[at];
        }
        // The server's words go into a dialog: no control characters, and no more than a line's worth.
        std::erase_if(realm, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
        if (realm.size() > kLongestRealm) {
            // Steps back over UTF-8 continuation bytes so that no character is split: if a
            // three-byte one starts at byte 199, the cut moves from 200 to 199.
            size_t cut = kLongestRealm;
            while (cut > 0 && (static_cast<unsigned char>(realm[cut]) & 0xC0) == 0x80) --cut;
            realm.resize(cut);
        }
        // The first realm decides, even when its value is empty.
        return realm;
    }
    return {};
}

}  // namespace skiffrail
