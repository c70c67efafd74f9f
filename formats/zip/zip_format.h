// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/entry.h"

namespace skiffrail::zip {

// Record signatures, flags and extra field ids of the ZIP format.
constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndOfCentralDirectory = 0x06054B50;
constexpr uint32_t kZip64EndOfCentralDirectory = 0x06064B50;
constexpr uint32_t kZip64Locator = 0x07064B50;
constexpr uint32_t kDigitalSignature = 0x05054B50;
constexpr uint32_t kArchiveExtraData = 0x08064B50;
constexpr uint32_t kDataDescriptor = 0x08074B50;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint16_t kStreamedFlag = 0x0008;
constexpr uint16_t kUtf8Flag = 0x0800;  // the name (and comment) are UTF-8
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUnicodePathId = 0x7075;
// Extra fields that only Unix archivers write: UID/GID of any size ("ux"), the older 16-bit one
// ("Ux"), the old Unix field with times and IDs ("UX", as macOS writes it) and PKWARE's Unix
// field.
constexpr uint16_t kUnixIdsExtraId = 0x7875;
constexpr uint16_t kUnixIds16ExtraId = 0x7855;
constexpr uint16_t kOldUnixExtraId = 0x5855;
constexpr uint16_t kPkwareUnixExtraId = 0x000D;
constexpr uint8_t kUnixHost = 3;  // the host byte of "version made by"

// Field offsets from the start of each record, as the format names them.
namespace local {
constexpr size_t kFlags = 6, kMethod = 8, kTime = 10, kDate = 12, kCrc = 14, kCompressed = 18, kSize = 22,
                 kNameLength = 26, kExtraLength = 28, kFixedSize = 30;
}  // namespace local
namespace central {
constexpr size_t kVersionMadeBy = 4, kFlags = 8, kTime = 12, kDate = 14, kCrc = 16, kCompressed = 20, kSize = 24,
                 kNameLength = 28, kExtraLength = 30, kCommentLength = 32, kLocalHeaderOffset = 42, kFixedSize = 46;
}  // namespace central
namespace end_record {
constexpr size_t kTotalEntries = 10, kDirectorySize = 12, kDirectoryOffset = 16, kCommentLength = 20, kFixedSize = 22;
}  // namespace end_record
namespace zip64_locator {
constexpr size_t kEndRecordOffset = 8, kFixedSize = 20;
}  // namespace zip64_locator
namespace zip64_end {
constexpr size_t kTotalEntries = 32, kDirectorySize = 40, kDirectoryOffset = 48, kFixedSize = 56;
}  // namespace zip64_end

// The records that may follow the last member's data.
bool IsTrailingRecord(uint32_t signature);
bool IsRecordAfterData(uint32_t signature);

struct MemberSizes {
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t size = 0;
    bool madeOnUnix = false;  // known only from the central directory
};

// The Zip64 extended information field among extra holds the 64-bit values of the fields that
// are all ones, in this order: size, compressed size, local header offset.
void ReadZip64Extra(std::string_view extra, MemberSizes& m, uint64_t& localHeader);

// The name of a Unicode Path extra field (version 1) among extra, when the CRC it keeps of the
// stored name matches: the stored name was then written from it (a stand-in for what the
// header's code page could not hold). Empty when there is none.
std::string UnicodePathName(std::string_view extra, const std::string& stored);

// Whether extra holds a field that only Unix archivers write.
bool HasUnixExtraField(std::string_view extra);

// Whether an unmarked stored name's character set depends on who wrote it: it is not ASCII and
// reads as well-formed UTF-8, which a Unix archiver's name (the system's bytes) would.
bool MaybeUnixUtf8(const std::string& stored, uint16_t flags);

// Sets the entry's Name and Utf8: the Unicode Path name when extra holds one for stored; else
// stored, UTF-8 when the flag says so, or when MaybeUnixUtf8 and unixWriter. Returns whether the
// names say a folder: the stored one ends in "/", or the Unicode one in "/" or "\".
bool SetZipName(TEntry_Rec& entry, std::string stored, uint16_t flags, std::string_view extra, bool unixWriter);

// Fills the entry's date, sizes, ratio and CRC from a member's sizes and DOS stamp (date in the
// upper 16 bits). False for a folder (named so, and holding nothing), which has no row.
bool FillZipEntry(TEntry_Rec& entry, const MemberSizes& m, uint32_t stamp, bool folderName);

}  // namespace skiffrail::zip
