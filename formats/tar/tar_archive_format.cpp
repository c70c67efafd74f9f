// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tar/tar_archive_format.h"

#include "formats/tar/tar_header.h"

namespace skiffrail {

namespace {

class Tar : public ArchiveFormat {
public:
    Tar()
        : ArchiveFormat({.tag = "TAR",
                         .name = "TAR",
                         .mimeTypes = {"application/x-tar"},
                         .namePatterns = {"*.tar"},
                         .filterCaption = "TAR archives",
                         .keepsCrc = false,
                         .headerAtStart = TarHeaderAtStart,
                         .firstRead = tar::kHeaderRead}) {}

    std::unique_ptr<FormatReader> NewReader() const override {
        return std::make_unique<FunctionReader>(ReadTarDirectory);
    }

    // The member's own header tells a hard link and an old GNU sparse file; the listing found
    // where the data (or a symbolic link's target) lies. Members are checked by size alone.
    std::optional<MemberData> FindMemberData(const ExtractRun& run, const MemberToExtract& m,
                                             std::string& why) const override {
        ArchiveSource& source = run.source;
        uint8_t h[tar::kBlock];
        source.Read(m.place.header, sizeof h, h);
        if (source.ReadFailed()) return std::nullopt;
        if (tar::HeaderKind(h) == tar::Kind::None) {
            why = "no TAR header where the member begins";
            return std::nullopt;
        }
        const char type = static_cast<char>(h[tar::field::kTypeFlag]);
        if (type == tar::kHardLink) {
            why = "a hard link, whose data is another member's, which is not supported";
            return std::nullopt;
        }
        // Holes are not stored: the stored bytes are shorter than the file.
        if (type == tar::kGnuSparse || m.size != m.compressed) {
            why = "a sparse file, which is not supported";
            return std::nullopt;
        }
        return MemberData{m.place.data, StoredDecoder(), ListedCrc(m)};
    }
};

}  // namespace

const ArchiveFormat& TarFormat() {
    static const Tar format;
    return format;
}

}  // namespace skiffrail
