// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/little_endian.h"
#include "core/utf16_text.h"
#include "core/utf8_text.h"
#include "formats/iso9660/iso9660_archive_format.h"
#include "readers/dos_date_time.h"
#include "readers/field_texts.h"
#include "readers/walk.h"

namespace skiffrail {

namespace {

// The volume descriptors begin at sector 16, after the system area; directory records never
// cross a sector.
constexpr uint64_t kSector = 2048;
constexpr uint64_t kDescriptorsAt = 16 * kSector;
constexpr int kMaxDescriptors = 64;
constexpr uint8_t kPrimaryDescriptor = 1, kSupplementaryDescriptor = 2, kTerminator = 255;

// Field offsets of a volume descriptor and of a directory record, as the format names them.
namespace descriptor {
constexpr size_t kType = 0, kIdentifier = 1, kVersion = 6, kEscapes = 88, kBlockSize = 128, kRootRecord = 156;
}  // namespace descriptor
namespace record {
constexpr size_t kLength = 0, kExtendedLength = 1, kExtent = 2, kDataLength = 10, kDate = 18, kFlags = 25,
                 kNameLength = 32, kName = 33, kFixedSize = 33;
}  // namespace record
constexpr uint8_t kHiddenFlag = 0x01, kDirectoryFlag = 0x02, kAssociatedFlag = 0x04, kMultiExtentFlag = 0x80;

// Directories read at a time; a directory nested deeper than this is damage (no real image
// comes near).
constexpr uint64_t kDirectoryRead = 64 * 1024;
constexpr size_t kMaxDepth = 256;
constexpr int kMaxContinuations = 32;

constexpr uint32_t kUnixTypeMask = 0170000, kUnixSymbolicLink = 0120000, kUnixDirectory = 0040000;
constexpr uint32_t kOwnerWrite = 0200;
constexpr uint16_t kReadOnly = 0x01, kHidden = 0x02;

const uint8_t* BytesOf(std::string_view b, size_t at) { return reinterpret_cast<const uint8_t*>(b.data()) + at; }
uint32_t U32At(std::string_view b, size_t at) { return at + 4 > b.size() ? 0 : LittleEndian32(BytesOf(b, at)); }
uint16_t U16At(std::string_view b, size_t at) { return at + 2 > b.size() ? 0 : LittleEndian16(BytesOf(b, at)); }
uint8_t U8At(std::string_view b, size_t at) { return at < b.size() ? static_cast<uint8_t>(b[at]) : 0; }

std::string BytesAt(Walk& walk, uint64_t offset, uint64_t count) {
    const BlockView b = walk.ReadBlock(offset, count);
    return std::string(reinterpret_cast<const char*>(b.Data()), b.Count());
}

// Seconds since 1970 UTC of a local date and time and its offset from UTC in quarter hours;
// nothing for a date that is no calendar date.
std::optional<int64_t> UtcSeconds(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                  unsigned second, int8_t quarterHours) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    const int64_t days = OleDays(year, month, day) - OleDays(1970, 1, 1);
    return days * 86400 + hour * 3600 + minute * 60 + second - int64_t{quarterHours} * 15 * 60;
}

// The 7-byte date of a directory record (and of a short Rock Ridge time).
std::optional<int64_t> RecordDate(std::string_view d) {
    if (d.size() < 7) return std::nullopt;
    return UtcSeconds(1900 + U8At(d, 0), U8At(d, 1), U8At(d, 2), U8At(d, 3), U8At(d, 4), U8At(d, 5),
                      static_cast<int8_t>(U8At(d, 6)));
}

// The 17-byte date of a volume descriptor (and of a long Rock Ridge time): digits, then the
// offset.
std::optional<int64_t> DigitsDate(std::string_view d) {
    if (d.size() < 17) return std::nullopt;
    auto number = [&](size_t at, size_t n) -> std::optional<unsigned> {
        unsigned v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (d[i] < '0' || d[i] > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned>(d[i] - '0');
        }
        return v;
    };
    const auto y = number(0, 4), mo = number(4, 2), da = number(6, 2), h = number(8, 2), mi = number(10, 2),
               s = number(12, 2);
    if (!y || !mo || !da || !h || !mi || !s) return std::nullopt;
    return UtcSeconds(static_cast<int>(*y), *mo, *da, *h, *mi, *s, static_cast<int8_t>(U8At(d, 16)));
}

// A Joliet name: UCS-2 (UTF-16 as Windows writes it) big-endian, in UTF-8; an unpaired
// surrogate becomes U+FFFD.
std::string JolietName(std::string_view bytes) { return Utf16BeToUtf8(bytes); }

// A name without its version (";1") and, for an ISO name without an extension, its dot.
std::string WithoutVersion(std::string name, bool isoName) {
    if (const size_t semicolon = name.rfind(';'); semicolon != std::string::npos) name.resize(semicolon);
    if (isoName && name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
}

// Which of the image's trees is walked, and how its names read.
enum class Names { Iso, Joliet, RockRidge };

// What one directory record says of its file or directory.
struct Record {
    std::string name;
    uint64_t extent = 0;  // its first logical block
    uint64_t length = 0;
    uint8_t flags = 0;
    std::optional<int64_t> time;
    std::optional<uint32_t> mode;     // Rock Ridge
    std::optional<uint64_t> childAt;  // Rock Ridge: a directory moved elsewhere, by its block
    bool relocated = false;           // Rock Ridge: the moved directory in its new place
};

// The Rock Ridge entries of a record's system use area and of the areas it continues in. Each
// record continues in areas of its own, so that all the areas read add up to no more than the
// image: beyond it, records that share an area would grow names and reads without bound.
class RockRidge {
public:
    RockRidge(Walk& walk, uint64_t blockSize, uint64_t imageBytes)
        : walk_(walk), block_size_(blockSize), continued_left_(imageBytes) {}

    // Takes the entries into r; what is wrong when the areas do not add up, else null.
    const char* Take(std::string_view area, Record& r) {
        std::string name;
        bool named = false;
        std::string continued;
        for (int continuations = 0;; ++continuations) {
            std::optional<std::pair<uint64_t, uint64_t>> next;  // where the area continues, and its length
            for (size_t at = 0; at + 4 <= area.size();) {
                const std::string_view sig = area.substr(at, 2);
                const size_t length = U8At(area, at + 2);
                if (length < 4 || at + length > area.size()) break;
                const std::string_view e = area.substr(at, length);
                at += length;
                if (sig == "NM" && length >= 5) {
                    const uint8_t flags = U8At(e, 4);
                    if (flags & 0x06) continue;  // "." or "..": no name of its own
                    name.append(e.substr(5));
                    named = true;
                } else if (sig == "PX" && length >= 12) {
                    r.mode = U32At(e, 4);
                } else if (sig == "TF" && length >= 5) {
                    const uint8_t flags = U8At(e, 4);
                    const size_t size = flags & 0x80 ? 17 : 7;
                    // Creation comes first, then modification.
                    const size_t modifiedAt = 5 + (flags & 0x01 ? size : 0);
                    if ((flags & 0x02) && modifiedAt + size <= length) {
                        const std::string_view t = e.substr(modifiedAt, size);
                        r.time = size == 17 ? DigitsDate(t) : RecordDate(t);
                    }
                } else if (sig == "CE" && length >= 28) {
                    next = {static_cast<uint64_t>(U32At(e, 4)) * block_size_ + U32At(e, 12), U32At(e, 20)};
                } else if (sig == "CL" && length >= 12) {
                    r.childAt = U32At(e, 4);
                } else if (sig == "RE") {
                    r.relocated = true;
                } else if (sig == "ST") {
                    break;
                }
            }
            if (!next || next->second == 0) break;
            if (continuations == kMaxContinuations || next->second > block_size_)
                return "Rock Ridge continuation area that does not add up";
            if (next->second > continued_left_) return "Rock Ridge continuation areas larger than the image";
            continued_left_ -= next->second;
            continued = BytesAt(walk_, next->first, next->second);
            area = continued;
        }
        if (named) r.name = std::move(name);
        return nullptr;
    }

private:
    Walk& walk_;
    uint64_t block_size_;
    uint64_t continued_left_;
};

// The extents of the directories walked, by their start and end. Each is walked once: a
// directory whose extent begins where another's does or overlaps it is damage, so that the
// records walked, and the rows, are no more than the image's own bytes hold (a record takes at
// least 34 of them).
class WalkedExtents {
public:
    // Takes [start, start + length) unless it begins where a walked extent does or overlaps one.
    bool Take(uint64_t start, uint64_t length) {
        const uint64_t end = start + length;
        const auto after = extents_.upper_bound(start);
        if (after != extents_.end() && after->first < end) return false;
        if (after != extents_.begin()) {
            const auto before = std::prev(after);
            if (before->first == start || before->second > start) return false;
        }
        extents_.emplace_hint(after, start, end);
        return true;
    }
    size_t Count() const { return extents_.size(); }

private:
    std::map<uint64_t, uint64_t> extents_;
};

// A directory being walked: its bytes are read a piece at a time and kept while its
// subdirectories are walked.
struct Directory {
    uint64_t start = 0, length = 0;
    uint64_t at = 0;  // the next record, from start
    std::string path;
    uint64_t chunkStart = 0;
    std::string chunk;
};

// A file recorded in several extents (each below 4 GiB), listed once they are all read.
struct Pieces {
    Record first;
    uint64_t size = 0;
    uint64_t nextData = 0;  // where the data would go on if the pieces lie one after the other
    bool contiguous = true;
};

class IsoWalk {
public:
    explicit IsoWalk(Walk& walk) : walk_(walk) {}

    void Run() {
        walk_.Begin(0, walk_.GetArchiveSize());
        archive_size_ = walk_.TotalBytes();
        end_ = WalkLimit(archive_size_);
        if (FindRoot()) WalkTree();
        walk_.End();
    }

private:
    // Reads the volume descriptors: the primary one's block size and root, Joliet's root.
    bool FindRoot() {
        std::optional<std::string> primaryRoot, jolietRoot;
        for (int i = 0; i < kMaxDescriptors; ++i) {
            const uint64_t at = kDescriptorsAt + i * kSector;
            const std::string d = BytesAt(walk_, at, kSector);
            if (walk_.ReadFailed()) return false;
            if (d.substr(descriptor::kIdentifier, 5) != "CD001") {
                walk_.ReportDamage(at, at >= end_ ? "the image ends before its volume descriptors do"
                                                  : "no volume descriptor where one should be");
                return false;
            }
            const uint8_t type = U8At(d, descriptor::kType);
            if (type == kTerminator) break;
            const std::string root = d.substr(descriptor::kRootRecord, 34);
            if (type == kPrimaryDescriptor && !primaryRoot) {
                primaryRoot = root;
                block_size_ = U16At(d, descriptor::kBlockSize);
                descriptor_at_ = at;
            } else if (type == kSupplementaryDescriptor && !jolietRoot && U8At(d, descriptor::kVersion) == 1) {
                // Joliet marks its descriptor by the escape sequence of a UCS-2 level.
                const std::string_view escapes = std::string_view(d).substr(descriptor::kEscapes, 32);
                if (escapes.starts_with("%/@") || escapes.starts_with("%/C") || escapes.starts_with("%/E"))
                    jolietRoot = root;
            }
        }
        if (!primaryRoot) {
            walk_.ReportDamage(kDescriptorsAt, "no primary volume descriptor");
            return false;
        }
        if (block_size_ != 512 && block_size_ != 1024 && block_size_ != 2048) {
            walk_.ReportDamage(descriptor_at_, "logical block size that is no ISO 9660 size");
            return false;
        }
        // Rock Ridge lives in the primary tree; its root's first record says so.
        const Record root = RootRecord(*primaryRoot);
        names_ = Names::Iso;
        suspSkip_ = 0;
        if (HasRockRidge(root)) {
            names_ = Names::RockRidge;
            rock_ridge_.emplace(walk_, block_size_, end_);
        } else if (jolietRoot) {
            names_ = Names::Joliet;
            root_ = RootRecord(*jolietRoot);
            return true;
        }
        root_ = root;
        return true;
    }

    Record RootRecord(std::string_view r) const {
        Record root;
        root.extent = U32At(r, record::kExtent) + U8At(r, record::kExtendedLength);
        root.length = U32At(r, record::kDataLength);
        root.flags = kDirectoryFlag;
        return root;
    }

    // Whether the root's own record (".") begins its system use area with the SUSP mark, which
    // Rock Ridge images carry.
    bool HasRockRidge(const Record& root) {
        const std::string first = BytesAt(walk_, root.extent * block_size_, 255);
        const size_t length = U8At(first, record::kLength);
        const size_t nameLength = U8At(first, record::kNameLength);
        const size_t area = record::kName + nameLength + (nameLength % 2 == 0 ? 1 : 0);
        if (length < area + 7 || length > first.size()) return false;
        const std::string_view sp = std::string_view(first).substr(area, 7);
        if (!sp.starts_with("SP") || U8At(sp, 4) != 0xBE || U8At(sp, 5) != 0xEF) return false;
        suspSkip_ = U8At(sp, 6);
        return true;
    }

    void WalkTree() {
        std::vector<Directory> stack;
        WalkedExtents walked;
        if (!Enter(stack, walked, root_, "", descriptor_at_)) return;
        while (!stack.empty()) {
            if (walk_.Stopped()) return;
            Directory& dir = stack.back();
            if (dir.at >= dir.length) {
                stack.pop_back();
                ++directories_done_;
                walk_.PublishProgress(static_cast<int64_t>(bytes_), directories_done_,
                                      static_cast<int64_t>(walked.Count()));
                continue;
            }
            const uint64_t offset = dir.start + dir.at;
            if (dir.chunk.empty() || offset < dir.chunkStart || offset >= dir.chunkStart + dir.chunk.size()) {
                dir.chunkStart = offset - offset % kSector;
                const uint64_t count = std::min(kDirectoryRead, dir.start + dir.length - dir.chunkStart);
                dir.chunk = BytesAt(walk_, dir.chunkStart, count);
                if (walk_.ReadFailed()) return;
            }
            const std::string_view chunk(dir.chunk);
            const size_t at = static_cast<size_t>(offset - dir.chunkStart);
            const size_t sectorEnd = std::min<size_t>(at - at % kSector + kSector, chunk.size());
            const size_t length = U8At(chunk, at + record::kLength);
            if (length == 0) {
                // Records never cross a sector: zeros fill the rest of it.
                if (at % kSector == 0) {
                    walk_.ReportDamage(offset, "empty sector inside a directory");
                    return;
                }
                dir.at += kSector - at % kSector;
                continue;
            }
            const size_t nameLength = U8At(chunk, at + record::kNameLength);
            if (length < record::kFixedSize + nameLength) {
                walk_.ReportDamage(offset, "directory record shorter than its name");
                return;
            }
            if (at + length > sectorEnd) {
                walk_.ReportDamage(offset, "directory record runs past its sector");
                return;
            }
            dir.at += length;
            std::optional<Record> r = Decode(chunk.substr(at, length), offset);
            if (!r) return;
            if (r->name.empty()) continue;  // "." and ".."
            const std::string path = dir.path.empty() ? r->name : dir.path + "/" + r->name;
            if (r->flags & kDirectoryFlag) {
                if (r->relocated) continue;  // listed where its parent names it
                if (!Enter(stack, walked, *r, path, offset)) return;
                continue;
            }
            if (!Member(std::move(*r), path)) return;
        }
    }

    // Decodes one record; nothing when it is damaged (reported).
    std::optional<Record> Decode(std::string_view b, uint64_t offset) {
        Record r;
        const size_t nameLength = U8At(b, record::kNameLength);
        const std::string_view name = b.substr(record::kName, nameLength);
        r.extent = static_cast<uint64_t>(U32At(b, record::kExtent)) + U8At(b, record::kExtendedLength);
        r.length = U32At(b, record::kDataLength);
        r.flags = U8At(b, record::kFlags);
        r.time = RecordDate(b.substr(record::kDate, 7));
        if (nameLength == 1 && (name[0] == 0 || name[0] == 1)) return r;  // "." and ".."
        if (names_ == Names::Joliet) {
            r.name = WithoutVersion(JolietName(name), false);
        } else {
            r.name = WithoutVersion(std::string(name), true);
        }
        if (names_ == Names::RockRidge) {
            const size_t area = record::kName + nameLength + (nameLength % 2 == 0 ? 1 : 0) + suspSkip_;
            if (const char* wrong = area < b.size() ? rock_ridge_->Take(b.substr(area), r) : nullptr) {
                walk_.ReportDamage(offset, wrong);
                return std::nullopt;
            }
            if (r.childAt) {
                // A directory moved elsewhere for depth: its own "." record gives its length.
                r.flags |= kDirectoryFlag;
                r.extent = *r.childAt;
                r.length = U32At(BytesAt(walk_, *r.childAt * block_size_, 34), record::kDataLength);
            }
        }
        return r;
    }

    // Pushes a directory to be walked; a directory walked before, whole or in part, or one on the
    // way to it, is damage said at the record that names it.
    bool Enter(std::vector<Directory>& stack, WalkedExtents& walked, const Record& r, const std::string& path,
               uint64_t offset) {
        const uint64_t start = r.extent * block_size_;
        if (std::any_of(stack.begin(), stack.end(), [&](const Directory& d) { return d.start == start; })) {
            walk_.ReportDamage(offset, "directory that contains itself");
            return false;
        }
        if (stack.size() == kMaxDepth) {
            walk_.ReportDamage(offset, "directories nested more than " + std::to_string(kMaxDepth) + " deep");
            return false;
        }
        if (start > end_ || r.length > end_ - start) {
            walk_.ReportDamage(offset, "directory runs past the end of the image");
            return false;
        }
        if (!walked.Take(start, r.length)) {
            walk_.ReportDamage(offset, "directory that overlaps another directory");
            return false;
        }
        stack.push_back({start, r.length, 0, path, 0, {}});
        return true;
    }

    // Lists a file, or keeps a piece of a file in several extents until its last one.
    bool Member(Record r, const std::string& path) {
        if (r.flags & kAssociatedFlag) return true;  // a Macintosh resource fork, not a file of its own
        const uint64_t data = r.extent * block_size_;
        if (pieces_ && pieces_->first.name != r.name) {
            walk_.ReportDamage(data, "file in several extents without its last one");
            return false;
        }
        if (r.flags & kMultiExtentFlag || pieces_) {
            if (!pieces_) pieces_ = Pieces{r, 0, data};
            pieces_->contiguous = pieces_->contiguous && data == pieces_->nextData;
            pieces_->size += r.length;
            pieces_->nextData = data + (r.length + block_size_ - 1) / block_size_ * block_size_;
            if (r.flags & kMultiExtentFlag) return true;
            Pieces whole = std::move(*pieces_);
            pieces_.reset();
            return Append(std::move(whole.first), path, whole.size, whole.contiguous);
        }
        const uint64_t length = r.length;
        return Append(std::move(r), path, length, true);
    }

    bool Append(Record r, const std::string& path, uint64_t size, bool contiguous) {
        const uint64_t data = r.extent * block_size_;
        const bool link = r.mode && (*r.mode & kUnixTypeMask) == kUnixSymbolicLink;
        if (!link && (data > end_ || size > end_ - data)) {
            walk_.ReportDamage(data, "file data runs past the end of the image");
            return false;
        }
        if (r.mode && (*r.mode & kUnixTypeMask) == kUnixDirectory) return true;
        TEntry_Rec entry;
        entry.Name = path;
        // Joliet names are UTF-16; Rock Ridge names are the system's bytes, UTF-8 on Linux.
        entry.Utf8 = names_ == Names::Joliet || IsValidUtf8(entry.Name);
        if (r.time) entry.DateTime = UnixDateTime(*r.time);
        entry.Size = size;
        entry.Compressed = size;
        uint16_t bits = r.flags & kHiddenFlag ? kHidden : 0;
        if (r.mode && !(*r.mode & kOwnerWrite)) bits |= kReadOnly;
        entry.Attributes = SharedAttributeLetters(bits);
        // A link's target lives in Rock Ridge entries, a file in pieces may lie anywhere: neither
        // can be taken out as one run of bytes.
        walk_.AppendEntry(std::move(entry), {data, link || !contiguous ? kNoMemberData : data});
        bytes_ += size;
        return true;
    }

    Walk& walk_;
    int64_t archive_size_ = -1;
    uint64_t end_ = 0;
    uint64_t block_size_ = kSector;
    uint64_t descriptor_at_ = kDescriptorsAt;
    Names names_ = Names::Iso;
    size_t suspSkip_ = 0;
    std::optional<RockRidge> rock_ridge_;
    Record root_;
    std::optional<Pieces> pieces_;
    uint64_t directories_done_ = 0;
    uint64_t bytes_ = 0;
};

}  // namespace

bool Iso9660VolumeAt32K(Walk& walk) {
    // Nothing past a smaller archive's end is asked for (a web server refuses such a range).
    const int64_t size = walk.GetArchiveSize();
    if (size >= 0 && static_cast<uint64_t>(size) < kDescriptorsAt + kSector) return false;
    const BlockView b = walk.ReadBlock(kDescriptorsAt, 7);
    return !walk.ReadFailed() && b.Text(descriptor::kIdentifier, 5) == "CD001" && b.U8(descriptor::kVersion) == 1;
}

void ReadIso9660Directory(Walk& walk) { IsoWalk(walk).Run(); }

}  // namespace skiffrail
