// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/http_address.h"

#include <charconv>

#include "core/ascii_text.h"
#include "core/listing_state.h"

namespace skiffrail {

namespace {

// Takes web addresses apart as plain text, without a URL parser. FindAuthority locates the part
// between "//" and the next "/", and StripCredentials cuts the user part out of it. RequestUrl and
// HostPortOf strip a copy first, so their caller's address stays whole, while SplitCredentials
// changes the listed file itself. ServerOf builds on HostPortOf to give a text that can be
// compared.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Start and length of the authority: after the first "//", up to the next "/".
bool FindAuthority(const std::string& address, size_t& start, size_t& length) {
    const size_t slashes = address.find("//");
    if (slashes == std::string::npos) return false;
    start = slashes + 2;
    const size_t end = address.find('/', start);
    length = (end == std::string::npos ? address.size() : end) - start;
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// "%XX" becomes its byte; a "%" without two hex digits stays as it stands.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The output is not scanned again, so decoding happens once: "%2541" becomes "%41", not
        // "A". The size test keeps a "%" near the end, as in "a%4", from reading past the text.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string EncodeUnsafeBytes(const std::string& text, size_t from) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = text.substr(0, from);
    for (size_t i = from; i < text.size(); ++i) {
        // Unsigned, since a negative char would pass for a control character and give a negative
        // index into kHex. The UTF-8 bytes C3 A9 come out as "%C3%A9".
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7f) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string NormaliseAddress(const std::string& text) {
    // A text shorter than four characters simply compares unequal.
    return AsciiLower(text.substr(0, 4)) == "www." ? "http://" + text : text;
}

bool IsWebAddress(const std::string& address) {
    return StartsWith(address, "http://") || StartsWith(address, "https://");
}

bool StripCredentials(std::string& address, std::string* login, std::string* password) {
    size_t start, length;
    if (!FindAuthority(address, start, length)) return false;
    // The host never holds an "@", so the last one ends the credentials: a password may hold
    // "@" as it stands or as "%40".
    if (length == 0) return false;
    const size_t at = address.rfind('@', start + length - 1);
    // The backward search can run past the authority's start and find an "@" before the "//"; that
    // one is no credentials mark.
    if (at == std::string::npos || at < start) return false;
    const std::string credentials = address.substr(start, at - start);
    const size_t colon = credentials.find(':');
    // The split comes before the decoding, so a "%3A" in the name is not taken for the separator.
    // Without a colon the whole part is the name.
    if (login) *login = PercentDecode(credentials.substr(0, colon));
    if (password) *password = colon == std::string::npos ? std::string() : PercentDecode(credentials.substr(colon + 1));
    address.erase(start, at + 1 - start);
    return true;
}

std::string RequestUrl(const std::string& address) {
    std::string url = address;
    StripCredentials(url, nullptr, nullptr);
    size_t start, length;
    // Located afresh, because stripping has moved the host to the left.
    if (!FindAuthority(url, start, length)) return url;
    return EncodeUnsafeBytes(url, start + length);
}

// A user name written without a password also empties file.Password; an address without
// credentials leaves both fields alone.
void SplitCredentials(TFileInfo& file) { StripCredentials(file.Address, &file.Login, &file.Password); }

HostPort HostPortOf(const std::string& address) {
    std::string plain = address;
    StripCredentials(plain, nullptr, nullptr);
    size_t start, length;
    HostPort hp;
    if (!FindAuthority(plain, start, length)) return hp;
    std::string authority = plain.substr(start, length);
    // A bracketed IPv6 literal holds colons of its own.
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    // Only a colon after the bracket starts a port: "[::1]:8080" gives host "[::1]" and port 8080,
    // while "[::1]" has no port.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        int port = -1;
        const char* first = authority.data() + colon + 1;
        const char* last = authority.data() + authority.size();
        const auto [ptr, ec] = std::from_chars(first, last, port);
        // The number must fill the rest of the authority. "host:" and "host:80x" keep port -1, yet
        // the colon and what follows are still cut from the host.
        if (ec == std::errc() && ptr == last && first != last) hp.port = port;
        authority.erase(colon);
    }
    hp.host = authority;
    return hp;
}

std::string ServerOf(const std::string& address) {
    std::string scheme;
    int default_port;
    if (StartsWith(address, "http://")) {
        scheme = "http://";
        default_port = 80;
    } else if (StartsWith(address, "https://")) {
        scheme = "https://";
        default_port = 443;
    } else {
        return {};
    }
    HostPort hp = HostPortOf(address);
    return scheme + AsciiLower(hp.host) + ":" + std::to_string(hp.port < 0 ? default_port : hp.port);
}

bool IsHttpsAddress(const std::string& address) { return AsciiLower(address.substr(0, 8)) == "https://"; }

}  // namespace skiffrail
