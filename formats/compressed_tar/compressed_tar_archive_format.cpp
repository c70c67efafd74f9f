// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/compressed_tar/compressed_tar_archive_format.h"

namespace skiffrail {

namespace {

// Named and refused, so no name of its own in the lists of formats.
class CompressedTar : public ArchiveFormat {
public:
    CompressedTar() : ArchiveFormat({.tag = "COMPRESSED-TAR"}) {}

    std::unique_ptr<FormatReader> NewReader() const override {
        return std::make_unique<FunctionReader>(RefuseCompressedTar, CompressedTarNamed);
    }
};

}  // namespace

const ArchiveFormat& CompressedTarFormat() {
    static const CompressedTar format;
    return format;
}

}  // namespace skiffrail
