// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/utf8_text.h"
#include "formats/tar/tar_archive_format.h"
#include "formats/tar/tar_header.h"
#include "formats/tar/tar_header_chunks.h"
#include "formats/tar/tar_pax_records.h"
#include "readers/dos_date_time.h"
#include "readers/field_texts.h"
#include "readers/walk.h"

namespace skiffrail {

using namespace tar;

namespace {

// Longer extended headers and long names than this are damage: no file system has such paths.
constexpr uint64_t kMaxExtendedData = 1 << 20;
// Extended headers in a row before a member; more is damage.
constexpr int kMaxExtendedHeaders = 16;
constexpr uint64_t kOwnerWrite = 0200;
constexpr uint16_t kReadOnly = 0x01;

uint64_t RoundUp(uint64_t n) { return (n + kBlock - 1) / kBlock * kBlock; }

std::string FieldText(const uint8_t* block, size_t at, size_t length) {
    const char* begin = reinterpret_cast<const char*>(block + at);
    return std::string(begin, strnlen(begin, length));
}

// The header's own name: the prefix and the name of a POSIX header, the name alone otherwise.
std::string HeaderName(const uint8_t* block, Kind kind) {
    std::string name = FieldText(block, field::kName, field::kNameLength);
    if (kind == Kind::Ustar && block[field::kPrefix] != 0)
        name = FieldText(block, field::kPrefix, field::kPrefixLength) + "/" + name;
    return name;
}

// Types whose data is the member's bytes, as far as the name does not mark a folder.
bool IsRegularFile(char type) { return type == kRegular || type == kRegularOld || type == kContiguous; }

bool IsExtendedHeader(char type) {
    return type == kPaxHeader || type == kSolarisHeader || type == kPaxGlobalHeader || type == kGnuLongName ||
           type == kGnuLongLink;
}

// Old archivers mark a folder by its name alone: the member's own, not the header's field, which
// a long name cut to 100 bytes may leave ending in "/".
bool IsFolder(char type, const std::string& name) {
    return type == kDirectory || type == kGnuDumpDir || (name.ends_with('/') && IsRegularFile(type));
}

// Text up to its first zero byte.
std::string UpToZero(const std::string& data) { return data.substr(0, strnlen(data.data(), data.size())); }

// A header as the walk found it: a checksum that matches, a size that is a number.
struct Header {
    uint64_t at;
    const uint8_t* block;  // in the chunk, until the next read
    Kind kind;
    char type;
    uint64_t size;  // the header's own field
};

// A member's name and whether it is UTF-8.
struct MemberName {
    std::string text;
    bool utf8;
};

// A member as its entry shows it: its size, the bytes the archive stores of it and where they lie.
struct MemberExtent {
    uint64_t size, stored, dataAt;
};

// A member stored whole: count bytes at dataAt.
MemberExtent Whole(uint64_t count, uint64_t dataAt) { return {count, count, dataAt}; }

// What headers read so far say about the members to come: the extended headers since the last
// member, which are the next member's, and the global records, which are every later member's.
struct PendingHeaders {
    PaxValues global, pax;
    std::optional<std::string> longName, longLink;
    uint64_t longLinkAt = 0;  // where the long link's text lies
    int count = 0;            // extended headers since the last member
    uint64_t firstAt = 0;     // where the first of them begins

    // A pax header stands for those before it since the last member: each writes all it says.
    void NewPaxHeader() { pax = {}; }

    // The member after them has taken them.
    void TakenByMember() {
        pax = {};
        longName.reset();
        longLink.reset();
        count = 0;
    }
};

// The walk from header to header: each is checked, then an extended header is kept for the member
// after it, and a member header lists its member unless it is a folder or a volume label.
class TarWalk {
public:
    explicit TarWalk(Walk& walk)
        : walk_(walk), chunks_(walk), archiveSize_(walk.TotalBytes()), end_(WalkLimit(archiveSize_)) {}

    void Run() {
        for (std::optional<uint64_t> at = 0; at;) {
            const std::optional<Header> h = NextHeader(*at);
            if (!h) return;
            at = IsExtendedHeader(h->type) ? TakeExtendedHeader(*h) : TakeMemberHeader(*h);
        }
    }

private:
    std::nullopt_t Damage(uint64_t at, const std::string& reason) {
        walk_.ReportDamage(at, reason);
        return std::nullopt;
    }

    // The header at `at`; nothing at the archive's end, after a failed read or damage.
    std::optional<Header> NextHeader(uint64_t at) {
        if (at >= end_ || walk_.ReadFailed()) {
            // An archive may end without its blocks of zeros, but not between a member's
            // extended headers and the member.
            if (pending_.count > 0 && !walk_.ReadFailed())
                walk_.ReportDamage(pending_.firstAt, "extended header without its member");
            return std::nullopt;
        }
        if (end_ - at < kBlock) return Damage(at, "the archive ends inside a header");
        const uint8_t* block = chunks_.BlockAt(at);
        if (walk_.ReadFailed() || IsZeroBlock(block)) return std::nullopt;  // zeros: the end of the archive
        const Kind kind = HeaderKind(block);
        if (kind == Kind::None) return Damage(at, "no TAR header where the next member should begin");
        const std::optional<int64_t> size = Number(block + field::kSize, field::kNumberLength);
        if (!size || *size < 0) return Damage(at, "member size is no number");
        return Header{at, block, kind, static_cast<char>(block[field::kTypeFlag]), static_cast<uint64_t>(*size)};
    }

    // Where the next header begins after count bytes of data from dataAt; nothing when they run
    // past the archive's end.
    std::optional<uint64_t> DataEnd(uint64_t header, uint64_t dataAt, uint64_t count) {
        if (dataAt > end_ || count > end_ - dataAt)
            return Damage(header, "member data runs past the end of the archive");
        // The last member's padding may be missing.
        return std::min(dataAt + RoundUp(count), end_);
    }

    // Each take returns where the next header begins, or nothing when the walk ends here.
    std::optional<uint64_t> TakeExtendedHeader(const Header& h) {
        const uint64_t dataAt = h.at + kBlock;
        const std::optional<uint64_t> next = DataEnd(h.at, dataAt, h.size);
        if (!next) return std::nullopt;
        if (pending_.count++ == 0) pending_.firstAt = h.at;
        if (pending_.count > kMaxExtendedHeaders)
            return Damage(h.at, "more than " + std::to_string(kMaxExtendedHeaders) + " extended headers in a row");
        if (h.size > kMaxExtendedData) return Damage(h.at, "extended header longer than 1 MiB");
        const std::string data = chunks_.Bytes(dataAt, h.size);
        if (walk_.ReadFailed()) return std::nullopt;
        if (!TakeExtendedData(h.type, data, dataAt)) return Damage(h.at, "extended header record that does not add up");
        return next;
    }

    // Keeps what an extended header says for the member after it (a global one: for every member
    // after it). False when its pax records do not add up.
    bool TakeExtendedData(char type, const std::string& data, uint64_t dataAt) {
        switch (type) {
            case kGnuLongName: pending_.longName = UpToZero(data); return true;
            case kGnuLongLink:
                pending_.longLink = UpToZero(data);
                pending_.longLinkAt = dataAt;
                return true;
            case kPaxGlobalHeader: return TakePaxRecords(data, dataAt, pending_.global, true);
            default:  // pax and Solaris headers
                pending_.NewPaxHeader();
                return TakePaxRecords(data, dataAt, pending_.pax, false);
        }
    }

    std::optional<uint64_t> TakeMemberHeader(Header h) {
        uint64_t dataAt = h.at + kBlock;
        std::optional<int64_t> realSize;
        if (h.type == kGnuSparse && h.kind == Kind::Gnu) {
            realSize = Number(h.block + field::kGnuRealSize, field::kNumberLength);
            if (!SkipSparseMap(h, dataAt)) return std::nullopt;
            h.block = chunks_.BlockAt(h.at);
        }
        // A pax size stands for the member's own header field (too small for it, or base 256
        // unknown to the writer).
        const uint64_t stored = pending_.pax.size ? *pending_.pax.size : h.size;
        // A directory's and a hard link's sizes are not followed by data: old archivers put the
        // listing's size there, and some writers the link target's.
        const bool noData = h.type == kDirectory || h.type == kHardLink;
        const std::optional<uint64_t> next = DataEnd(h.at, dataAt, noData ? 0 : stored);
        if (!next) return std::nullopt;
        MemberName name = NameOf(HeaderName(h.block, h.kind));
        if (!IsFolder(h.type, name.text) && h.type != kGnuVolumeLabel)
            AppendMember(h, std::move(name), Extent(h, Whole(noData ? 0 : stored, dataAt), realSize));
        pending_.TakenByMember();
        walk_.PublishProgress(static_cast<int64_t>(*next), *next, archiveSize_);
        if (walk_.Stopped()) return std::nullopt;
        return next;
    }

    // Old GNU sparse files keep more of their map in blocks after the header: moves dataAt past
    // them. False when they run past the archive's end.
    bool SkipSparseMap(const Header& h, uint64_t& dataAt) {
        bool more = h.block[field::kGnuIsExtended] != 0;
        for (; more && end_ - dataAt >= kBlock; dataAt += kBlock)
            more = chunks_.BlockAt(dataAt)[field::kGnuExtensionIsExtended] != 0;
        if (more) walk_.ReportDamage(h.at, "sparse map runs past the end of the archive");
        return !more;
    }

    // A member's extent by its type, plain being what it stores.
    MemberExtent Extent(const Header& h, MemberExtent plain, std::optional<int64_t> realSize) const {
        if (h.type == kSymbolicLink) return LinkTarget(h);
        if (h.type == kHardLink) return plain;  // nothing stored: the data is the other member's
        if (pending_.pax.sparseSize) return {*pending_.pax.sparseSize, plain.stored, plain.dataAt};
        if (h.type == kGnuSparse && realSize && *realSize >= 0)
            return {static_cast<uint64_t>(*realSize), plain.stored, plain.dataAt};
        // Types 'A' to 'Z' are the archivers' own, with data; devices and pipes keep none.
        if (!IsRegularFile(h.type) && h.type != kGnuSparse && (h.type < 'A' || h.type > 'Z'))
            return {0, 0, plain.dataAt};
        return plain;
    }

    // A symbolic link's target is its content, kept in a pax record, a GNU long link or the header.
    MemberExtent LinkTarget(const Header& h) const {
        if (pending_.pax.linkPath) return Whole(pending_.pax.linkPath->size(), pending_.pax.linkAt);
        if (pending_.longLink) return Whole(pending_.longLink->size(), pending_.longLinkAt);
        return Whole(FieldText(h.block, field::kLinkName, field::kLinkNameLength).size(), h.at + field::kLinkName);
    }

    void AppendMember(const Header& h, MemberName name, MemberExtent extent) {
        TEntry_Rec entry;
        entry.Name = std::move(name.text);
        entry.Utf8 = name.utf8;
        if (const std::optional<int64_t> mtime = MemberTime(h)) entry.DateTime = UnixDateTime(*mtime);
        entry.Size = extent.size;
        entry.Compressed = extent.stored;
        entry.Ratio = CompressionRatio(extent.size, extent.stored);
        const std::optional<int64_t> mode = Number(h.block + field::kMode, 8);
        entry.Attributes = SharedAttributeLetters(mode && !(*mode & kOwnerWrite) ? kReadOnly : 0);
        walk_.AppendEntry(std::move(entry), MemberPlace{h.at, extent.dataAt});
    }

    // The member's name: a pax one, else a GNU long name, else the header's own. pax names are
    // UTF-8 unless the headers say otherwise; the others are the system's bytes, UTF-8 when they
    // are well-formed as such.
    MemberName NameOf(std::string headerName) const {
        const PaxValues& pax = pending_.pax;
        if (const std::optional<std::string>& paxName = pax.sparseName ? pax.sparseName : pax.path)
            return {*paxName, (!pax.binaryNames && !pending_.global.binaryNames) || IsValidUtf8(*paxName)};
        std::string name = pending_.longName ? *pending_.longName : std::move(headerName);
        const bool utf8 = IsValidUtf8(name);
        return {std::move(name), utf8};
    }

    // A pax time wins over a global one, which wins over the header's.
    std::optional<int64_t> MemberTime(const Header& h) const {
        if (pending_.pax.mtime) return pending_.pax.mtime;
        if (pending_.global.mtime) return pending_.global.mtime;
        return Number(h.block + field::kMtime, field::kNumberLength);
    }

    Walk& walk_;
    HeaderChunks chunks_;
    const int64_t archiveSize_;
    const uint64_t end_;
    PendingHeaders pending_;
};

}  // namespace

bool TarHeaderAtStart(std::string_view firstBytes) {
    uint8_t block[kBlock] = {};
    firstBytes.copy(reinterpret_cast<char*>(block), kBlock);
    return StartsArchive(block);
}

void ReadTarDirectory(Walk& walk) {
    walk.Begin(0, walk.GetArchiveSize());
    TarWalk(walk).Run();
    walk.End();
}

}  // namespace skiffrail
