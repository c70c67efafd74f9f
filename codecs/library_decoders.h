// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/member_decoders.h"

namespace skiffrail {

// Decoders on libraries that a program which only lists never maps (libbz2, libzstd): formats
// reach them only through the ExtractLibraries their extraction is handed, so that nothing a
// listing links names them.
std::unique_ptr<MemberDecoder> Bzip2Decoder(uint64_t size);
std::unique_ptr<MemberDecoder> ZstdDecoder(uint64_t size);

}  // namespace skiffrail
