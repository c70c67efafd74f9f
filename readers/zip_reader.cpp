#include <algorithm>
#include <optional>
#include <unordered_map>

#include "access/block_reader.h"
#include "core/listing_state.h"
#include "readers/directory_readers.h"
#include "readers/dos_date_time.h"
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
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr size_t kCentralFixedSize = 46;
constexpr size_t kEndRecordSize = 22;

uint64_t BufferUInt64(size_t offset) {
    return BufferUInt32(offset) | static_cast<uint64_t>(BufferUInt32(offset + 4)) << 32;
}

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
        if (archiveSize_ < static_cast<int32_t>(kEndRecordSize)) return false;
        const uint64_t from = end_ > 65536 ? end_ - 65536 : 0;
        const size_t length = static_cast<size_t>(end_ - from);
        ReadBlock(from, length);
        // The record ends the archive; its comment, up to 65,535 bytes, comes last. A record
        // whose comment does not reach the end is taken only when no exact one exists.
        std::optional<size_t> found;
        for (size_t i = length - kEndRecordSize + 1; i-- > 0;) {
            if (BufferUInt32(i) != kEndOfCentralDirectory) continue;
            if (i + kEndRecordSize + BufferUInt16(i + 20) == length) {
                found = i;
                break;
            }
            if (!found) found = i;
        }
        if (!found) return false;
        const size_t at = *found;
        const uint64_t record = from + at;
        size = BufferUInt32(at + 12);
        offset = BufferUInt32(at + 16);
        if ((offset == kAllBits || size == kAllBits || BufferUInt16(at + 10) == 0xFFFF) && record >= 20) {
            ReadBlock(record - 20, 20);
            if (BufferUInt32(0) == kZip64Locator) {
                ReadBlock(BufferUInt64(8), 56);
                if (BufferUInt32(0) == kZip64EndOfCentralDirectory) {
                    size = BufferUInt64(40);
                    offset = BufferUInt64(48);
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
        for (uint64_t pos = offset; pos + kCentralFixedSize <= stop;) {
            // Records are taken from 64 KiB windows; a record that does not fit is read anew
            // at its own offset.
            if (pos < window || pos + kCentralFixedSize > window + windowLength) {
                window = pos;
                windowLength = static_cast<size_t>(std::min<uint64_t>(kReadBufferSize, stop - pos));
                ReadBlock(window, windowLength);
            }
            size_t at = static_cast<size_t>(pos - window);
            if (BufferUInt32(at) != kCentralHeader) return;
            const size_t nameLength = BufferUInt16(at + 28);
            const size_t extraLength = BufferUInt16(at + 30);
            const size_t commentLength = BufferUInt16(at + 32);
            MemberSizes m{BufferUInt32(at + 16), BufferUInt32(at + 20), BufferUInt32(at + 24)};
            uint64_t localHeader = BufferUInt32(at + 42);
            if (m.compressed == kAllBits || m.size == kAllBits || localHeader == kAllBits) {
                const size_t needed = kCentralFixedSize + nameLength + extraLength;
                if (at + needed > windowLength && needed <= kReadBufferSize && pos + needed <= stop) {
                    window = pos;
                    windowLength = needed;
                    ReadBlock(window, windowLength);
                    at = 0;
                }
                if (at + needed <= windowLength) ReadZip64Extra(at + kCentralFixedSize + nameLength, extraLength, m, localHeader);
            }
            members_.emplace(localHeader, m);
            pos += kCentralFixedSize + nameLength + extraLength + commentLength;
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
        ReadBlock(header + 4, 256);
        const uint16_t flag = BufferUInt16(2);
        const uint32_t stamp = static_cast<uint32_t>(BufferUInt16(8)) << 16 | BufferUInt16(6);
        MemberSizes m{BufferUInt32(10), BufferUInt32(14), BufferUInt32(18)};
        const uint16_t nameLength = BufferUInt16(22);
        const uint16_t extraLength = BufferUInt16(24);

        const uint64_t nameOffset = header + 30;
        ReadBlock(nameOffset, nameLength);
        TEntry_Rec entry;
        entry.Name = BufferText(nameLength);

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
        uint64_t next = nameOffset + nameLength + extraLength + m.compressed;
        if (next <= end && (flag & kStreamedFlag)) next += DataDescriptorLength(next);
        if (next > end) {
            ReportDamage(static_cast<uint32_t>(header), "member data runs past the end of the archive");
            break;
        }

        const bool directory = m.size == 0 && m.compressed == 0 && !entry.Name.empty() && entry.Name.back() == '/';
        if (!directory) {
            entry.DateTime = DosDateTime(stamp);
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
