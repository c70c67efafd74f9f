// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/iso9660/iso9660_archive_format.h"

namespace skiffrail {

namespace {

// Ties the ISO 9660 probe, directory reader and extraction together as one row of the format
// table. It sets no signature or header check, so detection reaches it by asking
// Iso9660VolumeAt32K, and the same reader then lists with ReadIso9660Directory. Extraction relies
// on the data offset which that listing kept for each member.
class Iso9660 : public ArchiveFormat {
public:
    Iso9660()
        : ArchiveFormat({.tag = "ISO9660",
                         .name = "ISO 9660",
                         .mimeTypes = {"application/x-cd-image", "application/x-iso9660-image"},
                         .namePatterns = {"*.iso"},
                         .filterCaption = "ISO images",
                         .keepsCrc = false}) {}

    std::unique_ptr<FormatReader> NewReader() const override {
        return std::make_unique<FunctionReader>(ReadIso9660Directory, Iso9660VolumeAt32K);
    }

    // The listing found where the data lies, when it lies in one run. Members are checked by
    // size alone.
    std::optional<MemberData> FindMemberData(const ExtractRun&, const MemberToExtract& m,
                                             std::string& why) const override {
        // The listing sets this mark for links and for files whose extents do not follow one
        // another. Extents that do, such as 4096 bytes at block 100 and the rest at block 102 with
        // 2048-byte blocks, keep a real offset and pass.
        if (m.place.data == kNoMemberData) {
            why = "a symbolic link or a file in extents apart, which is not supported";
            return std::nullopt;
        }
        // Files lie in the image uncompressed, so the stored decoder fits them all.
        return MemberData{m.place.data, StoredDecoder(), ListedCrc(m)};
    }
};

}  // namespace

const ArchiveFormat& Iso9660Format() {
    static const Iso9660 format;
    return format;
}

}  // namespace skiffrail
