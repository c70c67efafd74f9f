#include "session/archive_formats.h"

#include <algorithm>

#include "readers/directory_readers.h"
#include "readers/rar_format.h"
#include "readers/sevenzip_format.h"

namespace skiffrail {

const FormatTable& StandardFormats() {
    static const FormatTable formats = {
        // Found by their probes only, whose marks are not at the start; asked before ZIP's probe,
        // which reads the archive's end and would take a ZIP stored as the last member for the
        // whole.
        {"TAR", "", ReadTarDirectory, TarHeaderAtStart},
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
    FormatTable formats = StandardFormats();
    for (auto& f : formats)
        if (f.Tag == tag) f.Read = reader;
    return formats;
}

size_t LongestSignature(const FormatTable& formats) {
    size_t longest = 0;
    for (const auto& f : formats) longest = std::max(longest, f.Signature.size());
    return longest;
}

const ArchiveFormat* DetectFormat(Walk& walk, const BlockView& firstBytes, const FormatTable& formats) {
    std::string& tag = walk.Listing().File.Format;
    tag.clear();
    for (const auto& f : formats) {
        if (f.Signature.empty() || firstBytes.Text(0, f.Signature.size()) != f.Signature) continue;
        tag = f.Tag;
        return &f;
    }
    for (const auto& f : formats) {
        if (!f.FoundElsewhere || !f.FoundElsewhere(walk)) continue;
        tag = f.Tag;
        return &f;
    }
    return nullptr;
}

}  // namespace skiffrail
