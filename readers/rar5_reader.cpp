/*
 * Lists a RAR 5 archive by hopping from block header to block header; member data is skipped, and
 * only an archive comment's data is fetched. ReadRar5Directory loads one header at a time into a
 * string, checks its CRC and parses it through Fields, whose names and extra records are views
 * into that string and last only until the next header is loaded. The sizes in the header give the
 * next block's offset. Folders get no entry, and every way out of the loop ends in Walk::End.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "readers/crc32.h"
#include "readers/directory_readers.h"
#include "readers/dos_date_time.h"
#include "readers/rar_format.h"
#include "readers/read_pieces.h"
#include "readers/walk.h"

namespace skiffrail {

using namespace rar;

namespace {

// Header types and flags of RAR 5, as the format names them.
constexpr uint64_t kFileHeader = 2, kServiceHeader = 3, kEncryptionHeader = 4, kEndHeader = 5;
constexpr uint64_t kHasExtra = 0x0001, kHasData = 0x0002;
constexpr uint64_t kFileDirectory = 0x0001, kFileUnixTime = 0x0002, kFileCrc = 0x0004;
constexpr uint64_t kUnixHost = 1;
constexpr uint64_t kEncryptionRecord = 1, kTimeRecord = 3;
// The compression information's method bits; 0 is stored.
constexpr uint64_t kMethodShift = 7, kMethodMask = 7;
constexpr uint64_t kTimeIsUnix = 0x0001, kTimeHasMtime = 0x0002;
// The format allows headers of up to 2 MB; the first read takes a usual one whole.
constexpr uint64_t kMaxHeaderSize = 2 << 20;
constexpr uint64_t kFirstRead = 512;
constexpr size_t kCrcSize = 4;

// Reads the variable-length integers (seven bits a byte, low first) and fixed fields of one
// header's bytes; a read past them sets failed and gives 0.
struct Fields {
    std::string_view b;
    size_t pos = 0;
    // Stays set once a read fails, so a caller can read several fields in a row and test it once.
    bool failed = false;

    // Takes ten bytes at most, the tenth shifted by 63; bytes 0x85 0x02 give 5 + (2 << 7) = 261.
    // Running out of bytes fails, and so does a tenth byte with its top bit set.
    uint64_t Vint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (pos >= b.size()) break;
            const auto byte = static_cast<uint8_t>(b[pos++]);
            v |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return v;
        }
        failed = true;
        return 0;
    }
    uint64_t Fixed(size_t n) {
        // Subtracting from the size, with pos capped at it, keeps the comparison from wrapping for
        // a huge n, where pos + n could.
        if (n > b.size() - std::min(pos, b.size())) {
            failed = true;
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(b[pos + i])) << (8 * i);
        pos += n;
        return v;
    }
    std::string_view Bytes(uint64_t n) {
        if (n > b.size() - std::min(pos, b.size())) {
            failed = true;
            return {};
        }
        const std::string_view v = b.substr(pos, static_cast<size_t>(n));
        pos += static_cast<size_t>(n);
        return v;
    }
};

// The fields of a file or service header after the common ones.
struct FileFields {
    uint64_t flags = 0, size = 0, attributes = 0, compression = 0, host = 0;
    std::optional<uint32_t> unixTime, crc;
    std::string_view name;
};

// Reads run in stored order, and the two optional fields take up bytes only when their flag is
// set. Nothing is checked here: the caller tests f.failed afterwards.
FileFields ReadFileFields(Fields& f) {
    FileFields m;
    m.flags = f.Vint();
    m.size = f.Vint();
    m.attributes = f.Vint();
    if (m.flags & kFileUnixTime) m.unixTime = static_cast<uint32_t>(f.Fixed(4));
    if (m.flags & kFileCrc) m.crc = static_cast<uint32_t>(f.Fixed(4));
    m.compression = f.Vint();
    m.host = f.Vint();
    m.name = f.Bytes(f.Vint());
    return m;
}

// The fields of the extra area's first record of type, after its type; none without one.
std::optional<Fields> ExtraRecord(std::string_view extra, uint64_t type) {
    Fields e{extra};
    while (!e.failed && e.pos < extra.size()) {
        const uint64_t size = e.Vint();
        // Bytes steps over the whole record, so one of another type is skipped by its size, and
        // the wanted one cannot be read past its own end.
        Fields record{e.Bytes(size)};
        if (e.failed) break;
        if (record.Vint() == type && !record.failed) return record;
    }
    return std::nullopt;
}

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
        // Three bytes of seven bits hold sizes up to 2,097,151; a size that needs a fourth byte
        // makes Vint fail.
        const std::string sizeBytes = b.Text(kCrcSize, 3);
        Fields sizeField{sizeBytes};
        const uint64_t size = sizeField.Vint();
        // The size counts from the byte after itself: size bytes 0x8D 0x01 mean 141, so total is 4
        // + 2 + 141 = 147.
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
        // Either branch leaves the header in the string from its CRC on, so an index into it is
        // also the distance from pos.
        if (total <= b.Count()) {
            header = b.Text(0, static_cast<size_t>(total));
        } else {
            header.clear();
            ReadPieces(walk, pos, total, [&](const uint8_t* data, size_t n) {
                header.append(reinterpret_cast<const char*>(data), n);
                return true;
            });
        }
        // Must come before the CRC check: a failed or stopped read can leave header empty, and
        // substr(kCrcSize) would then throw.
        if (walk.ReadFailed() || walk.Stopped()) break;
        // The CRC covers the size field and everything after it, but not its own four bytes.
        if (Crc32(std::string_view(header).substr(kCrcSize)) != crc) {
            walk.ReportDamage(pos, "block header CRC does not match");
            break;
        }
        Fields f{std::string_view(header).substr(0, static_cast<size_t>(total)), kCrcSize + sizeField.pos};
        const uint64_t type = f.Vint();
        const uint64_t flags = f.Vint();
        const uint64_t extraSize = (flags & kHasExtra) ? f.Vint() : 0;
        const uint64_t data = (flags & kHasData) ? f.Vint() : 0;
        if (f.failed || extraSize > total - f.pos) {
            walk.ReportDamage(pos, "block header fields run past its end");
            break;
        }
        // The check of total above keeps this subtraction from wrapping, and passing it puts next
        // at or before end. total is never zero, so each round moves forward.
        if (data > end - pos - total) {
            walk.ReportDamage(pos, "member data runs past the end of the archive");
            break;
        }
        const uint64_t next = pos + total + data;

        if (type == kEncryptionHeader) {
            walk.Listing().Thread.EndListing(
                OutcomeCode::Failed, "Error: The RAR archive's headers are encrypted: its members cannot be listed without the password");
            break;
        }
        if (type == kFileHeader || type == kServiceHeader) {
            const FileFields m = ReadFileFields(f);
            // The extra area is the header's tail: with total 60 and extraSize 10, the fields must
            // end by offset 50.
            if (f.failed || f.pos > total - extraSize) {
                walk.ReportDamage(pos, "name outside the header");
                break;
            }
            const std::string_view extra = std::string_view(header).substr(static_cast<size_t>(total - extraSize));
            if (type == kServiceHeader) {
                // The archive comment, unless encrypted with the data.
                if (m.name == kCommentName && !ExtraRecord(extra, kEncryptionRecord)) {
                    // The shift binds tighter than the mask: 0x180 >> 7 & 7 is 3, so not stored,
                    // while 0x05 gives 0.
                    const bool stored = (m.compression >> kMethodShift & kMethodMask) == 0;
                    std::string text = CommentData(walk, pos + total, data, stored);
                    if (!walk.ReadFailed()) walk.SetArchiveComment(std::move(text), true);
                }
            } else if (!(m.flags & kFileDirectory)) {
                TEntry_Rec entry;
                entry.Name = std::string(m.name);
                entry.Utf8 = true;
                // The header's own time wins; the extra area is searched only without it.
                entry.DateTime = m.unixTime ? UnixDateTime(*m.unixTime) : ExtraMtime(extra);
                entry.Size = m.size;
                entry.Compressed = data;
                entry.Ratio = CompressionRatio(m.size, data);
                entry.CRC = m.crc.value_or(0);
                entry.Attributes = AttributeLettersOf(static_cast<uint32_t>(m.attributes), m.host == kUnixHost);
                walk.AppendEntry(std::move(entry), {pos, pos + total});
            }
            // A folder's data counts too; service data does not, though pos still moves past it.
            if (type == kFileHeader) bytesRead += static_cast<int64_t>(data);
        }
        pos = next;
        walk.PublishProgress(bytesRead, pos, archiveSize);
        if (type == kEndHeader || walk.Stopped()) break;
    }
    walk.End();
}

}  // namespace skiffrail
