// SPDX-License-Identifier: GPL-3.0-or-later
// The fast listing of a ZIP archive: its rows from the central directory, checked against the
// local headers that are at hand.
#include <algorithm>
#include <deque>
#include <utility>

#include "formats/zip/zip_central_directory.h"

namespace skiffrail::zip {

namespace {

// A member as the central directory records it.
struct CentralRow {
    TEntry_Rec entry;
    uint64_t localHeader = 0;
    bool listed = true;  // false for a folder
};

// The rows wait in a deque until the whole directory adds up (rows shown cannot be taken back
// when it does not, and the walk lists instead); they leave it one by one into the table, so
// that the two never hold every row at once.
using CentralRows = std::deque<CentralRow>;

// What a local header must repeat of its central record.
struct HeaderCheck {
    uint64_t localHeader = 0;
    std::string stored;  // the name's bytes
    uint32_t stamp = 0;
    MemberSizes sizes;
};

// Where the member of a local header that agrees with its central record ends, as the first and
// the last place the next record may begin (a data descriptor's lengths in between); nothing for
// a header that disagrees in its signature, name, date, or its CRC and sizes unless it leaves
// them to a data descriptor (or a Zip64 field).
std::optional<std::pair<uint64_t, uint64_t>> AgreeingMemberEnd(Walk& walk, const HeaderCheck& c) {
    const BlockView b = walk.ReadBlock(c.localHeader, local::kFixedSize + c.stored.size());
    if (b.U32(0) != kLocalHeader || b.U16(local::kNameLength) != c.stored.size() ||
        b.Text(local::kFixedSize, c.stored.size()) != c.stored ||
        (static_cast<uint32_t>(b.U16(local::kDate)) << 16 | b.U16(local::kTime)) != c.stamp)
        return std::nullopt;
    const uint64_t end =
        c.localHeader + local::kFixedSize + c.stored.size() + b.U16(local::kExtraLength) + c.sizes.compressed;
    if (b.U16(local::kFlags) & kStreamedFlag) return std::pair{end, end + 24};
    const auto same = [](uint64_t local, uint64_t central) { return local == kAllBits || local == central; };
    if (b.U32(local::kCrc) != c.sizes.crc || !same(b.U32(local::kCompressed), c.sizes.compressed) ||
        !same(b.U32(local::kSize), c.sizes.size))
        return std::nullopt;
    return std::pair{end, end};
}

// Whether the bytes before the directory at offset end with an APK's signing block, which lies
// between the last member and the directory.
bool SigningBlockBefore(Walk& walk, uint64_t offset) {
    static constexpr char kMagic[] = "APK Sig Block 42";
    constexpr size_t kMagicSize = sizeof kMagic - 1;
    return offset >= kMagicSize && walk.ReadBlock(offset - kMagicSize, kMagicSize).Text(0, kMagicSize) == kMagic;
}

// The directory's rows checked against local headers: every one at hand (it costs no request),
// and the first and the last. A checked member must end where the next record begins (or the
// directory, or an APK's signing block), so that no member hides between two the directory names.
class RowChecks {
public:
    explicit RowChecks(Walk& walk) : walk_(walk) {}

    // False when the member's header disagrees, or the checked one before it does not end where
    // this one begins.
    bool Next(const CentralRecord& record, bool first, bool atHand) {
        if (pending_ && (record.localHeader < pending_->first || record.localHeader > pending_->second)) return false;
        pending_.reset();
        // Fields one by one, so that the name's room is kept from record to record.
        last_.localHeader = record.localHeader;
        last_.stored.assign(record.name);
        last_.stamp = record.stamp;
        last_.sizes = record.sizes;
        lastChecked_ = first || atHand;
        return !lastChecked_ || Check(last_);
    }

    // False when the last member disagrees, or ends short of the directory at offset.
    bool Finish(uint64_t offset) {
        if (!lastChecked_ && !Check(last_)) return false;
        return !pending_ || (offset >= pending_->first && offset <= pending_->second) ||
               SigningBlockBefore(walk_, offset);
    }

private:
    bool Check(const HeaderCheck& c) {
        pending_ = AgreeingMemberEnd(walk_, c);
        return pending_.has_value();
    }

    Walk& walk_;
    HeaderCheck last_;
    bool lastChecked_ = false;
    std::optional<std::pair<uint64_t, uint64_t>> pending_;  // where the next record may begin
};

// The rows of the directory that found describes, or nothing when it does not add up.
std::optional<CentralRows> DirectoryRows(Walk& walk, const EndRecord& found) {
    const auto [offset, size, directoryEnd, entries] = found;
    CentralRows rows;
    uint64_t dataEnd = 0;  // the least end of the last member's local header, name and data
    CentralRecords records(walk, offset, directoryEnd);
    CentralRecord record;
    RowChecks checks(walk);
    for (;;) {
        const CentralRecords::Step step = records.Next(record);
        if (walk.Stopped()) return rows;
        if (step == CentralRecords::Step::End) break;
        if (step == CentralRecords::Step::Broken || !record.complete || record.end > directoryEnd) return std::nullopt;

        // Whether an unmarked name that reads as UTF-8 is taken for one depends on the local
        // header's extra fields; such a member is left to the walk.
        if (MaybeUnixUtf8(record.name, record.flags) && UnicodePathName(record.extra, record.name).empty())
            return std::nullopt;
        // The first member starts the archive, each other one where the one before it has room
        // to end.
        const uint64_t compressed = record.sizes.compressed;
        if (rows.empty() ? record.localHeader != 0 : record.localHeader < dataEnd) return std::nullopt;
        if (record.localHeader >= offset || compressed > offset) return std::nullopt;
        const size_t nameLength = record.name.size();
        const bool atHand = walk.SourceHolds(record.localHeader, local::kFixedSize + nameLength);
        if (!checks.Next(record, rows.empty(), atHand)) return std::nullopt;
        if (atHand || rows.empty()) records.Reread();

        CentralRow row;
        row.localHeader = record.localHeader;
        dataEnd = row.localHeader + local::kFixedSize + nameLength + compressed;
        const bool folder = SetZipName(row.entry, std::move(record.name), record.flags, record.extra, false);
        row.listed = FillZipEntry(row.entry, record.sizes, record.stamp, folder);
        row.entry.Comment = std::move(record.comment);
        rows.push_back(std::move(row));
    }
    if (rows.size() != entries) return std::nullopt;
    if (!rows.empty() && (dataEnd > offset || !checks.Finish(offset))) return std::nullopt;
    return rows;
}

}  // namespace

bool ListFromCentralDirectory(Walk& walk, int64_t archiveSize, uint64_t end) {
    std::string archiveComment;
    const std::optional<EndRecord> located = LocateEndRecord(walk, archiveSize, end, &archiveComment);
    if (!located) return walk.Stopped();
    if (located->offset + located->size != located->directoryEnd ||
        located->entries > located->size / central::kFixedSize)
        return walk.Stopped();
    walk.ReadAhead(located->offset, located->size);
    std::optional<CentralRows> found = DirectoryRows(walk, *located);
    if (!found) {
        walk.ReadAhead(0, 0);  // the walk reads member by member
        return walk.Stopped();
    }
    if (walk.Stopped() || walk.ReadFailed()) return true;
    KeepArchiveComment(walk, std::move(archiveComment));

    // The walk publishes, after each member, where the next record begins.
    CentralRows& rows = *found;
    while (!rows.empty()) {
        if (walk.Stopped()) return true;
        CentralRow row = std::move(rows.front());
        rows.pop_front();
        const uint64_t next = rows.empty() ? located->offset : rows.front().localHeader;
        if (row.listed) walk.AppendEntry(std::move(row.entry), {row.localHeader, 0});
        walk.PublishProgress(static_cast<int64_t>(next), next, archiveSize);
    }
    return true;
}

}  // namespace skiffrail::zip
