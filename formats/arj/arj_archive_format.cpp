// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/arj/arj_archive_format.h"

#include "codecs/arj_decoder.h"
#include "core/little_endian.h"
#include "formats/arj/arj_header.h"

namespace skiffrail {

namespace {

using namespace arj;

// Describes the ARJ format and finds the data of its members. Listing goes through
// ReadArjDirectory, wrapped as a reader without a probe. Extraction uses the inherited member
// loop, which calls FindMemberData for each member to read its header again and choose a decoder.
class Arj : public ArchiveFormat {
public:
    Arj()
        : ArchiveFormat({.tag = "ARJ",
                         .name = "ARJ",
                         .mimeTypes = {"application/x-arj", "application/arj"},
                         .namePatterns = {"*.arj"},
                         .filterCaption = "ARJ archives",
                         .signature = std::string_view("\x60\xEA", 2)}) {}

    std::unique_ptr<FormatReader> NewReader() const override {
        return std::make_unique<FunctionReader>(ReadArjDirectory);
    }

    // The basic header gives the flags and the method, which the listing does not keep, and the
    // CRC; the listing found where the data begins.
    std::optional<MemberData> FindMemberData(const ExtractRun& run, const MemberToExtract& m,
                                             std::string& why) const override {
        ArchiveSource& source = run.source;
        // Reaches just to the end of the CRC, the last field used here.
        uint8_t h[field::kFileCrc + 4];
        source.Read(m.place.header, sizeof h, h);
        // Comes before any look at h, which a failed read may not have filled.
        if (source.ReadFailed()) return std::nullopt;
        if (LittleEndian16(h) != kArjHeaderId) {
            why = "no ARJ header where the member begins";
            return std::nullopt;
        }
        if (h[field::kFlags] & kGarbledFlag) {
            why = "encrypted (garbled), which is not supported";
            return std::nullopt;
        }
        MemberData data{m.place.data, ArjMethodDecoder(h[field::kMethod], m.size, why),
                        LittleEndian32(h + field::kFileCrc)};
        // A method without a decoder ends here as a member that cannot come out, and the others go
        // on.
        if (!data.decoder) return std::nullopt;
        return data;
    }
};

}  // namespace

const ArchiveFormat& ArjFormat() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const Arj format;
    return format;
}

}  // namespace skiffrail
