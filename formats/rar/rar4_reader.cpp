// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "core/utf8_text.h"
#include "formats/rar/rar4_header.h"
#include "formats/rar/rar_archive_format.h"
#include "formats/rar/rar_format.h"
#include "readers/crc32.h"
#include "readers/dos_date_time.h"
#include "readers/walk.h"

namespace skiffrail {

using namespace rar;
using namespace rar4;

namespace {

// The main header's fixed fields; a RAR 2 archive comment follows them inside it.
constexpr size_t kMainHeadSize = 13;
// An old comment block inside a header: its own seven bytes, the unpacked size, version, method
// and CRC, then the comment.
namespace comment {
constexpr size_t kUnpSize = 7, kMethod = 10, kData = 13;
}  // namespace comment

constexpr uint8_t kMainHead = 0x73, kFileHead = 0x74, kSubHead = 0x7A, kEndArc = 0x7B;
constexpr uint16_t kLongBlock = 0x8000;
constexpr uint16_t kMainComment = 0x0002, kMainPassword = 0x0080;
constexpr size_t kSaltSize = 8;
constexpr uint8_t kUnixHost = 3;
// Enough for the fixed fields and a name of usual length in one read; a header takes at most
// 64 KiB, the read buffer's size.
constexpr uint64_t kFirstRead = 512;

// A comment block at at inside header h (of size size): its text when stored, a placeholder
// when packed.
std::string OldComment(const BlockView& h, size_t at, size_t size) {
    if (at + comment::kData > size) return {};
    const size_t length = std::min<size_t>(h.U16(at + comment::kUnpSize), size - at - comment::kData);
    if (h.U8(at + comment::kMethod) != kStored) return std::string(kPackedComment);
    return h.Text(at + comment::kData, length);
}

// The header's CRC covers it from its type on, its low 16 bits kept; RAR 2 leaves a file comment
// inside the header (from commentAt) out of it.
bool HeaderCrcMatches(const BlockView& h, size_t size, std::optional<size_t> commentAt) {
    const auto crcUpTo = [&](size_t end) {
        return static_cast<uint16_t>(Crc32(h.Text(block::kType, end - block::kType))) == h.U16(block::kCrc);
    };
    return crcUpTo(size) || (commentAt && *commentAt < size && crcUpTo(*commentAt));
}

// A file header's name. A Unicode one is the OEM name, a zero and its Unicode correction, or
// UTF-8 without the zero; RAR takes the OEM name when the correction gives none. Other names are
// the OEM name, which RAR on Unix writes as the system's, UTF-8 when well-formed as such.
void TakeName(TEntry_Rec& entry, std::string_view stored, uint16_t flags, uint8_t host) {
    if (flags & kUnicodeName) {
        const size_t zero = stored.find('\0');
        std::string name = zero == std::string_view::npos
                               ? std::string(stored)
                               : DecodeUnicodeName(stored.substr(0, zero), stored.substr(zero + 1));
        if (!name.empty()) {
            entry.Name = std::move(name);
            entry.Utf8 = true;
            return;
        }
        stored = stored.substr(0, zero);
    }
    entry.Name = stored;
    entry.Utf8 = host == kUnixHost && IsValidUtf8(entry.Name);
}

}  // namespace

void ReadRar4Directory(Walk& walk) {
    walk.Begin(0, walk.GetArchiveSize());
    const int64_t archiveSize = walk.TotalBytes();
    const uint64_t end = WalkLimit(archiveSize);

    uint64_t pos = walk.ReadBlock(0, block::kBaseSize).U16(block::kSize);
    int64_t bytesRead = 0;
    while (pos < end) {
        BlockView h = walk.ReadBlock(pos, std::min(kFirstRead, end - pos));
        const uint8_t type = h.U8(block::kType);
        const uint16_t flags = h.U16(block::kFlags);
        const uint16_t size = h.U16(block::kSize);
        if (size < block::kBaseSize || size > end - pos) {
            walk.ReportDamage(pos, end - pos < block::kBaseSize || size > end - pos
                                       ? "block header runs past the end of the archive"
                                       : "block header shorter than its fixed fields");
            break;
        }
        if (size > h.Count()) h = walk.ReadBlock(pos, size);
        if (walk.ReadFailed()) break;
        const bool fileLike = type == kFileHead || type == kSubHead;
        const size_t nameAt = (flags & kLarge) ? file::kLargeName : file::kName;
        const uint16_t nameSize = h.U16(file::kNameSize);
        std::optional<size_t> commentAt;
        if (type == kFileHead && (flags & kFileComment))
            commentAt = nameAt + nameSize + ((flags & kSalt) ? kSaltSize : 0);
        if (fileLike && !HeaderCrcMatches(h, size, commentAt)) {
            walk.ReportDamage(pos, "block header CRC does not match");
            break;
        }
        // A file header's packed size counts whatever its flags say, as RAR reads it; another
        // block's only with the flag.
        uint64_t data = (fileLike || (flags & kLongBlock)) ? h.U32(block::kAddSize) : 0;
        if (fileLike && (flags & kLarge)) data |= static_cast<uint64_t>(h.U32(file::kHighPackSize)) << 32;
        if (data > end - pos - size) {
            walk.ReportDamage(pos, "member data runs past the end of the archive");
            break;
        }
        const uint64_t next = pos + size + data;

        if (type == kMainHead && (flags & kMainPassword)) {
            walk.Listing().Thread.EndListing(
                OutcomeCode::Failed,
                "Error: The RAR archive's headers are encrypted: its members cannot be listed without the password");
            break;
        }
        if (type == kMainHead && (flags & kMainComment))
            walk.SetArchiveComment(OldComment(h, kMainHeadSize, size), false);
        if (fileLike && nameAt + nameSize > size) {
            walk.ReportDamage(pos, "name outside the header");
            break;
        }
        // RAR 3's archive comment, unless encrypted.
        if (type == kSubHead && h.Text(nameAt, nameSize) == kCommentName && !(flags & kFileEncrypted)) {
            std::string text = CommentData(walk, pos + size, data, h.U8(file::kMethod) == kStored);
            if (!walk.ReadFailed()) walk.SetArchiveComment(std::move(text), false);
        }
        if (type == kFileHead) {
            const uint8_t host = h.U8(file::kHostOs);
            TEntry_Rec entry;
            TakeName(entry, h.Text(nameAt, nameSize), flags, host);
            if (commentAt) entry.Comment = OldComment(h, *commentAt, size);
            if ((flags & kDirectoryMask) != kDirectoryMask) {
                entry.DateTime = DosDateTime(h.U32(file::kFtime));
                entry.Size = h.U32(file::kUnpSize);
                if (flags & kLarge) entry.Size |= static_cast<uint64_t>(h.U32(file::kHighUnpSize)) << 32;
                entry.Compressed = data;
                entry.Ratio = CompressionRatio(entry.Size, entry.Compressed);
                entry.CRC = h.U32(file::kFileCrc);
                entry.Attributes = AttributeLettersOf(h.U32(file::kAttr), host == kUnixHost);
                walk.AppendEntry(std::move(entry), {pos, pos + size});
            }
            bytesRead += static_cast<int64_t>(data);
        }
        pos = next;
        walk.PublishProgress(bytesRead, pos, archiveSize);
        if (type == kEndArc || walk.Stopped()) break;
    }
    walk.End();
}

}  // namespace skiffrail
