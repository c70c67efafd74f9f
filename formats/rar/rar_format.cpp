// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/rar/rar_format.h"

#include <algorithm>

#include "core/utf16_text.h"
#include "readers/field_texts.h"
#include "readers/read_pieces.h"

namespace skiffrail::rar {

// Helpers that turn raw RAR header fields into displayable values. Attributes of either host kind
// are reduced to DOS bits, so one shared letter table serves both: a Unix mode of 0040555 becomes
// 0x11, read-only directory. Comments are read only when stored, and names are rebuilt from an OEM
// copy plus an encoded correction. The functions share no state.
const SharedText& AttributeLettersOf(uint32_t attributes, bool unixMode) {
    if (!unixMode) return SharedAttributeLetters(static_cast<uint16_t>(attributes & 0x3F));
    constexpr uint32_t kOwnerWrite = 0200, kTypeMask = 0170000, kDirectory = 0040000;
    constexpr uint16_t kReadOnly = 0x01, kDirectoryBit = 0x10;
    uint16_t bits = (attributes & kOwnerWrite) ? 0 : kReadOnly;
    if ((attributes & kTypeMask) == kDirectory) bits |= kDirectoryBit;
    return SharedAttributeLetters(bits);
}

std::string CommentData(Walk& walk, uint64_t offset, uint64_t size, bool stored) {
    if (!stored) return std::string(kPackedComment);
    // The cap bounds how much memory a header's claimed size can make the text take.
    constexpr uint64_t kMostCommentBytes = 256 << 10;
    std::string text;
    ReadPieces(walk, offset, std::min(size, kMostCommentBytes), [&text](const uint8_t* data, size_t n) {
        text.append(reinterpret_cast<const char*>(data), n);
        return true;
    });
    return text;
}

std::string DecodeUnicodeName(std::string_view oem, std::string_view encoded) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(encoded[i]); };
    std::u16string name;
    size_t pos = 0;
    if (encoded.empty()) return Utf16ToUtf8(name);
    // The first byte is the high byte shared by code 1 and by corrected runs; the flag bytes and
    // data follow it.
    const char16_t high = static_cast<char16_t>(byte(pos++) << 8);
    uint8_t flags = 0;
    int flagBits = 0;
    // Each pair of flag bits says how the next characters are coded; the name is never longer
    // than the encoding could say in 255 characters a byte.
    const size_t most = encoded.size() * 130;
    while (pos < encoded.size() && name.size() < most) {
        if (flagBits == 0) {
            flags = byte(pos++);
            flagBits = 8;
            // A flag byte with nothing after it ends the name, as each code below reads at least
            // one byte.
            if (pos >= encoded.size()) break;
        }
        // The top two bits pick the code, and the shift after the switch brings up the next pair:
        // flags 0x1B run codes 0, 1, 2, 3 in turn.
        switch (flags >> 6) {
            case 0: name += static_cast<char16_t>(byte(pos++)); break;
            case 1: name += static_cast<char16_t>(byte(pos++) | high); break;
            case 2:
                if (pos + 1 >= encoded.size()) return Utf16ToUtf8(name);
                name += static_cast<char16_t>(byte(pos) | byte(pos + 1) << 8);
                pos += 2;
                break;
            case 3: {
                // A run of characters taken from the OEM name, perhaps shifted by a correction.
                uint8_t length = byte(pos++);
                const bool corrected = length & 0x80;
                uint8_t correction = 0;
                if (corrected) {
                    if (pos >= encoded.size()) return Utf16ToUtf8(name);
                    correction = byte(pos++);
                }
                // The low seven bits hold the length less two, so 0x83 copies five characters with
                // a correction. Copying starts at the name's current length, which keeps both
                // names aligned, and stops at the end of the OEM name.
                for (int n = (length & 0x7F) + 2; n > 0 && name.size() < oem.size(); --n) {
                    const auto c = static_cast<uint8_t>(oem[name.size()]);
                    // The sum wraps within one byte before the high byte is added, so a carry
                    // never reaches it.
                    name += corrected ? static_cast<char16_t>(static_cast<uint8_t>(c + correction) | high)
                                      : static_cast<char16_t>(c);
                }
                break;
            }
        }
        flags = static_cast<uint8_t>(flags << 2);
        flagBits -= 2;
    }
    return Utf16ToUtf8(name);
}

}  // namespace skiffrail::rar
