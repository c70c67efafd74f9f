// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/zip/zip_format.h"

#include <algorithm>
#include <utility>

#include "core/little_endian.h"
#include "core/utf8_text.h"
#include "readers/crc32.h"
#include "readers/dos_date_time.h"
#include "readers/walk.h"

namespace skiffrail::zip {

namespace {

// Interprets what ZIP headers say of a member: its extra fields, name, sizes and date. Extra
// fields follow one another as a 2-byte id, a 2-byte length and that many bytes of content, and
// the three searches here step through them by that length. SetZipName settles the name and
// whether it says a folder, an answer that FillZipEntry needs to decide whether the member gets a
// row. The byte readers check no bounds, so their callers test the length first.
const uint8_t* BytesAt(std::string_view b, size_t at) { return reinterpret_cast<const uint8_t*>(b.data()) + at; }
uint16_t U16(std::string_view b, size_t at) { return LittleEndian16(BytesAt(b, at)); }
uint32_t U32(std::string_view b, size_t at) { return LittleEndian32(BytesAt(b, at)); }
uint64_t U64(std::string_view b, size_t at) { return LittleEndian64(BytesAt(b, at)); }

// Without the cast, a signed char would never compare as 0x80 or more.
bool HasNonAscii(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
}

}  // namespace

bool IsTrailingRecord(uint32_t signature) {
    return signature == kCentralHeader || signature == kEndOfCentralDirectory ||
           signature == kZip64EndOfCentralDirectory || signature == kDigitalSignature || signature == kArchiveExtraData;
}

// Another member's local header may follow the data as well as the records that close an archive.
bool IsRecordAfterData(uint32_t signature) { return signature == kLocalHeader || IsTrailingRecord(signature); }

void ReadZip64Extra(std::string_view extra, MemberSizes& m, uint64_t& localHeader) {
    for (size_t p = 0; p + 4 <= extra.size();) {
        // A field that claims more than is left is cut at the end of extra, and the values it
        // holds whole are still used.
        const size_t fieldEnd = std::min(p + 4 + U16(extra, p + 2), extra.size());
        if (U16(extra, p) == kZip64ExtraId) {
            size_t q = p + 4;
            // Values are packed without gaps for those left out. With size and localHeader all
            // ones and compressed 500, the first 8 bytes are the size and the next 8 the offset.
            for (uint64_t* value : {&m.size, &m.compressed, &localHeader}) {
                if (*value != kAllBits) continue;
                // A field too short leaves this value and those after it unchanged.
                if (q + 8 > fieldEnd) break;
                *value = U64(extra, q);
                q += 8;
            }
            return;
        }
        p = fieldEnd;
    }
}

std::string UnicodePathName(std::string_view extra, const std::string& stored) {
    constexpr size_t kVersion = 4, kNameCrc = 5, kName = 9;  // from the field's start
    for (size_t p = 0; p + 4 <= extra.size();) {
        const size_t fieldEnd = p + 4 + U16(extra, p + 2);
        if (fieldEnd > extra.size()) break;
        // Asking for at least one byte of name also keeps the version and CRC reads inside the
        // field. A length of 10 leaves 10 - 5 = 5 bytes for the name.
        if (U16(extra, p) == kUnicodePathId && fieldEnd > p + kName && extra[p + kVersion] == 1 &&
            U32(extra, p + kNameCrc) == Crc32(stored))
            return std::string(extra.substr(p + kName, fieldEnd - p - kName));
        p = fieldEnd;
    }
    return {};
}

bool HasUnixExtraField(std::string_view extra) {
    // A length that leads past the end makes p larger than extra, which ends the loop.
    for (size_t p = 0; p + 4 <= extra.size(); p += 4 + static_cast<size_t>(U16(extra, p + 2))) {
        const uint16_t id = U16(extra, p);
        if (id == kUnixIdsExtraId || id == kUnixIds16ExtraId || id == kOldUnixExtraId || id == kPkwareUnixExtraId)
            return true;
    }
    return false;
}

bool MaybeUnixUtf8(const std::string& stored, uint16_t flags) {
    return !(flags & kUtf8Flag) && HasNonAscii(stored) && IsValidUtf8(stored);
}

bool SetZipName(TEntry_Rec& entry, std::string stored, uint16_t flags, std::string_view extra, bool unixWriter) {
    // Worked out before stored is moved from, and needed by both returns.
    const bool folder = !stored.empty() && stored.back() == '/';
    if (std::string unicode = UnicodePathName(extra, stored); !unicode.empty()) {
        entry.Name = std::move(unicode);
        entry.Utf8 = true;
        return folder || entry.Name.back() == '/' || entry.Name.back() == '\\';
    }
    entry.Utf8 = (flags & kUtf8Flag) || (unixWriter && MaybeUnixUtf8(stored, flags));
    entry.Name = std::move(stored);
    return folder;
}

bool FillZipEntry(TEntry_Rec& entry, const MemberSizes& m, uint32_t stamp, bool folderName) {
    // A name ending in "/" that does hold data still gets a row. On false, the entry is left
    // untouched.
    if (m.size == 0 && m.compressed == 0 && folderName) return false;
    entry.DateTime = DosDateTime(stamp);
    entry.Size = m.size;
    entry.Compressed = m.compressed;
    entry.Ratio = CompressionRatio(m.size, m.compressed);
    entry.CRC = m.crc;
    return true;
}

}  // namespace skiffrail::zip
