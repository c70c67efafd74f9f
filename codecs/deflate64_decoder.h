// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/member_decoders.h"

namespace skiffrail {

// Deflate64 (ZIP method 9), deflate with a 64 KiB window, distance codes 30 and 31 and 16 extra
// bits for the length code 285. zlib leaves it to an unpackaged contrib and libarchive does not
// decode it: this is our own. Output beyond size bytes is an error.
std::unique_ptr<MemberDecoder> Deflate64Decoder(uint64_t size);

}  // namespace skiffrail
