// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "formats/cab/cab_archive_format.h"
#include "readers/dos_date_time.h"
#include "readers/field_texts.h"
#include "readers/walk.h"

namespace skiffrail {

namespace {

// Field offsets of the cabinet header (CFHEADER) and of a file record (CFFILE), as the format
// names them.
namespace header {
constexpr size_t kCbCabinet = 8, kCoffFiles = 16, kCFiles = 28;
constexpr uint64_t kFixedSize = 36;  // up to iCabinet
constexpr size_t kReadSize = 38;
}  // namespace header
namespace file_record {
constexpr size_t kCbFile = 0, kDate = 10, kTime = 12, kAttribs = 14, kName = 16;
}  // namespace file_record
constexpr size_t kNameMax = 256;        // name bytes read; a name has fewer, then its zero
constexpr uint16_t kNameIsUtf8 = 0x80;  // an attribute bit of the format, not of the file

struct CabinetHeader {
    uint32_t cabinetSize = 0;
    uint32_t firstRecord = 0;
    uint16_t fileCount = 0;
};

CabinetHeader ReadCabinetHeader(Walk& walk) {
    const BlockView b = walk.ReadBlock(0, header::kReadSize);
    return {b.U32(header::kCbCabinet), b.U32(header::kCoffFiles), b.U16(header::kCFiles)};
}

struct FileRecord {
    uint32_t size = 0;
    uint32_t stamp = 0;  // DOS date in the upper 16 bits, time in the lower
    uint16_t attributes = 0;
};

FileRecord ReadFileRecord(Walk& walk, uint64_t pos) {
    const BlockView b = walk.ReadBlock(pos, 256);
    return {b.U32(file_record::kCbFile),
            static_cast<uint32_t>(b.U16(file_record::kDate)) << 16 | b.U16(file_record::kTime),
            b.U16(file_record::kAttribs)};
}

}  // namespace

void ReadCabDirectory(Walk& walk) {
    const auto [cabinetSize, firstRecord, fileCount] = ReadCabinetHeader(walk);
    walk.Begin(fileCount, cabinetSize);

    // Records must lie inside the cabinet, and inside the file when that is shorter (a cut-off
    // download): bytes past its end would read as zeros and make rows of nothing.
    uint64_t end = cabinetSize;
    const int64_t fileSize = walk.GetArchiveSize();
    if (fileSize >= 0) end = std::min<uint64_t>(end, static_cast<uint64_t>(fileSize));

    uint64_t pos = firstRecord;
    if (fileCount > 0 && pos < header::kFixedSize) {
        walk.ReportDamage(firstRecord, "first file record lies inside the cabinet header");
        walk.End();
        return;
    }
    for (int32_t i = 0; i < fileCount;) {
        const FileRecord record = ReadFileRecord(walk, pos);
        const BlockView name = walk.ReadBlock(pos + file_record::kName, kNameMax);
        if (walk.ReadFailed()) break;  // the record or the name is zeros, not this file's
        TEntry_Rec entry;
        entry.Name = name.ZText();
        // Every file has a name; a record without one is bytes past the records (zeros where
        // the file ends) or no record at all.
        if (entry.Name.empty() || entry.Name.size() == kNameMax) {
            walk.ReportDamage(
                pos, entry.Name.empty() ? "file record without a name" : "file name without its terminating zero");
            break;
        }
        const uint64_t next = pos + file_record::kName + entry.Name.size() + 1;
        if (next > end) {
            walk.ReportDamage(pos, "file record runs past the end of the cabinet");
            break;
        }
        const MemberPlace place{pos, static_cast<uint64_t>(i)};
        pos = next;
        ++i;

        entry.DateTime = DosDateTime(record.stamp);
        entry.Size = record.size;
        entry.Compressed = kUnknownCompressed;  // compressed sizes are kept per folder, not per file
        entry.Attributes = SharedAttributeLetters(record.attributes);
        entry.Utf8 = (record.attributes & kNameIsUtf8) != 0;
        walk.AppendEntry(std::move(entry), place);
        walk.PublishProgress(static_cast<int64_t>(pos), static_cast<uint64_t>(i), fileCount);
        if (walk.Stopped()) break;
    }
    // A cabinet cut short (or a header whose size is no cabinet's) is damaged even when the
    // records it holds are whole.
    if (fileSize >= 0 && cabinetSize > static_cast<uint64_t>(fileSize))
        walk.ReportDamage(static_cast<uint64_t>(fileSize), "the file ends before the cabinet size its header gives");
    walk.End();
}

}  // namespace skiffrail
