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

}  // namespace

bool TarHeaderAtStart(std::string_view firstBytes) {
    uint8_t block[kBlock] = {};
    firstBytes.copy(reinterpret_cast<char*>(block), kBlock);
    return HeaderKind(block) != Kind::None;
}

void ReadTarDirectory(Walk& walk) {
    walk.Begin(0, walk.GetArchiveSize());
    const int64_t archiveSize = walk.TotalBytes();
    const uint64_t end = WalkLimit(archiveSize);
    HeaderChunks chunks(walk);
    PaxValues global, x;
    std::optional<std::string> longName, longLink;
    uint64_t longLinkAt = 0;
    int extensions = 0;
    uint64_t extensionAt = 0;

    for (uint64_t header = 0;;) {
        if (header >= end || walk.ReadFailed()) {
            // An archive may end without its blocks of zeros, but not between a member's
            // extended headers and the member.
            if (extensions > 0 && !walk.ReadFailed())
                walk.ReportDamage(extensionAt, "extended header without its member");
            break;
        }
        if (end - header < kBlock) {
            walk.ReportDamage(header, "the archive ends inside a header");
            break;
        }
        const uint8_t* block = chunks.BlockAt(header);
        if (walk.ReadFailed()) break;
        if (IsZeroBlock(block)) break;  // the end of the archive
        const Kind kind = HeaderKind(block);
        if (kind == Kind::None) {
            walk.ReportDamage(header, "no TAR header where the next member should begin");
            break;
        }
        const char type = static_cast<char>(block[field::kTypeFlag]);
        const std::optional<int64_t> headerSize = Number(block + field::kSize, field::kNumberLength);
        if (!headerSize || *headerSize < 0) {
            walk.ReportDamage(header, "member size is no number");
            break;
        }
        // Old GNU sparse files keep more of their map in blocks after the header.
        uint64_t dataAt = header + kBlock;
        std::optional<int64_t> realSize;
        if (type == kGnuSparse && kind == Kind::Gnu) {
            realSize = Number(block + field::kGnuRealSize, field::kNumberLength);
            bool more = block[field::kGnuIsExtended] != 0;
            for (; more && end - dataAt >= kBlock; dataAt += kBlock)
                more = chunks.BlockAt(dataAt)[field::kGnuExtensionIsExtended] != 0;
            if (more) {
                walk.ReportDamage(header, "sparse map runs past the end of the archive");
                break;
            }
            block = chunks.BlockAt(header);
        }
        const bool extension = type == kPaxHeader || type == kSolarisHeader || type == kPaxGlobalHeader ||
                               type == kGnuLongName || type == kGnuLongLink;
        // A pax size stands for the member's own header field (too small for it, or base 256
        // unknown to the writer).
        const uint64_t stored = !extension && x.size ? *x.size : static_cast<uint64_t>(*headerSize);
        // A directory's size is not followed by data (old archivers put the listing's size there).
        const uint64_t skipped = type == kDirectory ? 0 : stored;
        if (dataAt > end || skipped > end - dataAt) {
            walk.ReportDamage(header, "member data runs past the end of the archive");
            break;
        }
        // The last member's padding may be missing.
        const uint64_t next = std::min(dataAt + RoundUp(skipped), end);

        if (extension) {
            if (extensions++ == 0) extensionAt = header;
            if (extensions > kMaxExtendedHeaders) {
                walk.ReportDamage(header,
                                  "more than " + std::to_string(kMaxExtendedHeaders) + " extended headers in a row");
                break;
            }
            if (stored > kMaxExtendedData) {
                walk.ReportDamage(header, "extended header longer than 1 MiB");
                break;
            }
            const std::string data = chunks.Bytes(dataAt, stored);
            if (walk.ReadFailed()) break;
            if (type == kGnuLongName) {
                longName = data.substr(0, strnlen(data.data(), data.size()));
            } else if (type == kGnuLongLink) {
                longLink = data.substr(0, strnlen(data.data(), data.size()));
                longLinkAt = dataAt;
            } else if (!TakePaxRecords(data, dataAt, type == kPaxGlobalHeader ? global : x, type == kPaxGlobalHeader)) {
                walk.ReportDamage(header, "extended header record that does not add up");
                break;
            }
            header = next;
            continue;
        }

        // Old archivers mark a folder by its name alone.
        const std::string headerName = HeaderName(block, kind);
        const bool folder =
            type == kDirectory || type == kGnuDumpDir ||
            (headerName.ends_with('/') && (type == kRegular || type == kRegularOld || type == kContiguous));
        if (!folder && type != kGnuVolumeLabel) {
            TEntry_Rec entry;
            bool utf8 = false;
            if (x.sparseName) {
                entry.Name = std::move(*x.sparseName);
                utf8 = true;
            } else if (x.path) {
                entry.Name = std::move(*x.path);
                utf8 = true;
            } else if (longName) {
                entry.Name = std::move(*longName);
            } else {
                entry.Name = headerName;
            }
            // pax names are UTF-8 unless the header says otherwise; any other name is the
            // system's bytes, UTF-8 when they are well-formed as such.
            entry.Utf8 = utf8 && !x.binaryNames && !global.binaryNames ? true : IsValidUtf8(entry.Name);

            const std::optional<int64_t> mtime = x.mtime        ? x.mtime
                                                 : global.mtime ? global.mtime
                                                                : Number(block + field::kMtime, field::kNumberLength);
            if (mtime) entry.DateTime = UnixDateTime(*mtime);

            MemberPlace place{header, dataAt};
            uint64_t size = stored, compressed = stored;
            if (type == kSymbolicLink) {
                // The target is the link's content, kept in the header or an extension.
                const std::string target = x.linkPath ? *x.linkPath
                                           : longLink ? *longLink
                                                      : FieldText(block, field::kLinkName, field::kLinkNameLength);
                size = compressed = target.size();
                place.data = x.linkPath ? x.linkAt : longLink ? longLinkAt : header + field::kLinkName;
            } else if (type == kHardLink) {
                size = compressed = stored;  // normally none: the data is the other member's
            } else if (x.sparseSize) {
                size = *x.sparseSize;
            } else if (type == kGnuSparse && realSize && *realSize >= 0) {
                size = static_cast<uint64_t>(*realSize);
            } else if (type != kRegular && type != kRegularOld && type != kContiguous && type != kGnuSparse &&
                       (type < 'A' || type > 'Z')) {
                size = compressed = 0;  // devices and pipes keep no data
            }
            entry.Size = size;
            entry.Compressed = compressed;
            entry.Ratio = CompressionRatio(size, compressed);
            const std::optional<int64_t> mode = Number(block + field::kMode, 8);
            entry.Attributes = SharedAttributeLetters(mode && !(*mode & kOwnerWrite) ? kReadOnly : 0);
            walk.AppendEntry(std::move(entry), place);
        }
        x = {};
        longName.reset();
        longLink.reset();
        extensions = 0;
        header = next;
        walk.PublishProgress(static_cast<int64_t>(next), next, archiveSize);
        if (walk.Stopped()) break;
    }
    walk.End();
}

}  // namespace skiffrail
