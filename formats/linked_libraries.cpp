// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/linked_libraries.h"

#include "codecs/library_decoders.h"
#include "formats/cab/cab_archive_format.h"

namespace skiffrail {

const ExtractLibraries& LinkedExtractLibraries() {
    static const ExtractLibraries libraries{Bzip2Decoder, ZstdDecoder, ExtractCabinetMembers};
    return libraries;
}

}  // namespace skiffrail
