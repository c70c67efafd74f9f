#include <algorithm>

#include "access/block_reader.h"
#include "core/listing_state.h"
#include "readers/directory_readers.h"
#include "readers/dos_date_time.h"
#include "readers/field_texts.h"
#include "readers/walk.h"

namespace skiffrail {

namespace {

constexpr uint64_t kHeaderSize = 36;     // the fixed cabinet header, up to iCabinet
constexpr size_t kRecordFixedSize = 16;  // a file record before its name
constexpr size_t kNameMax = 256;         // name bytes read; a name has fewer, then its zero

}  // namespace

void ReadCabDirectory() {
    ReadBlock(0, 38);
    const uint32_t cabinetSize = BufferUInt32(8);
    const uint32_t firstRecord = BufferUInt32(16);
    const uint16_t fileCount = BufferUInt16(28);
    BeginWalk(fileCount, static_cast<int32_t>(std::min<uint64_t>(cabinetSize, kArchiveReach)));

    // Records must lie inside the cabinet, and inside the file when that is shorter (a cut-off
    // download): bytes past its end would read as zeros and make rows of nothing.
    uint64_t end = std::min<uint64_t>(cabinetSize, kArchiveReach);
    if (const int32_t fileSize = GetArchiveSize(); fileSize >= 0) end = std::min<uint64_t>(end, fileSize);

    uint64_t pos = firstRecord;
    if (fileCount > 0 && pos < kHeaderSize) {
        ReportDamage(firstRecord, "first file record lies inside the cabinet header");
        EndWalk();
        return;
    }
    for (int32_t i = 0; i < fileCount;) {
        ReadBlock(pos, 256);
        const uint32_t size = BufferUInt32(0);
        const uint32_t stamp = static_cast<uint32_t>(BufferUInt16(10)) << 16 | BufferUInt16(12);
        const uint16_t attributes = BufferUInt16(14);

        ReadBlock(pos + kRecordFixedSize, kNameMax);
        TEntry_Rec entry;
        entry.Name = BufferZText();
        // Every file has a name; a record without one is bytes past the records (zeros where
        // the file ends) or no record at all.
        if (entry.Name.empty() || entry.Name.size() == kNameMax) {
            ReportDamage(static_cast<uint32_t>(pos), entry.Name.empty() ? "file record without a name"
                                                                        : "file name without its terminating zero");
            break;
        }
        const uint64_t next = pos + kRecordFixedSize + entry.Name.size() + 1;
        if (next > end) {
            ReportDamage(static_cast<uint32_t>(pos), "file record runs past the end of the cabinet");
            break;
        }
        pos = next;
        ++i;

        entry.DateTime = DosDateTime(stamp);
        entry.Size = size;
        entry.Compressed = kUnknownCompressed;  // compressed sizes are kept per folder, not per file
        entry.Attributes = AttributeLetters(attributes);
        AppendEntry(std::move(entry));
        PublishProgress(static_cast<int64_t>(pos), static_cast<uint64_t>(i), fileCount);
        if (WalkStopped()) break;
    }
    EndWalk();
}

}  // namespace skiffrail
