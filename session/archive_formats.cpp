/*
 * Holds the table of archive formats and picks the entry that fits an archive. Detection reads one
 * block from the archive's start, sized by the table, and judges it by header checks and
 * signatures before a probe may read further. The entry it returns carries the directory reader to
 * run, and its tag stays in the listing.
 */
#include "session/archive_formats.h"

#include <algorithm>

#include "readers/directory_readers.h"
#include "readers/rar_format.h"
#include "readers/sevenzip_format.h"
#include "readers/tar_header.h"

namespace skiffrail {

const FormatTable& StandardFormats() {
    static const FormatTable formats = {
        // TAR by its first header; the others found by their probes only, asked before ZIP's
        // probe, which reads the archive's end and would take a ZIP stored as the last member for
        // the whole.
        {"TAR", "", ReadTarDirectory, nullptr, TarHeaderAtStart, tar::kHeaderRead},
        {"ISO9660", "", ReadIso9660Directory, Iso9660VolumeAt32K},
        {"COMPRESSED-TAR", "", RefuseCompressedTar, CompressedTarNamed},
        {"ARJ", std::string_view("\x60\xEA", 2), ReadArjDirectory},
        {"ZIP", "PK", ReadZipDirectory, ZipEndRecordLeadsToMembers},
        {"MSCAB", "MSCF", ReadCabDirectory},
        {"7Z", sevenzip::kSignature, ReadSevenZipDirectory},
        {"RAR5", rar::kRar5Signature, ReadRar5Directory},
        {"RAR", rar::kRar4Signature, ReadRar4Directory},
    };
    return formats;
}

FormatTable FormatsWithReader(std::string_view tag, DirectoryReader reader) {
    // Changes a copy, so the shared static table keeps its readers; an unknown tag changes
    // nothing.
    FormatTable formats = StandardFormats();
    for (auto& f : formats)
        if (f.Tag == tag) f.Read = reader;
    return formats;
}

uint64_t FirstBytesToRead(const FormatTable& formats) {
    uint64_t most = 0;
    // With only the signatures "PK" and "MSCF" and no FirstRead, this gives 4.
    for (const auto& f : formats) most = std::max<uint64_t>({most, f.Signature.size(), f.FirstRead});
    return most;
}

const ArchiveFormat* DetectFormat(Walk& walk, const FormatTable& formats) {
    std::string& tag = walk.Listing().File.Format;
    // Cleared before the read, so a failed read leaves no earlier tag behind.
    tag.clear();
    const uint64_t count = FirstBytesToRead(formats);
    const std::string first = walk.ReadBlock(0, count).Text(0, count);
    if (walk.ReadFailed() || walk.Stopped()) return nullptr;
    // The pointer leads into the caller's table, which must outlive it.
    const auto found = [&tag](const ArchiveFormat& f) {
        tag = f.Tag;
        return &f;
    };
    for (const auto& f : formats)
        if (f.HeaderAtStart && f.HeaderAtStart(first)) return found(f);
    // Any text starts with an empty signature, so formats without one are skipped.
    for (const auto& f : formats)
        if (!f.Signature.empty() && first.starts_with(f.Signature)) return found(f);
    for (const auto& f : formats)
        if (f.FoundElsewhere && f.FoundElsewhere(walk)) return found(f);
    return nullptr;
}

}  // namespace skiffrail
