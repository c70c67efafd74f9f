// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "core/utf8_text.h"
#include "formats/arj/arj_archive_format.h"
#include "formats/arj/arj_header.h"
#include "readers/dos_date_time.h"
#include "readers/walk.h"

namespace skiffrail {

namespace {

using namespace arj;

constexpr uint16_t kMaxHeaderSize = 2600;
constexpr uint8_t kMinFirstHeaderSize = 30;
constexpr uint8_t kDirectoryType = 3;
constexpr uint8_t kVolumeLabelType = 4;
constexpr uint8_t kUnixHost = 2;

// Extended headers are read by the block: one read covers many small ones, and stays inside
// the web source's cache. More per header than any archiver writes is damage.
constexpr uint64_t kExtendedHeaderBlock = 2048;
constexpr int kMaxExtendedHeaders = 64;

// Steps over the chain of extended headers of the header at header, whose first size field is
// at sizeAt and holds firstSize; each header is followed by its 4-byte CRC and the next size, 0
// ending the chain. Returns the offset after the terminating size, or nothing when the chain
// runs past end or is too long (reported here).
std::optional<uint64_t> SkipExtendedHeaders(Walk& walk, uint64_t header, uint64_t sizeAt, uint16_t firstSize,
                                            uint64_t end) {
    uint64_t block = 0;
    BlockView sizes;
    int count = 0;
    for (uint16_t size = firstSize; size > 0;) {
        if (++count > kMaxExtendedHeaders) {
            walk.ReportDamage(header, "more than " + std::to_string(kMaxExtendedHeaders) + " extended headers");
            return std::nullopt;
        }
        sizeAt += 2 + static_cast<uint64_t>(size) + 4;
        if (sizeAt + 2 > end) return std::nullopt;
        if (sizes.Count() == 0 || sizeAt < block || sizeAt + 2 > block + sizes.Count()) {
            block = sizeAt;
            sizes = walk.ReadBlock(block, std::min(kExtendedHeaderBlock, end - sizeAt));
        }
        size = sizes.U16(static_cast<size_t>(sizeAt - block));
    }
    return sizeAt + 2;
}

// The bytes of b from offset up to the first zero before limit, or nothing when there is no
// zero.
std::optional<std::string> ZeroEndedText(const BlockView& b, size_t offset, size_t limit) {
    limit = std::min(limit, b.Count());
    if (offset >= limit) return std::nullopt;
    const char* begin = reinterpret_cast<const char*>(b.Data()) + offset;
    const void* zero = std::memchr(begin, 0, limit - offset);
    if (!zero) return std::nullopt;
    return std::string(begin, static_cast<const char*>(zero));
}

// The fixed fields of a local header; the name and comment follow them.
struct LocalHeader {
    uint8_t firstHeaderSize = 0;
    uint8_t hostOs = 0;
    uint8_t fileType = 0;
    uint32_t stamp = 0;
    uint32_t compressed = 0;
    uint32_t size = 0;
    uint32_t crc = 0;  // of the member's data
};

// Decodes the header read from its first byte.
LocalHeader DecodeLocalHeader(const BlockView& b) {
    return {b.U8(field::kFirstHeaderSize), b.U8(field::kHostOs),        b.U8(field::kFileType), b.U32(field::kStamp),
            b.U32(field::kCompressedSize), b.U32(field::kOriginalSize), b.U32(field::kFileCrc)};
}

// The archive's comment, after the archive's name in the main header, when reading the header
// costs no request of its own: from a local file, or from bytes already fetched.
void KeepMainHeaderComment(Walk& walk, uint16_t mainSize) {
    const size_t basicEnd = field::kBasicHeader + mainSize;
    if (walk.Listing().File.SourceKind != "FILE" && !walk.SourceHolds(0, basicEnd)) return;
    const BlockView main = walk.ReadBlock(0, basicEnd);
    const uint8_t firstHeaderSize = main.U8(field::kFirstHeaderSize);
    if (firstHeaderSize < kMinFirstHeaderSize) return;
    const size_t nameAt = field::kBasicHeader + firstHeaderSize;
    const std::optional<std::string> name = ZeroEndedText(main, nameAt, basicEnd);
    std::optional<std::string> comment;
    if (name) comment = ZeroEndedText(main, nameAt + name->size() + 1, basicEnd);
    if (!comment || comment->empty() || walk.ReadFailed()) return;
    const bool utf8 = main.U8(field::kHostOs) == kUnixHost && IsValidUtf8(*comment);
    walk.SetArchiveComment(std::move(*comment), utf8);
}

}  // namespace

void ReadArjDirectory(Walk& walk) {
    const uint16_t mainSize = walk.ReadBlock(field::kBasicHeaderSize, 2).U16(0);
    walk.Begin(0, walk.GetArchiveSize());
    const int64_t archiveSize = walk.TotalBytes();
    const uint64_t end = WalkLimit(archiveSize);

    std::optional<uint64_t> next;
    if (mainSize == 0 || mainSize > kMaxHeaderSize) {
        walk.ReportDamage(0, "no ARJ main header");
    } else {
        KeepMainHeaderComment(walk, mainSize);
        // The main header may carry extended headers like any other.
        const uint64_t extendedSizeAt = field::kBasicHeader + static_cast<uint64_t>(mainSize) + kCrcSize;
        next = SkipExtendedHeaders(walk, 0, extendedSizeAt, walk.ReadBlock(extendedSizeAt, 2).U16(0), end);
        if (!next) walk.ReportDamage(0, "main header runs past the end of the archive");
    }

    int64_t bytesRead = 0;
    while (next) {
        const uint64_t header = *next;
        next.reset();
        const BlockView start = walk.ReadBlock(header, field::kBasicHeader);
        const uint16_t id = start.U16(field::kHeaderId);
        const uint16_t headerSize = start.U16(field::kBasicHeaderSize);
        if (id != kArjHeaderId) {
            walk.ReportDamage(header, header + 4 > end ? "the archive ends without its end-of-archive header"
                                                       : "no ARJ header where the next member should begin");
            break;
        }
        if (headerSize == 0) break;  // the end-of-archive header
        // The basic header, its CRC and the first extended header's size, in one read.
        const size_t basicEnd = field::kBasicHeader + static_cast<size_t>(headerSize);
        if (headerSize > kMaxHeaderSize || header + basicEnd + kCrcSize + 2 > end) {
            walk.ReportDamage(header, "header size runs past the end of the archive");
            break;
        }
        const BlockView basic = walk.ReadBlock(header, basicEnd + kCrcSize + 2);
        const LocalHeader fixed = DecodeLocalHeader(basic);
        const uint32_t compressed = fixed.compressed;

        // The name and the comment end with zeros inside the basic header.
        const size_t nameAt = field::kBasicHeader + fixed.firstHeaderSize;
        std::optional<std::string> name, comment;
        if (fixed.firstHeaderSize >= kMinFirstHeaderSize) name = ZeroEndedText(basic, nameAt, basicEnd);
        if (name) comment = ZeroEndedText(basic, nameAt + name->size() + 1, basicEnd);
        if (!comment) {
            walk.ReportDamage(header, "name or comment outside the header");
            break;
        }
        const uint64_t extendedSizeAt = header + basicEnd + kCrcSize;
        const auto dataAt = SkipExtendedHeaders(walk, header, extendedSizeAt, basic.U16(basicEnd + kCrcSize), end);
        if (!dataAt || *dataAt + compressed > end) {
            walk.ReportDamage(header, "member data runs past the end of the archive");
            break;
        }
        next = *dataAt + compressed;
        if (walk.ReadFailed()) break;  // the header is zeros, not this member's

        if (fixed.fileType != kDirectoryType && fixed.fileType != kVolumeLabelType) {
            TEntry_Rec entry;
            // ARJ keeps no mark of the name's code page; on Unix it writes the system's names,
            // which are UTF-8 when they are well-formed as such.
            entry.Utf8 = fixed.hostOs == kUnixHost && IsValidUtf8(*name) && IsValidUtf8(*comment);
            entry.Name = std::move(*name);
            entry.Comment = std::move(*comment);
            // ARJ on a Unix host stamps members with POSIX time, not a DOS date.
            entry.DateTime = fixed.hostOs == kUnixHost ? UnixDateTime(fixed.stamp) : DosDateTime(fixed.stamp);
            entry.Size = fixed.size;
            entry.Compressed = compressed;
            entry.Ratio = CompressionRatio(fixed.size, compressed);
            entry.CRC = fixed.crc;
            walk.AppendEntry(std::move(entry), {header, *dataAt});
        }
        bytesRead += compressed;
        walk.PublishProgress(bytesRead, *next, archiveSize);
        if (walk.Stopped()) break;
    }
    walk.End();
}

}  // namespace skiffrail
