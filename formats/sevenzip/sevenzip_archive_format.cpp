// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/sevenzip/sevenzip_archive_format.h"

#include "formats/sevenzip/sevenzip_format.h"

namespace skiffrail {

namespace {

// Describes 7z to the rest of the program and hands the work on: the base class gets the tag,
// patterns and signature, while reading and extracting go to two free functions. The class adds no
// state of its own.
class SevenZip : public ArchiveFormat {
public:
    SevenZip()
        : ArchiveFormat({.tag = "7Z",
                         .name = "7z",
                         .mimeTypes = {"application/x-7z-compressed"},
                         .namePatterns = {"*.7z"},
                         .filterCaption = "7z archives",
                         .signature = sevenzip::kSignature}) {}

    std::unique_ptr<FormatReader> NewReader() const override {
        return std::make_unique<FunctionReader>(ReadSevenZipDirectory);
    }
    void Extract(const ExtractRun& run, const std::vector<MemberToExtract>& members) const override {
        ExtractSevenZipMembers(run, members);
    }
};

}  // namespace

const ArchiveFormat& SevenZipFormat() {
    // Built on the first call and kept until exit, so the reference stays valid.
    static const SevenZip format;
    return format;
}

}  // namespace skiffrail
