// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/zip/zip_archive_format.h"

#include "core/little_endian.h"
#include "formats/zip/zip_format.h"
#include "formats/zip/zip_methods.h"

namespace skiffrail {

namespace {

// Describes ZIP to the rest of the program and turns a member picked for extraction into the
// offset of its data, a decoder and the listed CRC. Listing is left to the reader that
// NewZipReader makes; extraction reads the member's local header again at m.place.header. The
// object keeps no state of its own about an archive, as ZipFormat hands the same constant instance
// to every caller.
class Zip : public ArchiveFormat {
public:
    Zip()
        : ArchiveFormat({.tag = "ZIP",
                         .name = "ZIP",
                         .mimeTypes = {"application/zip", "application/x-zip-compressed"},
                         .namePatterns = {"*.zip"},
                         .filterCaption = "ZIP archives",
                         .signature = "PK"}) {}

    std::unique_ptr<FormatReader> NewReader() const override { return NewZipReader(); }

    // The local header gives the name's and extra field's lengths (the central directory's may
    // differ), the flags and the method.
    std::optional<MemberData> FindMemberData(const ExtractRun& run, const MemberToExtract& m,
                                             std::string& why) const override {
        ArchiveSource& source = run.source;
        uint8_t h[zip::local::kFixedSize];
        source.Read(m.place.header, sizeof h, h);
        // Tested before h is looked at, since h has no initial value. A read failure gives no
        // reason in why; the source records it.
        if (source.ReadFailed()) return std::nullopt;
        if (LittleEndian32(h) != zip::kLocalHeader) {
            why = "no local header where the member begins";
            return std::nullopt;
        }
        const uint16_t flags = LittleEndian16(h + zip::local::kFlags);
        const uint16_t method = LittleEndian16(h + zip::local::kMethod);
        // Bit 0 of the flags marks encryption, and method 99 stands in for the real method of an
        // AES member. A deflated member with bit 0 set gives "encrypted (deflate), which is not
        // supported".
        if ((flags & 1) || method == 99) {
            why = "encrypted (" + ZipMethodName(method) + "), which is not supported";
            return std::nullopt;
        }
        MemberData data;
        // A header at 100 with a 5-byte name and 28 bytes of extra fields puts the data at 100 +
        // 30 + 5 + 28 = 163.
        data.start = m.place.header + zip::local::kFixedSize + LittleEndian16(h + zip::local::kNameLength) +
                     LittleEndian16(h + zip::local::kExtraLength);
        data.decoder = ZipMethodDecoder(method, m.size, run.libraries, why);
        data.crc = ListedCrc(m);
        if (!data.decoder) return std::nullopt;
        return data;
    }
};

}  // namespace

const ArchiveFormat& ZipFormat() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const Zip format;
    return format;
}

}  // namespace skiffrail
