// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <optional>
#include <string>

#include "formats/rar/rar5_header.h"
#include "formats/rar/rar_archive_format.h"
#include "formats/rar/rar_format.h"
#include "readers/crc32.h"
#include "readers/dos_date_time.h"
#include "readers/read_pieces.h"
#include "readers/walk.h"

namespace skiffrail {

using namespace rar;
using namespace rar5;

namespace {

// The format allows headers of up to 2 MB; the first read takes a usual one whole.
constexpr uint64_t kMaxHeaderSize = 2 << 20;
constexpr uint64_t kFirstRead = 512;

// The modification time in the extra area's time record, as an OLE date; 0 without one.
double ExtraMtime(std::string_view extra) {
    if (auto found = ExtraRecord(extra, kTimeRecord)) {
        Fields& record = *found;
        const uint64_t flags = record.Vint();
        if (!(flags & kTimeHasMtime)) return 0;
        const double t = (flags & kTimeIsUnix) ? UnixDateTime(static_cast<uint32_t>(record.Fixed(4)))
                                               : FileTimeDateTime(record.Fixed(8));
        return record.failed ? 0 : t;
    }
    return 0;
}

}  // namespace

void ReadRar5Directory(Walk& walk) {
    walk.Begin(0, walk.GetArchiveSize());
    const int64_t archiveSize = walk.TotalBytes();
    const uint64_t end = WalkLimit(archiveSize);

    uint64_t pos = kRar5Signature.size();
    int64_t bytesRead = 0;
    std::string header;
    for (;;) {
        if (pos >= end) {
            walk.ReportDamage(pos, "the archive ends without its end-of-archive header");
            break;
        }
        // The CRC, then the header's size, then the header of that size.
        BlockView b = walk.ReadBlock(pos, std::min(kFirstRead, end - pos));
        const std::string sizeBytes = b.Text(kCrcSize, 3);
        Fields sizeField{sizeBytes};
        const uint64_t size = sizeField.Vint();
        const uint64_t total = kCrcSize + sizeField.pos + size;
        if (sizeField.failed || size == 0 || size > kMaxHeaderSize) {
            walk.ReportDamage(pos, "no RAR header where the next block should begin");
            break;
        }
        if (total > end - pos) {
            walk.ReportDamage(pos, "block header runs past the end of the archive");
            break;
        }
        const uint32_t crc = b.U32(0);
        if (total <= b.Count()) {
            header = b.Text(0, static_cast<size_t>(total));
        } else {
            header.clear();
            ReadPieces(walk, pos, total, [&](const uint8_t* data, size_t n) {
                header.append(reinterpret_cast<const char*>(data), n);
                return true;
            });
        }
        if (walk.ReadFailed() || walk.Stopped()) break;
        if (Crc32(std::string_view(header).substr(kCrcSize)) != crc) {
            walk.ReportDamage(pos, "block header CRC does not match");
            break;
        }
        Fields f{std::string_view(header).substr(0, static_cast<size_t>(total)), kCrcSize + sizeField.pos};
        const auto [type, flags, extraSize, data] = ReadBlockFields(f);
        if (f.failed || extraSize > total - f.pos) {
            walk.ReportDamage(pos, "block header fields run past its end");
            break;
        }
        if (data > end - pos - total) {
            walk.ReportDamage(pos, "member data runs past the end of the archive");
            break;
        }
        const uint64_t next = pos + total + data;

        if (type == kEncryptionHeader) {
            walk.Listing().Thread.EndListing(
                OutcomeCode::Failed,
                "Error: The RAR archive's headers are encrypted: its members cannot be listed without the password");
            break;
        }
        if (type == kFileHeader || type == kServiceHeader) {
            const FileFields m = ReadFileFields(f);
            if (f.failed || f.pos > total - extraSize) {
                walk.ReportDamage(pos, "name outside the header");
                break;
            }
            const std::string_view extra = std::string_view(header).substr(static_cast<size_t>(total - extraSize));
            if (type == kServiceHeader) {
                // The archive comment, unless encrypted with the data.
                if (m.name == kCommentName && !ExtraRecord(extra, kEncryptionRecord)) {
                    const bool stored = MethodOf(m.compression) == 0;
                    std::string text = CommentData(walk, pos + total, data, stored);
                    if (!walk.ReadFailed()) walk.SetArchiveComment(std::move(text), true);
                }
            } else if (!(m.flags & kFileDirectory)) {
                TEntry_Rec entry;
                entry.Name = std::string(m.name);
                entry.Utf8 = true;
                entry.DateTime = m.unixTime ? UnixDateTime(*m.unixTime) : ExtraMtime(extra);
                entry.Size = m.size;
                entry.Compressed = data;
                entry.Ratio = CompressionRatio(m.size, data);
                entry.CRC = m.crc.value_or(0);
                entry.Attributes = AttributeLettersOf(static_cast<uint32_t>(m.attributes), m.host == kUnixHost);
                walk.AppendEntry(std::move(entry), {pos, pos + total});
            }
            if (type == kFileHeader) bytesRead += static_cast<int64_t>(data);
        }
        pos = next;
        walk.PublishProgress(bytesRead, pos, archiveSize);
        if (type == kEndHeader || walk.Stopped()) break;
    }
    walk.End();
}

}  // namespace skiffrail
