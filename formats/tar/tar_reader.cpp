#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "formats/tar/tar_archive_format.h"
#include "readers/dos_date_time.h"
#include "readers/field_texts.h"
#include "formats/tar/tar_header.h"
#include "core/utf8_text.h"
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

// What pax and GNU headers say about the member that follows them; each value wins over the
// member header's own field.
struct Extension {
    std::optional<std::string> path, linkPath;
    std::optional<uint64_t> size;
    std::optional<int64_t> mtime;
    bool binaryNames = false;  // hdrcharset=BINARY: names are the system's bytes, not UTF-8
    // GNU sparse files in pax headers: the real name and size.
    std::optional<std::string> sparseName;
    std::optional<uint64_t> sparseSize;
    // Where the link's target lies in the archive when an extension holds it.
    uint64_t linkAt = 0;
};

std::optional<uint64_t> DecimalValue(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// A pax time: seconds, perhaps negative, perhaps with a fraction (dropped, rounding down).
std::optional<int64_t> PaxTime(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    const size_t dot = text.find('.');
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    const auto seconds = DecimalValue(text.substr(0, dot));
    if (!seconds || *seconds > static_cast<uint64_t>(INT64_MAX) - 1) return std::nullopt;
    const bool hasFraction = fraction.find_first_not_of('0') != std::string_view::npos;
    const auto s = static_cast<int64_t>(*seconds);
    return negative ? -s - (hasFraction ? 1 : 0) : s;
}

// Takes the records "LENGTH KEY=VALUE\n" of a pax header whose data begins at dataAt. False
// when a record does not add up.
bool TakePaxRecords(std::string_view data, uint64_t dataAt, Extension& x, bool global) {
    for (size_t at = 0; at < data.size();) {
        if (data[at] == 0) break;  // zeros after the last record
        const size_t space = data.find(' ', at);
        if (space == std::string_view::npos) return false;
        const auto length = DecimalValue(data.substr(at, space - at));
        if (!length || *length > data.size() - at || at + *length <= space + 1 || data[at + *length - 1] != '\n')
            return false;
        const std::string_view record = data.substr(space + 1, at + *length - 1 - (space + 1));
        const size_t equals = record.find('=');
        if (equals == std::string_view::npos) return false;
        const std::string_view key = record.substr(0, equals), value = record.substr(equals + 1);
        const uint64_t valueAt = dataAt + space + 1 + equals + 1;
        at += *length;
        if (key == "hdrcharset") {
            x.binaryNames = value == "BINARY";
        } else if (key == "mtime") {
            if (auto t = PaxTime(value)) x.mtime = t;
        } else if (global) {
            continue;  // names and sizes are each member's own
        } else if (key == "path") {
            x.path = std::string(value);
        } else if (key == "linkpath") {
            x.linkPath = std::string(value);
            x.linkAt = valueAt;
        } else if (key == "size") {
            if (auto s = DecimalValue(value)) x.size = s;
        } else if (key == "GNU.sparse.name") {
            x.sparseName = std::string(value);
        } else if (key == "GNU.sparse.realsize" || key == "GNU.sparse.size") {
            if (auto s = DecimalValue(value)) x.sparseSize = s;
        }
    }
    return true;
}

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

// Reads a member's headers through one kept chunk of the archive, so that headers the last read
// brought cost no other.
class HeaderChunks {
public:
    explicit HeaderChunks(Walk& walk) : walk_(walk) {}

    // The 512 bytes at offset (zeros past what the source delivered).
    const uint8_t* BlockAt(uint64_t offset) {
        if (bytes_.empty() || offset < start_ || offset - start_ + kBlock > bytes_.size()) {
            const BlockView b = walk_.ReadBlock(offset, kHeaderRead);
            bytes_.assign(reinterpret_cast<const char*>(b.Data()), b.Count());
            bytes_.resize(std::max<size_t>(bytes_.size(), kBlock), '\0');
            start_ = offset;
        }
        return reinterpret_cast<const uint8_t*>(bytes_.data() + (offset - start_));
    }

    // count bytes from offset, from the chunk when it holds them.
    std::string Bytes(uint64_t offset, uint64_t count) {
        if (!bytes_.empty() && offset >= start_ && offset - start_ + count <= bytes_.size())
            return bytes_.substr(static_cast<size_t>(offset - start_), static_cast<size_t>(count));
        std::string out;
        while (out.size() < count && !walk_.ReadFailed()) {
            const BlockView b = walk_.ReadBlock(offset + out.size(), count - out.size());
            if (b.Count() == 0) break;
            out.append(reinterpret_cast<const char*>(b.Data()), b.Count());
        }
        out.resize(static_cast<size_t>(count), '\0');
        return out;
    }

private:
    Walk& walk_;
    uint64_t start_ = 0;
    std::string bytes_;
};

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
    Extension global, x;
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
