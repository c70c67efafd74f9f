#include "session/archive_formats.h"

#include <algorithm>

#include "readers/directory_readers.h"
#include "readers/rar_format.h"
#include "readers/sevenzip_format.h"

namespace skiffrail {

const FormatTable& StandardFormats() {
    static const FormatTable formats = {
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
        if (firstBytes.Text(0, f.Signature.size()) != f.Signature) continue;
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
