// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/address_history.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "access/http_address.h"
#include "core/ascii_text.h"
#include "platform/read_file.h"
#include "platform/registry.h"
#include "platform/replace_file.h"
#include "platform/settings_lock.h"
#include "readers/field_texts.h"

namespace skiffrail {

namespace {

// Lower-cased (A to Z) and trimmed of bytes up to the space at both ends.
std::string Folded(const std::string& text) {
    // Compared as unsigned, so bytes of UTF-8 letters, negative as a plain char, are not trimmed
    // as control characters.
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return AsciiLower(text.substr(begin, end - begin));
}

bool BeginsWithAny(const std::string& text, std::initializer_list<const char*> prefixes) {
    const std::string folded = Folded(text);
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return folded.rfind(p, 0) == 0; });
}

// The byte of each character of Windows-1251's upper half.
const QHash<char32_t, char>& Win1251Bytes() {
    // Built by the first call and kept for the rest of the run.
    static const QHash<char32_t, char> bytes = [] {
        QHash<char32_t, char> map;
        for (int b = 0x80; b <= 0xFF; ++b) {
            const QString decoded = QString::fromStdString(Win1251ToUtf8(std::string(1, static_cast<char>(b))));
            const auto points = decoded.toUcs4();
            // A byte that decodes to U+FFFD gets no entry, so a replacement character in an
            // address is percent-encoded instead of being written as that byte.
            if (points.size() == 1 && points[0] != 0xFFFD) map.insert(points[0], static_cast<char>(b));
        }
        return map;
    }();
    return bytes;
}

// Goes by code points, not UTF-16 units, so a character beyond U+FFFF is encoded as one. ASCII
// passes unchanged, "%" included, so escapes already in the address stay as they are.
std::string ToWin1251(const std::string& utf8) {
    std::string out;
    for (char32_t c : QString::fromStdString(utf8).toUcs4()) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        auto found = Win1251Bytes().constFind(c);
        if (found != Win1251Bytes().constEnd()) {
            out += *found;
            continue;
        }
        // U+00E9, which Windows-1251 lacks, has the UTF-8 bytes C3 A9 and becomes "%C3%A9".
        // LoadHistory does not decode it back; HistoryKey is what makes both forms equal.
        for (unsigned char b : QString::fromUcs4(&c, 1).toStdString()) {
            out += '%';
            out += static_cast<char>(std::toupper(HexDigit(b >> 4)));
            out += static_cast<char>(std::toupper(HexDigit(b & 15)));
        }
    }
    return out;
}

}  // namespace

std::string HistoryPath() { return RegistryDir() + "/History.txt"; }

std::vector<std::string> LoadHistory() {
    const std::string path = HistoryPath();
    std::vector<std::string> items;
    const std::optional<std::string> read = ReadWholeFile(path);
    if (!read) return items;
    const std::string& text = *read;

    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Taken before end steps back over the CR, so the next line starts after the LF. For
        // "a\r\nb", end is 2 and next is 3, then end becomes 1 and the item is "a". A line break
        // at the end of the file adds no empty item.
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        else if (end > start && text[end - 1] == '\r')
            --end;
        items.push_back(Win1251ToUtf8(text.substr(start, end - start)));
        start = next;
    }
    return items;
}

void SaveHistory(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += ToWin1251(item) + "\r\n";
    ReplaceFile(HistoryPath(), text);
}

void AddListingsToHistory(const std::vector<std::string>& listed) {
    // Held until the function returns, or throws, so no other holder of the lock can write between
    // the load and the save and have its items lost.
    const SettingsLock lock(RegistryDir());
    std::vector<std::string> items = LoadHistory();
    // Oldest first, so the address listed last ends on top: a then b over a file holding c gives
    // b, a, c.
    for (const std::string& address : listed) items = WithAddressFirst(std::move(items), address);
    SaveHistory(items);
}

void DeleteHistory() {
    const SettingsLock lock(RegistryDir());
    const std::string path = HistoryPath();
    // Either error means that no such file is there, which is what the caller wants.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        throw std::runtime_error(path + ": cannot be deleted: " + std::strerror(errno));
}

bool IsHistoryAddress(const std::string& text) { return BeginsWithAny(text, {"http://", "ftp://", "https://"}); }

// The web addresses that can be listed; an ftp:// address could only fail.
bool IsClipboardAddress(const std::string& text) { return BeginsWithAny(text, {"http://", "https://"}); }

std::string HistoryKey(const std::string& address) {
    std::string key = RequestUrl(address);
    // i + 2 is compared rather than size() - 2, which would wrap round for a key shorter than two
    // bytes. The escapes are capitalized, not decoded: "%d0%2f" becomes "%D0%2F", and "%2F" stays
    // different from "/".
    for (size_t i = 0; i + 2 < key.size(); ++i) {
        if (key[i] != '%' || !std::isxdigit(static_cast<unsigned char>(key[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(key[i + 2])))
            continue;
        key[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[i + 1])));
        key[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[i + 2])));
        // With the loop's own step this goes past the whole escape, so its digits are not looked
        // at again.
        i += 2;
    }
    return key;
}

std::vector<std::string> WithAddressFirst(std::vector<std::string> items, const std::string& address) {
    if (!IsHistoryAddress(address)) return items;
    const std::string key = HistoryKey(address);
    auto last =
        std::find_if(items.rbegin(), items.rend(), [&key](const std::string& item) { return HistoryKey(item) == key; });
    // base() of a reverse iterator points one element further on, hence the step first: in a, b, c
    // with the match at b, last.base() is c and std::next(last).base() is b.
    if (last != items.rend()) items.erase(std::next(last).base());
    items.insert(items.begin(), address);
    return items;
}

}  // namespace skiffrail
