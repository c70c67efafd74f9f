#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "access/block_reader.h"
#include "core/listing_state.h"
#include "readers/crc32.h"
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
constexpr uint16_t kUnicodePathId = 0x7075;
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
constexpr size_t kVersionMadeBy = 4, kFlags = 8, kTime = 12, kDate = 14, kCrc = 16, kCompressed = 20, kSize = 24, kNameLength = 28, kExtraLength = 30, kCommentLength = 32,
                 kLocalHeaderOffset = 42, kFixedSize = 46;
}  // namespace central
namespace end_record {
constexpr size_t kTotalEntries = 10, kDirectorySize = 12, kDirectoryOffset = 16, kCommentLength = 20, kFixedSize = 22;
}  // namespace end_record
namespace zip64_locator {
constexpr size_t kEndRecordOffset = 8, kFixedSize = 20;
}  // namespace zip64_locator
namespace zip64_end {
constexpr size_t kTotalEntries = 32, kDirectorySize = 40, kDirectoryOffset = 48, kFixedSize = 56;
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

bool SignatureAt(uint64_t offset, uint32_t signature) {
    ReadBlock(offset, 4);
    return BufferUInt32(0) == signature;
}

// The central directory's sizes and CRCs by local header offset. It is read at most once per
// listing, and only when the walk needs it: a member's local header does not carry its sizes
// (written as a stream, or with Zip64 placeholders), or bytes that are no header stand where a
// member should begin.
class CentralDirectory {
public:
    // archiveSize is -1 when the source does not tell it; the directory cannot be found then.
    CentralDirectory(int32_t archiveSize, uint64_t end) : archiveSize_(archiveSize), end_(end) {}

    std::optional<MemberSizes> Find(uint64_t localHeader) {
        LoadOnce();
        const auto it = members_.find(localHeader);
        if (it == members_.end()) return std::nullopt;
        return it->second;
    }

    // The first member recorded at offset or after it whose local header is there.
    std::optional<uint64_t> NextMember(uint64_t offset) {
        LoadOnce();
        for (auto it = members_.lower_bound(offset); it != members_.end(); ++it)
            if (SignatureAt(it->first, kLocalHeader)) return it->first;
        return std::nullopt;
    }

    // Where the central directory lies, from the end-of-central-directory record (or its Zip64
    // form), and where it should end: at that record; entries is the number of records it
    // declares. False when the archive has none that can be found.
    bool Locate(uint64_t& offset, uint64_t& size, uint64_t& directoryEnd, uint64_t& entries) {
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
        directoryEnd = record;
        size = BufferUInt32(at + end_record::kDirectorySize);
        offset = BufferUInt32(at + end_record::kDirectoryOffset);
        entries = BufferUInt16(at + end_record::kTotalEntries);
        const bool zip64 = offset == kAllBits || size == kAllBits || BufferUInt16(at + end_record::kTotalEntries) == 0xFFFF;
        // The Zip64 locator lies just before the record and names the Zip64 end record.
        if (zip64 && record >= zip64_locator::kFixedSize) {
            ReadBlock(record - zip64_locator::kFixedSize, zip64_locator::kFixedSize);
            if (BufferUInt32(0) == kZip64Locator) {
                // Bytes in front of an archive whose offsets were not adjusted move the Zip64
                // end record too; without extensible data it lies right before the locator.
                const uint64_t locator = record - zip64_locator::kFixedSize;
                uint64_t zip64End = BufferUInt64(zip64_locator::kEndRecordOffset);
                if (!SignatureAt(zip64End, kZip64EndOfCentralDirectory) && locator >= zip64_end::kFixedSize)
                    zip64End = locator - zip64_end::kFixedSize;
                ReadBlock(zip64End, zip64_end::kFixedSize);
                if (BufferUInt32(0) == kZip64EndOfCentralDirectory) {
                    size = BufferUInt64(zip64_end::kDirectorySize);
                    offset = BufferUInt64(zip64_end::kDirectoryOffset);
                    entries = BufferUInt64(zip64_end::kTotalEntries);
                    directoryEnd = zip64End;
                }
            }
        }
        return true;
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

private:
    void LoadOnce() {
        if (!loaded_) Load();
        loaded_ = true;
    }

    void Load() {
        uint64_t offset = 0, size = 0, directoryEnd = 0, entries = 0;
        if (!Locate(offset, size, directoryEnd, entries)) return;
        // Bytes in front of the archive (a self-extractor's program, padding) move every offset
        // it records, unless its writer adjusted them: the directory then ends at the end record.
        uint64_t shift = 0;
        if (offset < end_ && !SignatureAt(offset, kCentralHeader) && size <= directoryEnd &&
            directoryEnd - size > offset && SignatureAt(directoryEnd - size, kCentralHeader))
            shift = directoryEnd - size - offset;
        offset += shift;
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
            if (localHeader < end_ - shift) members_.emplace(localHeader + shift, m);
            pos += central::kFixedSize + nameLength + extraLength + commentLength;
        }
    }

    int32_t archiveSize_;
    uint64_t end_;
    bool loaded_ = false;
    std::map<uint64_t, MemberSizes> members_;  // ordered, to find the next member after junk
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

// The name of a Unicode Path extra field (version 1) among the extra fields at ReadBuffer[at,
// at + length), when the CRC it keeps of the header's name matches: the header's name was then
// written from it (a stand-in for what the header's code page could not hold).
std::optional<std::string> UnicodePathName(size_t at, size_t length, const std::string& headerName) {
    const size_t end = std::min(at + length, kReadBufferSize);
    constexpr size_t kVersion = 4, kNameCrc = 5, kName = 9;  // from the field's start
    for (size_t p = at; p + 4 <= end;) {
        const size_t fieldEnd = p + 4 + BufferUInt16(p + 2);
        if (fieldEnd > end) break;
        if (BufferUInt16(p) == kUnicodePathId && fieldEnd > p + kName && ReadBuffer[p + kVersion] == 1 &&
            BufferUInt32(p + kNameCrc) == Crc32(headerName))
            return std::string(reinterpret_cast<const char*>(ReadBuffer.data()) + p + kName, fieldEnd - p - kName);
        p = fieldEnd;
    }
    return std::nullopt;
}

// Whether the extra fields at ReadBuffer[at, at + length) hold one that only Unix archivers write.
bool HasUnixExtraField(size_t at, size_t length) {
    const size_t end = std::min(at + length, kReadBufferSize);
    for (size_t p = at; p + 4 <= end; p += 4 + static_cast<size_t>(BufferUInt16(p + 2))) {
        const uint16_t id = BufferUInt16(p);
        if (id == kUnixIdsExtraId || id == kUnixIds16ExtraId) return true;
    }
    return false;
}

bool HasNonAscii(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
}

// A member as the central directory records it.
struct CentralRow {
    TEntry_Rec entry;
    uint64_t localHeader = 0;
    uint64_t dataEnd = 0;  // the least end of its local header, name and data
    bool directory = false;
};

// The members from the central directory alone, read in one or a few large blocks, for a
// source where each read costs a round trip. They are the walk's rows only when the directory
// adds up: it lies right before its end record, holds the number of records that record
// declares, and names members that follow one another from the archive's first byte, each
// with room for its name and data before the next. False, with nothing listed, when it does
// not; true when the listing ended here (also when a read failed or a stop came).
bool ListFromCentralDirectory(CentralDirectory& central, int32_t archiveSize) {
    uint64_t offset = 0, size = 0, directoryEnd = 0, entries = 0;
    if (!central.Locate(offset, size, directoryEnd, entries)) return WalkStopped();
    if (offset + size != directoryEnd || entries > size / central::kFixedSize) return WalkStopped();
    ReadAhead(offset, size);

    std::vector<CentralRow> rows;
    rows.reserve(static_cast<size_t>(std::min<uint64_t>(entries, 1 << 16)));  // the rest as records arrive
    uint64_t window = 0;
    size_t windowLength = 0;
    for (uint64_t pos = offset; pos < directoryEnd;) {
        if (pos < window || pos + central::kFixedSize > window + windowLength) {
            window = pos;
            windowLength = static_cast<size_t>(std::min<uint64_t>(kReadBufferSize, directoryEnd - pos));
            ReadBlock(window, windowLength);
        }
        size_t at = static_cast<size_t>(pos - window);
        if (WalkStopped()) return true;
        if (pos + central::kFixedSize > directoryEnd || BufferUInt32(at) != kCentralHeader) return false;
        const size_t nameLength = BufferUInt16(at + central::kNameLength);
        const size_t extraLength = BufferUInt16(at + central::kExtraLength);
        const size_t needed = central::kFixedSize + nameLength + extraLength + BufferUInt16(at + central::kCommentLength);
        if (pos + needed > directoryEnd) return false;
        if (at + needed > windowLength) {
            window = pos;
            windowLength = static_cast<size_t>(std::min<uint64_t>(kReadBufferSize, directoryEnd - pos));
            if (needed > windowLength) return false;
            ReadBlock(window, windowLength);
            at = 0;
            if (WalkStopped()) return true;
        }
        const uint16_t flag = BufferUInt16(at + central::kFlags);
        MemberSizes m{BufferUInt32(at + central::kCrc), BufferUInt32(at + central::kCompressed),
                      BufferUInt32(at + central::kSize), BufferUInt16(at + central::kVersionMadeBy) >> 8 == kUnixHost};
        CentralRow row;
        row.localHeader = BufferUInt32(at + central::kLocalHeaderOffset);
        const size_t extraAt = at + central::kFixedSize + nameLength;
        if (m.compressed == kAllBits || m.size == kAllBits || row.localHeader == kAllBits)
            CentralDirectory::ReadZip64Extra(extraAt, extraLength, m, row.localHeader);

        // The same steps as the walk's, on the directory's copy of each header field.
        TEntry_Rec& entry = row.entry;
        entry.Name = std::string(reinterpret_cast<const char*>(ReadBuffer.data()) + at + central::kFixedSize, nameLength);
        const bool markedUtf8 = (flag & kUtf8Flag) != 0;
        // Whether an unmarked name that reads as UTF-8 is taken for one depends on the local
        // header's extra fields; such a member is left to the walk.
        const bool maybeUnixUtf8 = !markedUtf8 && HasNonAscii(entry.Name) && IsValidUtf8(entry.Name);
        if (std::optional<std::string> unicodeName = UnicodePathName(extraAt, extraLength, entry.Name)) {
            entry.Name = std::move(*unicodeName);
            entry.Utf8 = true;
        } else if (maybeUnixUtf8) {
            return false;
        } else {
            entry.Utf8 = markedUtf8;
        }
        row.directory = m.size == 0 && m.compressed == 0 && !entry.Name.empty() && entry.Name.back() == '/';
        entry.DateTime = DosDateTime(static_cast<uint32_t>(BufferUInt16(at + central::kDate)) << 16 |
                                     BufferUInt16(at + central::kTime));
        entry.Size = m.size;
        entry.Compressed = m.compressed;
        entry.Ratio = CompressionRatio(m.size, m.compressed);
        entry.CRC = m.crc;

        // The first member starts the archive, each other one where the one before it has room
        // to end.
        if (rows.empty() ? row.localHeader != 0 : row.localHeader < rows.back().dataEnd) return false;
        if (row.localHeader >= offset || m.compressed > offset) return false;
        row.dataEnd = row.localHeader + local::kFixedSize + nameLength + m.compressed;
        rows.push_back(std::move(row));
        pos += needed;
    }
    if (rows.size() != entries) return false;
    if (!rows.empty() && rows.back().dataEnd > offset) return false;
    if (ReadFailed()) return true;

    // The walk publishes, after each member, where the next record begins.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (WalkStopped()) return true;
        const uint64_t next = i + 1 < rows.size() ? rows[i + 1].localHeader : offset;
        if (!rows[i].directory) AppendEntry(std::move(rows[i].entry));
        PublishProgress(static_cast<int64_t>(next), next, archiveSize);
    }
    return true;
}

}  // namespace

bool ZipEndRecordLeadsToMembers() {
    const int32_t archiveSize = GetArchiveSize();
    CentralDirectory central(archiveSize, WalkLimit(archiveSize));
    return central.NextMember(0).has_value() && !WalkStopped();
}

void ReadZipDirectory() {
    BeginWalk(0, GetArchiveSize());
    const int32_t archiveSize = FileInfo.TotalBytes;
    const uint64_t end = WalkLimit(archiveSize);
    CentralDirectory central(archiveSize, end);
    if (SourcePrefersFewReads() && ListFromCentralDirectory(central, archiveSize)) {
        EndWalk();
        return;
    }

    ReadBlock(0, 4);
    uint32_t signature = BufferUInt32(0);
    uint64_t header = 0;
    // An empty archive is its end-of-central-directory record alone. Bytes in front of the first
    // member (a self-extractor's program, padding, a split archive's mark): the central
    // directory says where the members begin.
    if (signature != kLocalHeader && signature != kEndOfCentralDirectory) {
        if (const auto first = central.NextMember(0)) {
            header = *first;
            signature = kLocalHeader;
        } else {
            ReportDamage(0, "no ZIP local header at the start");
        }
    }

    while (signature == kLocalHeader) {
        const LocalHeader fixed = ReadLocalHeader(header);
        const uint16_t flag = fixed.flags;
        MemberSizes m = fixed.sizes;
        const uint16_t nameLength = fixed.nameLength;
        const uint16_t extraLength = fixed.extraLength;

        const uint64_t nameOffset = header + local::kFixedSize;
        // The name and the extra field in one read: a Unicode Path field there names the member.
        ReadBlock(nameOffset, static_cast<uint64_t>(nameLength) + extraLength);
        TEntry_Rec entry;
        entry.Name = BufferText(nameLength);
        // Without the UTF-8 flag, a Unix archiver's name is the system's bytes, UTF-8 when they
        // are well-formed as such; the extra field tells a Unix archiver.
        const bool markedUtf8 = (flag & kUtf8Flag) != 0;
        const bool maybeUnixUtf8 = !markedUtf8 && HasNonAscii(entry.Name) && IsValidUtf8(entry.Name);
        const bool unixExtra = maybeUnixUtf8 && HasUnixExtraField(nameLength, extraLength);
        std::optional<std::string> unicodeName = UnicodePathName(nameLength, extraLength, entry.Name);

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
        if (unicodeName) {
            entry.Name = std::move(*unicodeName);
            entry.Utf8 = true;
        } else {
            entry.Utf8 = markedUtf8 || (maybeUnixUtf8 && (unixExtra || m.madeOnUnix));
        }
        // A Zip64 size may be anything up to 2^64 - 1: a step that would wrap round to an earlier
        // header runs past the end instead. The data starts below 2^32, so only the sum can wrap.
        const uint64_t dataAt = nameOffset + nameLength + extraLength;
        uint64_t next = dataAt <= end && m.compressed <= end - dataAt ? dataAt + m.compressed : end + 1;
        if (next <= end && (flag & kStreamedFlag)) next += DataDescriptorLength(next);
        if (next > end) {
            ReportDamage(static_cast<uint32_t>(header), "member data runs past the end of the archive");
            break;
        }

        if (ReadFailed()) break;  // the header or the name is zeros, not this member's
        const bool directory = m.size == 0 && m.compressed == 0 && !entry.Name.empty() && entry.Name.back() == '/';
        if (!directory) {
            entry.DateTime = DosDateTime(fixed.stamp);
            entry.Size = m.size;
            entry.Compressed = m.compressed;
            entry.Ratio = CompressionRatio(m.size, m.compressed);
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
            // Bytes that are no header: damage, unless the central directory records members
            // after them.
            if (const auto resumed = central.NextMember(next)) {
                header = *resumed;
                signature = kLocalHeader;
            } else {
                ReportDamage(static_cast<uint32_t>(next), next + 4 > end ? "the archive ends without its central directory"
                                                                         : "no ZIP header where the next member should begin");
            }
        }
    }
    EndWalk();
}

}  // namespace skiffrail
