#include <algorithm>
#include <optional>
#include <unordered_map>

#include "access/block_reader.h"
#include "core/listing_state.h"
#include "readers/directory_readers.h"
#include "readers/dos_date_time.h"
#include "readers/utf8_text.h"
#include "readers/walk.h"

namespace skiffrail {

namespace {

constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndOfCentralDirectory = 0x06054B50;
constexpr uint32_t kZip64EndOfCentralDirectory = 0x06064B50;
constexpr uint32_t kZip64Locator = 0x07064B50;
constexpr uint32_t kDigitalSignature = 0x05054B50;
constexpr uint32_t kArchiveExtraData = 0x08064B50;
constexpr uint32_t kDataDescriptor = 0x08074B50;
constexpr uint32_t kAllBits = 0xFFFFFFFFu;
constexpr uint16_t kStreamedFlag = 0x0008;
constexpr uint16_t kUtf8Flag = 0x0800;  // the name (and comment) are UTF-8
constexpr uint16_t kZip64ExtraId = 0x0001;
// Extra fields that only Unix archivers write: UID/GID of any size ("ux") and the older
// 16-bit one ("Ux").
constexpr uint16_t kUnixIdsExtraId = 0x7875;
constexpr uint16_t kUnixIds16ExtraId = 0x7855;
constexpr uint8_t kUnixHost = 3;  // the host byte of "version made by"

// Field offsets from the start of each record, as the format names them.
namespace local {
constexpr size_t kFlags = 6, kTime = 10, kDate = 12, kCrc = 14, kCompressed = 18, kSize = 22, kNameLength = 26,
                 kExtraLength = 28, kFixedSize = 30;
}  // namespace local
namespace central {
constexpr size_t kVersionMadeBy = 4, kCrc = 16, kCompressed = 20, kSize = 24, kNameLength = 28, kExtraLength = 30, kCommentLength = 32,
                 kLocalHeaderOffset = 42, kFixedSize = 46;
}  // namespace central
namespace end_record {
constexpr size_t kTotalEntries = 10, kDirectorySize = 12, kDirectoryOffset = 16, kCommentLength = 20, kFixedSize = 22;
}  // namespace end_record
namespace zip64_locator {
constexpr size_t kEndRecordOffset = 8, kFixedSize = 20;
}  // namespace zip64_locator
namespace zip64_end {
constexpr size_t kDirectorySize = 40, kDirectoryOffset = 48, kFixedSize = 56;
}  // namespace zip64_end

// The records that may follow the last member's data.
bool IsTrailingRecord(uint32_t signature) {
    return signature == kCentralHeader || signature == kEndOfCentralDirectory ||
           signature == kZip64EndOfCentralDirectory || signature == kDigitalSignature ||
           signature == kArchiveExtraData;
}

bool IsRecordAfterData(uint32_t signature) { return signature == kLocalHeader || IsTrailingRecord(signature); }

struct MemberSizes {
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t size = 0;
    bool madeOnUnix = false;  // known only from the central directory
};

// The central directory's sizes and CRCs by local header offset. It is read at most once per
// listing, and only when a member's local header does not carry its sizes (written as a stream,
// or with Zip64 placeholders).
class CentralDirectory {
public:
    // archiveSize is -1 when the source does not tell it; the directory cannot be found then.
    CentralDirectory(int32_t archiveSize, uint64_t end) : archiveSize_(archiveSize), end_(end) {}

    std::optional<MemberSizes> Find(uint64_t localHeader) {
        if (!loaded_) Load();
        loaded_ = true;
        const auto it = members_.find(localHeader);
        if (it == members_.end()) return std::nullopt;
        return it->second;
    }

private:
    // Where the central directory lies, from the end-of-central-directory record (or its Zip64
    // form); false when the archive has none that can be found.
    bool Locate(uint64_t& offset, uint64_t& size) {
        if (archiveSize_ < static_cast<int32_t>(end_record::kFixedSize)) return false;
        const uint64_t from = end_ > 65536 ? end_ - 65536 : 0;
        const size_t length = static_cast<size_t>(end_ - from);
        ReadBlock(from, length);
        // The record ends the archive; its comment, up to 65,535 bytes, comes last. A record
        // whose comment does not reach the end is taken only when no exact one exists.
        std::optional<size_t> found;
        for (size_t i = length - end_record::kFixedSize + 1; i-- > 0;) {
            if (BufferUInt32(i) != kEndOfCentralDirectory) continue;
            if (i + end_record::kFixedSize + BufferUInt16(i + end_record::kCommentLength) == length) {
                found = i;
                break;
            }
            if (!found) found = i;
        }
        if (!found) return false;
        const size_t at = *found;
        const uint64_t record = from + at;
        size = BufferUInt32(at + end_record::kDirectorySize);
        offset = BufferUInt32(at + end_record::kDirectoryOffset);
        const bool zip64 = offset == kAllBits || size == kAllBits || BufferUInt16(at + end_record::kTotalEntries) == 0xFFFF;
        // The Zip64 locator lies just before the record and names the Zip64 end record.
        if (zip64 && record >= zip64_locator::kFixedSize) {
            ReadBlock(record - zip64_locator::kFixedSize, zip64_locator::kFixedSize);
            if (BufferUInt32(0) == kZip64Locator) {
                ReadBlock(BufferUInt64(zip64_locator::kEndRecordOffset), zip64_end::kFixedSize);
                if (BufferUInt32(0) == kZip64EndOfCentralDirectory) {
                    size = BufferUInt64(zip64_end::kDirectorySize);
                    offset = BufferUInt64(zip64_end::kDirectoryOffset);
                }
            }
        }
        return true;
    }

    void Load() {
        uint64_t offset = 0, size = 0;
        if (!Locate(offset, size)) return;
        if (offset >= end_) return;
        const uint64_t stop = offset + std::min(size, end_ - offset);
        uint64_t window = 0;
        size_t windowLength = 0;
        for (uint64_t pos = offset; pos + central::kFixedSize <= stop;) {
            // Records are taken from 64 KiB windows; a record that does not fit is read anew
            // at its own offset.
            if (pos < window || pos + central::kFixedSize > window + windowLength) {
                window = pos;
                windowLength = static_cast<size_t>(std::min<uint64_t>(kReadBufferSize, stop - pos));
                ReadBlock(window, windowLength);
            }
            size_t at = static_cast<size_t>(pos - window);
            if (BufferUInt32(at) != kCentralHeader) return;
            const size_t nameLength = BufferUInt16(at + central::kNameLength);
            const size_t extraLength = BufferUInt16(at + central::kExtraLength);
            const size_t commentLength = BufferUInt16(at + central::kCommentLength);
            MemberSizes m{BufferUInt32(at + central::kCrc), BufferUInt32(at + central::kCompressed),
                          BufferUInt32(at + central::kSize), BufferUInt16(at + central::kVersionMadeBy) >> 8 == kUnixHost};
            uint64_t localHeader = BufferUInt32(at + central::kLocalHeaderOffset);
            if (m.compressed == kAllBits || m.size == kAllBits || localHeader == kAllBits) {
                const size_t needed = central::kFixedSize + nameLength + extraLength;
                if (at + needed > windowLength && needed <= kReadBufferSize && pos + needed <= stop) {
                    window = pos;
                    windowLength = needed;
                    ReadBlock(window, windowLength);
                    at = 0;
                }
                if (at + needed <= windowLength)
                    ReadZip64Extra(at + central::kFixedSize + nameLength, extraLength, m, localHeader);
            }
            members_.emplace(localHeader, m);
            pos += central::kFixedSize + nameLength + extraLength + commentLength;
        }
    }

    // The Zip64 extended information field holds the 64-bit values of the fields that are all
    // ones, in this order.
    static void ReadZip64Extra(size_t at, size_t length, MemberSizes& m, uint64_t& localHeader) {
        for (size_t p = at; p + 4 <= at + length;) {
            const uint16_t id = BufferUInt16(p);
            const size_t fieldLength = BufferUInt16(p + 2);
            const size_t fieldEnd = std::min(p + 4 + fieldLength, at + length);
            if (id == kZip64ExtraId) {
                size_t q = p + 4;
                for (uint64_t* value : {&m.size, &m.compressed, &localHeader}) {
                    if (*value != kAllBits) continue;
                    if (q + 8 > fieldEnd) break;
                    *value = BufferUInt64(q);
                    q += 8;
                }
                return;
            }
            p = fieldEnd;
        }
    }

    int32_t archiveSize_;
    uint64_t end_;
    bool loaded_ = false;
    std::unordered_map<uint64_t, MemberSizes> members_;
};

// The length of the data descriptor at offset: 12 or 20 bytes (32- or 64-bit sizes), 4 more
// with its optional signature. The length chosen is the one after which a ZIP record begins.
uint64_t DataDescriptorLength(uint64_t offset) {
    ReadBlock(offset, 28);
    const bool signature = BufferUInt32(0) == kDataDescriptor;
    const std::initializer_list<uint64_t> withSignature = {16, 24, 12, 20};
    const std::initializer_list<uint64_t> without = {12, 20};
    for (uint64_t length : signature ? withSignature : without)
        if (IsRecordAfterData(BufferUInt32(length))) return length;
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
LocalHeader ReadLocalHeader(uint64_t header) {
    constexpr size_t base = 4;  // the buffer starts after the signature
    ReadBlock(header + base, 256);
    LocalHeader h;
    h.flags = BufferUInt16(local::kFlags - base);
    h.stamp = static_cast<uint32_t>(BufferUInt16(local::kDate - base)) << 16 | BufferUInt16(local::kTime - base);
    h.sizes = {BufferUInt32(local::kCrc - base), BufferUInt32(local::kCompressed - base), BufferUInt32(local::kSize - base)};
    h.nameLength = BufferUInt16(local::kNameLength - base);
    h.extraLength = BufferUInt16(local::kExtraLength - base);
    return h;
}

// Whether the extra field of length bytes at offset holds a field that only Unix archivers write.
bool HasUnixExtraField(uint64_t offset, uint16_t length) {
    ReadBlock(offset, length);
    for (size_t p = 0; p + 4 <= length; p += 4 + static_cast<size_t>(BufferUInt16(p + 2))) {
        const uint16_t id = BufferUInt16(p);
        if (id == kUnixIdsExtraId || id == kUnixIds16ExtraId) return true;
    }
    return false;
}

bool HasNonAscii(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
}

uint32_t Clamp32(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, kAllBits)); }

}  // namespace

void ReadZipDirectory() {
    BeginWalk(0, GetArchiveSize());
    const int32_t archiveSize = FileInfo.TotalBytes;
    const uint64_t end = WalkLimit(archiveSize);
    CentralDirectory central(archiveSize, end);

    ReadBlock(0, 4);
    uint32_t signature = BufferUInt32(0);
    // An empty archive is its end-of-central-directory record alone.
    if (signature != kLocalHeader && signature != kEndOfCentralDirectory)
        ReportDamage(0, "no ZIP local header at the start");

    for (uint64_t header = 0; signature == kLocalHeader;) {
        const LocalHeader fixed = ReadLocalHeader(header);
        const uint16_t flag = fixed.flags;
        MemberSizes m = fixed.sizes;
        const uint16_t nameLength = fixed.nameLength;
        const uint16_t extraLength = fixed.extraLength;

        const uint64_t nameOffset = header + local::kFixedSize;
        ReadBlock(nameOffset, nameLength);
        TEntry_Rec entry;
        entry.Name = BufferText(nameLength);
        // Without the UTF-8 flag, a Unix archiver's name is the system's bytes, UTF-8 when they
        // are well-formed as such; the extra field tells a Unix archiver while it is at hand. An
        // ASCII name reads the same either way, so its extra field is not looked at.
        const bool markedUtf8 = (flag & kUtf8Flag) != 0;
        const bool maybeUnixUtf8 = !markedUtf8 && HasNonAscii(entry.Name) && IsValidUtf8(entry.Name);
        const bool unixExtra = maybeUnixUtf8 && HasUnixExtraField(nameOffset + nameLength, extraLength);

        // A member written as a stream has zeros here (a writer may know the size but not the
        // compressed size or the CRC), a Zip64 one all ones; the central directory has the real
        // values.
        const bool streamed = (flag & kStreamedFlag) && (m.compressed == 0 || m.crc == 0);
        if (streamed || m.compressed == kAllBits || m.size == kAllBits) {
            const auto found = central.Find(header);
            if (!found) {
                ReportDamage(static_cast<uint32_t>(header),
                             "member sizes are only in a central directory that cannot be found");
                break;
            }
            m = *found;
        }
        entry.Utf8 = markedUtf8 || (maybeUnixUtf8 && (unixExtra || m.madeOnUnix));
        uint64_t next = nameOffset + nameLength + extraLength + m.compressed;
        if (next <= end && (flag & kStreamedFlag)) next += DataDescriptorLength(next);
        if (next > end) {
            ReportDamage(static_cast<uint32_t>(header), "member data runs past the end of the archive");
            break;
        }

        const bool directory = m.size == 0 && m.compressed == 0 && !entry.Name.empty() && entry.Name.back() == '/';
        if (!directory) {
            entry.DateTime = DosDateTime(fixed.stamp);
            entry.Size = Clamp32(m.size);
            entry.Compressed = Clamp32(m.compressed);
            entry.Ratio = CompressionRatio(entry.Size, entry.Compressed);
            entry.CRC = m.crc;
            AppendEntry(std::move(entry));
        }
        PublishProgress(static_cast<int64_t>(next), next, archiveSize);

        ReadBlock(next, 4);
        signature = BufferUInt32(0);
        if (WalkStopped()) break;
        if (signature == kLocalHeader) {
            header = next;
        } else if (!IsTrailingRecord(signature)) {
            ReportDamage(static_cast<uint32_t>(next), next + 4 > end ? "the archive ends without its central directory"
                                                                     : "no ZIP header where the next member should begin");
        }
    }
    EndWalk();
}

}  // namespace skiffrail
