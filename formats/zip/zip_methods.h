// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codecs/member_decoders.h"
#include "extract/extract_members.h"

namespace skiffrail {

// The decoder of a ZIP compression method (0 stored, 8 deflate, 9 deflate64, 12 bzip2, 14 LZMA,
// 93 Zstandard, 95 XZ) for a member of size bytes, bzip2 and Zstandard from libraries; null, with
// why naming the method, for any other.
std::unique_ptr<MemberDecoder> ZipMethodDecoder(uint16_t method, uint64_t size, const ExtractLibraries& libraries,
                                                std::string& why);

// The name of a ZIP method for messages ("deflate64", "method 77" for one without a name).
std::string ZipMethodName(uint16_t method);

}  // namespace skiffrail
