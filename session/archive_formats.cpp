#include "session/archive_formats.h"

#include <cstring>

#include "core/listing_state.h"
#include "readers/directory_readers.h"

namespace skiffrail {

const FormatTable& StandardFormats() {
    static const FormatTable formats = {
        {"ARJ", std::string_view("\x60\xEA", 2), ReadArjDirectory},
        {"ZIP", "PK", ReadZipDirectory, ZipEndRecordLeadsToMembers},
        {"MSCAB", "MSCF", ReadCabDirectory},
    };
    return formats;
}

FormatTable FormatsWithReader(std::string_view tag, DirectoryReader reader) {
    FormatTable formats = StandardFormats();
    for (auto& f : formats)
        if (f.Tag == tag) f.Read = reader;
    return formats;
}

const ArchiveFormat* DetectFormat(const FormatTable& formats) {
    FileInfo.Format.clear();
    for (const auto& f : formats) {
        if (f.Signature.size() > kReadBufferSize) continue;
        if (std::memcmp(ReadBuffer.data(), f.Signature.data(), f.Signature.size()) != 0) continue;
        FileInfo.Format = f.Tag;
        return &f;
    }
    for (const auto& f : formats) {
        if (!f.FoundElsewhere || !f.FoundElsewhere()) continue;
        FileInfo.Format = f.Tag;
        return &f;
    }
    return nullptr;
}

}  // namespace skiffrail
