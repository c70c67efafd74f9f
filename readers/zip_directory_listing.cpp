// The fast listing of a ZIP archive: its rows from the central directory alone.
#include <algorithm>
#include <utility>
#include <vector>

#include "readers/zip_central_directory.h"

namespace skiffrail::zip {

namespace {

// A member as the central directory records it.
struct CentralRow {
    TEntry_Rec entry;
    uint64_t localHeader = 0;
    uint64_t dataEnd = 0;  // the least end of its local header, name and data
    bool listed = true;    // false for a folder
};

}  // namespace

bool ListFromCentralDirectory(Walk& walk, int64_t archiveSize, uint64_t end) {
    const std::optional<EndRecord> located = LocateEndRecord(walk, archiveSize, end);
    if (!located) return walk.Stopped();
    const auto [offset, size, directoryEnd, entries] = *located;
    if (offset + size != directoryEnd || entries > size / central::kFixedSize) return walk.Stopped();
    walk.ReadAhead(offset, size);

    std::vector<CentralRow> rows;
    rows.reserve(static_cast<size_t>(std::min<uint64_t>(entries, 1 << 16)));  // the rest as records arrive
    CentralRecords records(walk, offset, directoryEnd);
    CentralRecord record;
    for (;;) {
        const CentralRecords::Step step = records.Next(record);
        if (walk.Stopped()) return true;
        if (step == CentralRecords::Step::End) break;
        if (step == CentralRecords::Step::Broken || !record.complete || record.end > directoryEnd) return false;

        // Whether an unmarked name that reads as UTF-8 is taken for one depends on the local
        // header's extra fields; such a member is left to the walk.
        if (MaybeUnixUtf8(record.name, record.flags) && UnicodePathName(record.extra, record.name).empty())
            return false;
        CentralRow row;
        row.localHeader = record.localHeader;
        const size_t nameLength = record.name.size();
        const bool folder = SetZipName(row.entry, std::move(record.name), record.flags, record.extra, false);
        row.listed = FillZipEntry(row.entry, record.sizes, record.stamp, folder);

        // The first member starts the archive, each other one where the one before it has room
        // to end.
        const uint64_t compressed = record.sizes.compressed;
        if (rows.empty() ? row.localHeader != 0 : row.localHeader < rows.back().dataEnd) return false;
        if (row.localHeader >= offset || compressed > offset) return false;
        row.dataEnd = row.localHeader + local::kFixedSize + nameLength + compressed;
        rows.push_back(std::move(row));
    }
    if (rows.size() != entries) return false;
    if (!rows.empty() && rows.back().dataEnd > offset) return false;
    if (walk.ReadFailed()) return true;

    // The walk publishes, after each member, where the next record begins.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (walk.Stopped()) return true;
        const uint64_t next = i + 1 < rows.size() ? rows[i + 1].localHeader : offset;
        if (rows[i].listed) walk.AppendEntry(std::move(rows[i].entry));
        walk.PublishProgress(static_cast<int64_t>(next), next, archiveSize);
    }
    return true;
}

}  // namespace skiffrail::zip
