// SPDX-License-Identifier: GPL-3.0-or-later
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "formats/zip/zip_archive_format.h"
#include "formats/zip/zip_central_directory.h"

namespace skiffrail {

using namespace zip;

namespace {

bool SignatureAt(Walk& walk, uint64_t offset, uint32_t signature) {
    return walk.ReadBlock(offset, 4).U32(0) == signature;
}

// The central directory's sizes and CRCs by local header offset, and the members' comments,
// which only it holds. It is read only when the walk needs it, at most once for each: the sizes
// when a member's local header does not carry them (written as a stream, or with Zip64
// placeholders) or bytes that are no header stand where a member should begin; the comments
// when the archive is a local file, where the directory costs a read or two (over the web, as
// many requests).
class CentralDirectory {
public:
    // archiveSize is -1 when the source does not tell it; the directory cannot be found then.
    CentralDirectory(Walk& walk, int64_t archiveSize, uint64_t end)
        : walk_(walk), archiveSize_(archiveSize), end_(end) {}

    std::optional<MemberSizes> Find(uint64_t localHeader) {
        LoadOnce();
        const auto it = members_.find(localHeader);
        if (it == members_.end()) return std::nullopt;
        return it->second;
    }

    // The comment the directory records for the member at localHeader; empty when none. Read
    // for them alone, it keeps only the comments, not a million members' sizes.
    std::string CommentOf(uint64_t localHeader) {
        LoadCommentsOnce();
        const auto it = comments_.find(localHeader);
        return it == comments_.end() ? std::string() : it->second;
    }

    // The end record's comment: the archive's own.
    std::string ArchiveComment() {
        LoadCommentsOnce();
        return archive_comment_;
    }

    // The first member recorded at offset or after it whose local header is there. A directory
    // of records that point at nothing is tried a few records deep, not read member by member.
    std::optional<uint64_t> NextMember(uint64_t offset) {
        LoadOnce();
        int tries = 0;
        for (auto it = members_.lower_bound(offset); it != members_.end() && tries++ < kMostTries; ++it)
            if (SignatureAt(walk_, it->first, kLocalHeader)) return it->first;
        return std::nullopt;
    }

    bool Covers(int64_t archiveSize, uint64_t end) const { return archiveSize == archiveSize_ && end == end_; }

    // Whether the directory was found at offset or after it, past every member it records: the
    // bytes before it (an APK's signing block, padding) belong to no member.
    bool BeginsAtOrAfter(uint64_t offset) {
        LoadOnce();
        return start_ && *start_ >= offset && (members_.empty() || members_.rbegin()->first < offset);
    }

private:
    static constexpr int kMostTries = 16;

    void LoadOnce() {
        if (!loaded_) Load();
        loaded_ = true;
    }

    void LoadCommentsOnce() {
        if (!loaded_ && !comments_loaded_) {
            ReadRecords([this](uint64_t header, CentralRecord& record) {
                if (!record.comment.empty()) comments_.emplace(header, std::move(record.comment));
            });
        }
        comments_loaded_ = true;
    }

    void Load() {
        ReadRecords([this](uint64_t header, CentralRecord& record) {
            members_.emplace(header, record.sizes);
            if (!record.comment.empty()) comments_.emplace(header, std::move(record.comment));
        });
    }

    // Calls take(where its local header is, record) for each record of the directory.
    template <typename Take>
    void ReadRecords(Take take) {
        const std::optional<EndRecord> located = LocateEndRecord(walk_, archiveSize_, end_, &archive_comment_);
        if (!located) return;
        auto [offset, size, directoryEnd, entries] = *located;
        // Bytes in front of the archive (a self-extractor's program, padding) move every offset
        // it records, unless its writer adjusted them: the directory then ends at the end record.
        uint64_t shift = 0;
        if (offset < end_ && !SignatureAt(walk_, offset, kCentralHeader) && size <= directoryEnd &&
            directoryEnd - size > offset && SignatureAt(walk_, directoryEnd - size, kCentralHeader))
            shift = directoryEnd - size - offset;
        offset += shift;
        if (offset >= end_) return;
        CentralRecords records(walk_, offset, offset + std::min(size, end_ - offset));
        CentralRecord record;
        // Only the directory's own offset may be the wrong one: members whose recorded offsets
        // lead to their headers stay where they are.
        std::optional<uint64_t> memberShift;
        while (records.Next(record) == CentralRecords::Step::Record) {
            if (!start_) start_ = offset;
            if (!memberShift) {
                memberShift = shift && SignatureAt(walk_, record.localHeader, kLocalHeader) ? 0 : shift;
                records.Reread();  // the signature's read took the window's place
            }
            if (record.localHeader < end_ - *memberShift) take(record.localHeader + *memberShift, record);
        }
    }

    Walk& walk_;
    int64_t archiveSize_;
    uint64_t end_;
    bool loaded_ = false;
    bool comments_loaded_ = false;
    std::optional<uint64_t> start_;             // where the directory's records begin
    std::map<uint64_t, MemberSizes> members_;   // ordered, to find the next member after junk
    std::map<uint64_t, std::string> comments_;  // only the members that have one
    std::string archive_comment_;
};

// The listing's central directory: the one the format's probe loaded, when it did.
CentralDirectory& DirectoryOf(std::unique_ptr<CentralDirectory>& kept, Walk& walk, int64_t archiveSize, uint64_t end) {
    if (!kept || !kept->Covers(archiveSize, end)) kept = std::make_unique<CentralDirectory>(walk, archiveSize, end);
    return *kept;
}

// The length of the data descriptor at offset: 12 or 20 bytes (32- or 64-bit sizes), 4 more
// with its optional signature, or none where a writer set the flag but wrote none. The length
// chosen is the one after which a ZIP record begins.
uint64_t DataDescriptorLength(Walk& walk, uint64_t offset) {
    const BlockView b = walk.ReadBlock(offset, 28);
    const bool signature = b.U32(0) == kDataDescriptor;
    const std::initializer_list<uint64_t> withSignature = {16, 24, 12, 20};
    const std::initializer_list<uint64_t> without = {12, 20, 0};
    for (uint64_t length : signature ? withSignature : without)
        if (IsRecordAfterData(b.U32(length))) return length;
    return signature ? 16 : 12;
}

// The fixed part of a local file header.
struct LocalHeader {
    uint16_t flags = 0;
    uint32_t stamp = 0;  // DOS date in the upper 16 bits, time in the lower
    MemberSizes sizes;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
};

// Reads the 256 bytes after the signature, so that a short name comes with the same request.
LocalHeader ReadLocalHeader(Walk& walk, uint64_t header) {
    constexpr size_t base = 4;  // the read starts after the signature
    const BlockView b = walk.ReadBlock(header + base, 256);
    LocalHeader h;
    h.flags = b.U16(local::kFlags - base);
    h.stamp = static_cast<uint32_t>(b.U16(local::kDate - base)) << 16 | b.U16(local::kTime - base);
    h.sizes = {b.U32(local::kCrc - base), b.U32(local::kCompressed - base), b.U32(local::kSize - base)};
    h.nameLength = b.U16(local::kNameLength - base);
    h.extraLength = b.U16(local::kExtraLength - base);
    return h;
}

// One listing's reader: the central directory its probe loaded serves the walk.
class ZipReader : public FormatReader {
public:
    bool FoundElsewhere(Walk& walk) override;
    void Read(Walk& walk) override;

private:
    std::unique_ptr<CentralDirectory> central_;
};

bool ZipReader::FoundElsewhere(Walk& walk) {
    const int64_t archiveSize = walk.GetArchiveSize();
    return DirectoryOf(central_, walk, archiveSize, WalkLimit(archiveSize)).NextMember(0).has_value() &&
           !walk.Stopped();
}

void ZipReader::Read(Walk& walk) {
    walk.Begin(0, walk.GetArchiveSize());
    const int64_t archiveSize = walk.TotalBytes();
    const uint64_t end = WalkLimit(archiveSize);
    if (walk.SourcePrefersFewReads() && ListFromCentralDirectory(walk, archiveSize, end)) {
        walk.End();
        return;
    }
    CentralDirectory& central = DirectoryOf(central_, walk, archiveSize, end);
    // Over the web each read of the directory is one more request; a local file reads it at
    // little cost.
    const bool comments = walk.Listing().File.SourceKind == "FILE";

    uint32_t signature = walk.ReadBlock(0, 4).U32(0);
    uint64_t header = 0;
    // An empty archive is its end-of-central-directory record alone. Bytes in front of the first
    // member (a self-extractor's program, padding, a split archive's mark): the central
    // directory says where the members begin.
    if (signature != kLocalHeader && signature != kEndOfCentralDirectory) {
        if (const auto first = central.NextMember(0)) {
            header = *first;
            signature = kLocalHeader;
        } else {
            walk.ReportDamage(0, "no ZIP local header at the start");
        }
    }

    while (signature == kLocalHeader) {
        const LocalHeader fixed = ReadLocalHeader(walk, header);
        const uint16_t flag = fixed.flags;
        MemberSizes m = fixed.sizes;
        const uint64_t nameOffset = header + local::kFixedSize;
        // The name and the extra field in one read: a Unicode Path field there names the member.
        const BlockView b = walk.ReadBlock(nameOffset, static_cast<uint64_t>(fixed.nameLength) + fixed.extraLength);
        std::string stored = b.Text(0, fixed.nameLength);
        const std::string extra = b.Text(fixed.nameLength, fixed.extraLength);

        // A member written as a stream has zeros here (a writer may know the size but not the
        // compressed size or the CRC), a Zip64 one all ones; the central directory has the real
        // values.
        const bool streamed = (flag & kStreamedFlag) && (m.compressed == 0 || m.crc == 0);
        if (streamed || m.compressed == kAllBits || m.size == kAllBits) {
            const auto found = central.Find(header);
            if (!found) {
                walk.ReportDamage(header, "member sizes are only in a central directory that cannot be found");
                break;
            }
            m = *found;
        }
        // Without the UTF-8 flag, a Unix archiver's name is the system's bytes, UTF-8 when they
        // are well-formed as such; the extra field (or the central directory) tells a Unix
        // archiver.
        TEntry_Rec entry;
        const bool folder = SetZipName(entry, std::move(stored), flag, extra, HasUnixExtraField(extra) || m.madeOnUnix);
        // A Zip64 size may be anything up to 2^64 - 1: a step that would wrap round to an earlier
        // header runs past the end instead. The data starts before the end, so only the sum can wrap.
        const uint64_t dataAt = nameOffset + fixed.nameLength + fixed.extraLength;
        uint64_t next = dataAt <= end && m.compressed <= end - dataAt ? dataAt + m.compressed : end + 1;
        if (next <= end && (flag & kStreamedFlag)) next += DataDescriptorLength(walk, next);
        if (next > end) {
            walk.ReportDamage(header, "member data runs past the end of the archive");
            break;
        }

        if (walk.ReadFailed()) break;  // the header or the name is zeros, not this member's
        if (FillZipEntry(entry, m, fixed.stamp, folder)) {
            if (comments) entry.Comment = central.CommentOf(header);
            walk.AppendEntry(std::move(entry), {header, 0});
        }
        walk.PublishProgress(static_cast<int64_t>(next), next, archiveSize);

        signature = walk.ReadBlock(next, 4).U32(0);
        if (walk.Stopped()) break;
        if (signature == kLocalHeader) {
            header = next;
        } else if (!IsTrailingRecord(signature)) {
            // Bytes that are no header: damage, unless the central directory records members
            // after them.
            if (const auto resumed = central.NextMember(next)) {
                header = *resumed;
                signature = kLocalHeader;
            } else if (central.BeginsAtOrAfter(next)) {
                break;
            } else {
                walk.ReportDamage(next, next + 4 > end ? "the archive ends without its central directory"
                                                       : "no ZIP header where the next member should begin");
            }
        }
    }
    if (comments && !walk.Stopped()) KeepArchiveComment(walk, central.ArchiveComment());
    walk.End();
}

}  // namespace

std::unique_ptr<FormatReader> NewZipReader() { return std::make_unique<ZipReader>(); }

bool ZipEndRecordLeadsToMembers(Walk& walk) { return ZipReader().FoundElsewhere(walk); }

void ReadZipDirectory(Walk& walk) { ZipReader().Read(walk); }

}  // namespace skiffrail
