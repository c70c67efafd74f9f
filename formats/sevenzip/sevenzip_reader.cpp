// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "formats/sevenzip/sevenzip_archive_format.h"
#include "formats/sevenzip/sevenzip_coders.h"
#include "formats/sevenzip/sevenzip_format.h"
#include "readers/crc32.h"
#include "readers/dos_date_time.h"
#include "readers/field_texts.h"
#include "readers/read_pieces.h"
#include "readers/walk.h"

namespace skiffrail {

using namespace sevenzip;

namespace {

// The end header's bytes are kept whole while the files are listed. Its size is what the
// signature header declares, read only where the archive holds it; a packed header may unpack
// to no more than kMaxHeaderGrowth times its packed size (the header of 100,000 empty files of
// one date grows 152 times), and never past kMaxHeader. Its files, and the members' streams,
// are no more than kMembersPerPackedByte for each packed byte: a bit each, where 7zz packs the
// header of a million empty files into 3 bits a file. The counts are checked as soon as the
// unpacked bytes hold them, so that a header that names more is never unpacked whole: what a
// listing holds, rows and bytes, stays within a bound of the archive's own size.
constexpr uint64_t kMaxHeader = uint64_t{1} << 30;
constexpr uint64_t kMaxHeaderGrowth = 256;
constexpr uint64_t kHeaderGrowthFloor = 1 << 20;
constexpr uint64_t kMembersPerPackedByte = 8;
// How much is unpacked before the counts are first looked for, then each time it doubles.
constexpr size_t kFirstCountCheck = 64 * 1024;
// A packed header may pack another; 7-Zip writes one level.
constexpr int kMaxHeaderLevels = 4;

void EndUnsupported(Walk& walk, const std::string& methods) {
    walk.Listing().Thread.EndListing(OutcomeCode::Failed,
                                     "Error: The 7z header is packed with " + methods + ", which is not supported");
}

// Unpacks a packed header: its streams info says where its one folder's packed stream lies and
// how it decodes; limits become those of what it unpacks to. Nothing when it cannot (the listing
// ended, said here).
std::optional<std::string> UnpackHeader(Walk& walk, const Streams& streams, uint64_t headerAt, uint64_t end,
                                        HeaderLimits& limits) {
    auto damaged = [&](const std::string& reason) {
        walk.ReportDamage(headerAt, "packed header: " + reason);
        return std::nullopt;
    };
    if (streams.folders.size() != 1 || streams.folders[0].packedStreams.size() != 1)
        return damaged("not one folder of one packed stream");
    const Folder& folder = streams.folders[0];
    if (const std::string unsupported = FolderDecoder::Unsupported(folder); !unsupported.empty()) {
        EndUnsupported(walk, unsupported);
        return std::nullopt;
    }
    uint64_t at = start_header::kSize;
    const uint64_t packed = streams.packSizes[folder.firstPackStream];
    for (size_t i = 0; i <= folder.firstPackStream; ++i) {
        const uint64_t step = i == 0 ? streams.packPos : streams.packSizes[i - 1];
        if (step > end || at > end - step) return damaged("its packed stream lies past the end of the archive");
        at += step;
    }
    if (packed > end - at) return damaged("its packed stream runs past the end of the archive");
    const uint64_t size = folder.UnpackSize();
    if (size > kMaxHeader || size > packed * kMaxHeaderGrowth + kHeaderGrowthFloor)
        return damaged("it unpacks to " + std::to_string(size) + " bytes from " + std::to_string(packed));
    limits.members = std::min(packed, UINT64_MAX / kMembersPerPackedByte) * kMembersPerPackedByte;

    // Room grows with what is unpacked, never ahead of it from the declared size.
    std::string out;
    FolderDecoder decoder(folder);
    FolderDecoder::Step step = FolderDecoder::Step::More;
    uint64_t fed = 0;
    size_t countCheck = kFirstCountCheck;
    std::optional<HeaderDamage> over;
    // Whether the counts unpacked so far, if any, stay within the limits.
    auto countsWithin = [&] {
        if (out.size() < countCheck || KindOf(out) != HeaderKind::Plain) return true;
        HeaderDamage damage;
        const Counted counted = CountsSoFar(out, limits, damage);
        countCheck = counted == Counted::NotYet ? out.size() * 2 : SIZE_MAX;
        if (counted == Counted::Over) over = damage;
        return !over;
    };
    const bool read = ReadPieces(walk, at, packed, [&](const uint8_t* data, size_t n) {
        fed += n;
        while (step == FolderDecoder::Step::More && (n > 0 || fed == packed)) {
            const size_t before = out.size();
            const size_t room = static_cast<size_t>(std::min<uint64_t>(size - before, kReadBufferSize));
            out.resize(before + room);
            uint8_t* o = reinterpret_cast<uint8_t*>(out.data()) + before;
            size_t oLeft = room;
            step = decoder.Decode(data, n, o, oLeft, fed == packed);
            out.resize(before + room - oLeft);
            if (!countsWithin()) return false;
            // More input is to come; at the end the decoder is asked until it ends or fails.
            if (oLeft == room && n == 0 && step == FolderDecoder::Step::More && fed < packed) break;
        }
        return step != FolderDecoder::Step::Error;
    });
    if (walk.Stopped()) return std::nullopt;
    // An unpacked header's offsets stand for the header's own, as in the listing's.
    if (over) {
        walk.ReportDamage(headerAt, over->reason);
        return std::nullopt;
    }
    if (!read || step != FolderDecoder::Step::End) return damaged("its packed stream does not decode");
    if (folder.crc && Crc32(out) != *folder.crc) return damaged("its CRC does not match");
    return out;
}

// The end header's bytes, unpacked, and where it lies.
struct EndHeader {
    std::string bytes;
    uint64_t at = 0;
    bool unpacked = false;  // its bytes are no longer the archive's from at on
    HeaderLimits limits;

    // The archive offset of damage at an offset in the bytes; an unpacked header's stands for its own.
    uint64_t OffsetOf(const HeaderDamage& damage) const { return unpacked ? at : at + damage.at; }
};

// Nothing when the listing ended (said here); an empty archive has an empty header.
std::optional<EndHeader> ReadEndHeader(Walk& walk, uint64_t end) {
    const BlockView s = walk.ReadBlock(0, start_header::kSize);
    if (walk.ReadFailed()) return std::nullopt;
    if (s.U8(start_header::kMajorVersion) != 0) {
        walk.ReportDamage(0,
                          "7z format version " + std::to_string(s.U8(start_header::kMajorVersion)) + " is not known");
        return std::nullopt;
    }
    if (Crc32(s.Text(start_header::kNextHeaderOffset, start_header::kSize - start_header::kNextHeaderOffset)) !=
        s.U32(start_header::kStartHeaderCrc)) {
        walk.ReportDamage(0, "the signature header's CRC does not match");
        return std::nullopt;
    }
    const uint64_t offset = s.U64(start_header::kNextHeaderOffset);
    const uint64_t size = s.U64(start_header::kNextHeaderSize);
    const uint32_t crc = s.U32(start_header::kNextHeaderCrc);
    if (size == 0) return EndHeader{};
    if (offset > end || size > end - std::min(end, start_header::kSize + offset)) {
        walk.ReportDamage(0, "the end header lies past the end of the archive");
        return std::nullopt;
    }
    const uint64_t headerAt = start_header::kSize + offset;
    if (size > kMaxHeader) {
        walk.ReportDamage(headerAt, "an end header of " + std::to_string(size) + " bytes");
        return std::nullopt;
    }
    std::string bytes;
    if (!ReadPieces(walk, headerAt, size, [&](const uint8_t* data, size_t n) {
            bytes.append(reinterpret_cast<const char*>(data), n);
            return true;
        }))
        return std::nullopt;
    if (Crc32(bytes) != crc) {
        walk.ReportDamage(headerAt, "the end header's CRC does not match");
        return std::nullopt;
    }
    HeaderLimits limits{.packedStreams = headerAt - start_header::kSize};
    for (int level = 0; level < kMaxHeaderLevels; ++level) {
        if (KindOf(bytes) != HeaderKind::Encoded) return EndHeader{std::move(bytes), headerAt, level > 0, limits};
        HeaderDamage damage;
        const std::optional<Streams> streams = ParseEncodedHeader(bytes, damage, limits);
        if (!streams) {
            walk.ReportDamage(level > 0 ? headerAt : headerAt + damage.at, damage.reason);
            return std::nullopt;
        }
        std::optional<std::string> unpacked = UnpackHeader(walk, *streams, headerAt, end, limits);
        if (!unpacked) return std::nullopt;
        bytes = std::move(*unpacked);
    }
    walk.ReportDamage(headerAt, "packed headers nested too deep");
    return std::nullopt;
}

// The letters of the Windows attribute bits; a Unix mode above them (as 7-Zip writes it on Unix)
// leaves them as they are: 7-Zip sets the read-only bit itself.
const SharedText& Attributes(const File& file) {
    static const SharedText none;
    return file.attributes ? SharedAttributeLetters(static_cast<uint16_t>(*file.attributes & 0xFFFF)) : none;
}

}  // namespace

void ReadSevenZipDirectory(Walk& walk) {
    walk.Begin(0, walk.GetArchiveSize());
    const int64_t archiveSize = walk.TotalBytes();
    const uint64_t end = WalkLimit(archiveSize);
    const std::optional<EndHeader> end_header = ReadEndHeader(walk, end);
    if (!end_header || end_header->bytes.empty()) {
        if (end_header) walk.PublishProgress(static_cast<int64_t>(start_header::kSize), 1, 1);
        walk.End();
        return;
    }
    const uint64_t headerAt = end_header->at;
    HeaderDamage damage;
    std::optional<Header> header;
    if (KindOf(end_header->bytes) != HeaderKind::Plain)
        walk.ReportDamage(headerAt, "no header where the end header should be");
    else if (!(header = ParseHeader(end_header->bytes, damage, end_header->limits)))
        walk.ReportDamage(end_header->OffsetOf(damage), damage.reason);
    if (!header) {
        walk.End();
        return;
    }

    // An extraction finds the members' folders in the streams info, kept when places are.
    std::shared_ptr<const Streams> kept;
    if (walk.KeepsPlaces()) {
        kept = std::make_shared<const Streams>(std::move(header->streams));
        walk.KeepArchiveExtras(kept);
    }
    const Streams& s = kept ? *kept : header->streams;
    Files& files = header->files;
    // The members' streams in folder order; folders that hold no stream are passed over.
    size_t folder = 0, inFolder = 0, stream = 0;
    const int64_t covered = archiveSize >= 0 ? archiveSize : static_cast<int64_t>(headerAt);
    File file;
    for (size_t i = 0; i < files.Count(); ++i) {
        if (!files.Next(file, damage)) {
            walk.ReportDamage(end_header->OffsetOf(damage), damage.reason);
            break;
        }
        TEntry_Rec entry;
        MemberPlace place{kNoFolder, 0};
        entry.Utf8 = true;
        entry.Name = std::move(file.name);
        if (file.mtime) entry.DateTime = FileTimeDateTime(*file.mtime);
        entry.Attributes = Attributes(file);
        if (file.hasStream) {
            while (folder < s.folders.size() && inFolder >= s.unpackStreams[folder]) {
                ++folder;
                inFolder = 0;
            }
            if (folder == s.folders.size() || stream >= s.sizes.size()) {
                walk.ReportDamage(headerAt, "more files than streams");
                break;
            }
            entry.Size = s.sizes[stream];
            entry.CRC = s.crcs[stream].value_or(0);
            // A folder of several members keeps one packed size for them all.
            entry.Compressed = s.unpackStreams[folder] == 1 ? PackedSize(s, folder) : kUnknownCompressed;
            place = {folder, inFolder};
            ++inFolder;
            ++stream;
        }
        const bool isFolder = !file.hasStream && !file.emptyFile;
        if (!isFolder) {
            if (entry.Compressed != kUnknownCompressed) entry.Ratio = CompressionRatio(entry.Size, entry.Compressed);
            walk.AppendEntry(std::move(entry), place);
        }
        walk.PublishProgress(covered, i + 1, static_cast<int64_t>(files.Count()));
        if (walk.Stopped()) break;
    }
    walk.End();
}

}  // namespace skiffrail
