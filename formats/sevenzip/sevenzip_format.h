// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/member_places.h"

namespace skiffrail::sevenzip {

// The signature header at the start of every 7z archive: its six signature bytes, the version,
// and where the end header lies (from the end of this header), with CRCs.
constexpr std::string_view kSignature("7z\xBC\xAF\x27\x1C", 6);
namespace start_header {
constexpr size_t kMajorVersion = 6, kStartHeaderCrc = 8, kNextHeaderOffset = 12, kNextHeaderSize = 20,
                 kNextHeaderCrc = 28, kSize = 32;
}  // namespace start_header

// Property ids of the end header.
namespace id {
constexpr uint64_t kEnd = 0x00, kHeader = 0x01, kArchiveProperties = 0x02, kAdditionalStreamsInfo = 0x03,
                   kMainStreamsInfo = 0x04, kFilesInfo = 0x05, kPackInfo = 0x06, kUnpackInfo = 0x07,
                   kSubStreamsInfo = 0x08, kSize = 0x09, kCrc = 0x0A, kFolder = 0x0B, kCodersUnpackSize = 0x0C,
                   kNumUnpackStream = 0x0D, kEmptyStream = 0x0E, kEmptyFile = 0x0F, kName = 0x11, kMTime = 0x14,
                   kWinAttributes = 0x15, kEncodedHeader = 0x17;
}  // namespace id

// One coder of a folder: its method id (big-endian bytes), streams and properties.
struct Coder {
    std::string method;
    uint32_t inStreams = 1;
    uint32_t outStreams = 1;
    std::string properties;
};

// A folder: coders bound into one output stream, from one or more packed streams.
struct Folder {
    std::vector<Coder> coders;
    std::vector<std::pair<uint64_t, uint64_t>> bindPairs;  // (in stream, out stream)
    std::vector<uint64_t> packedStreams;                   // the folder's in streams that are packed streams
    std::vector<uint64_t> unpackSizes;                     // per out stream, over all coders
    std::optional<uint32_t> crc;
    size_t firstPackStream = 0;  // index in Streams::packSizes
    size_t mainOutStream = 0;    // the out stream bound to no coder: the folder's output

    uint64_t UnpackSize() const { return unpackSizes.empty() ? 0 : unpackSizes[mainOutStream]; }
};

// Where the packed streams lie and how they decode into the members' streams: what the
// extraction needs of the archive beside the members' places.
struct Streams : ArchiveExtras {
    uint64_t packPos = 0;  // from the end of the signature header
    std::vector<uint64_t> packSizes;
    std::vector<Folder> folders;
    std::vector<uint64_t> unpackStreams;  // per folder: how many members' streams it holds
    std::vector<uint64_t> sizes;          // per member stream, in folder order
    std::vector<std::optional<uint32_t>> crcs;
};

// What a header's bytes lack: the offset in them and the reason.
struct HeaderDamage {
    size_t at = 0;
    std::string reason;
};

// What a header may count beyond what its own bytes could name, from the archive's bytes. The
// packed streams lie between the signature header and the end header, each taking at least a
// byte there (a folder has at least one); an unpacked header's files, and the members' streams,
// are bounded by the packed bytes it came from.
struct HeaderLimits {
    uint64_t packedStreams = UINT64_MAX;
    uint64_t members = UINT64_MAX;
};

// One file of the files info.
struct File {
    std::string name;  // UTF-8
    bool hasStream = true;
    bool emptyFile = false;              // an empty stream that is a file, not a folder
    std::optional<uint64_t> mtime;       // FILETIME
    std::optional<uint32_t> attributes;  // Windows bits; with 0x8000 set, the Unix mode above them
};

// A property of every file (or of those marked defined) in the header's bytes, read file by
// file.
struct FileColumn {
    std::string_view bytes;
    size_t at = 0;  // where bytes begin in the header
    size_t pos = 0;
    std::vector<bool> defined;
};

// The files info, decoded file by file so that no record is kept per file beyond its entry:
// the header's bytes must outlive it.
class Files {
public:
    size_t Count() const { return count_; }
    // The next file; false (with damage said) when its bytes run out.
    bool Next(File& file, HeaderDamage& damage);

private:
    friend struct FilesParser;
    size_t count_ = 0;
    size_t next_ = 0;
    size_t nextEmpty_ = 0;
    std::vector<bool> emptyStream_, emptyFile_;
    FileColumn names_, mtimes_, attributes_;
};

struct Header {
    Streams streams;
    Files files;
};

// What a header's bytes begin with: a header, or the streams info of a packed header (kEncodedHeader).
enum class HeaderKind { Plain, Encoded, Other };
HeaderKind KindOf(std::string_view bytes);

// Decodes a plain header (from its kHeader byte) or the streams info of an encoded one (from its
// kEncodedHeader byte); the files are decoded as Files::Next asks. Counts are checked against
// the limits and the bytes left before anything is allocated for them, so that no count makes
// room the header's own bytes could not fill. Nothing on damage.
std::optional<Header> ParseHeader(std::string_view bytes, HeaderDamage& damage, const HeaderLimits& limits = {});
std::optional<Streams> ParseEncodedHeader(std::string_view bytes, HeaderDamage& damage,
                                          const HeaderLimits& limits = {});

// How the first bytes of a plain header being unpacked stand to the limits: a count beyond them
// (Over, damage said), the files' count reached within them (Within), or bytes that end before
// it or do not parse (NotYet: the whole header tells).
enum class Counted { Over, Within, NotYet };
Counted CountsSoFar(std::string_view headerStart, const HeaderLimits& limits, HeaderDamage& damage);

// The packed size of folder f: the sum of its packed streams.
uint64_t PackedSize(const Streams& streams, size_t f);

}  // namespace skiffrail::sevenzip
