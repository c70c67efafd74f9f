// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "codecs/member_decoders.h"

namespace skiffrail {

// The decoder of an ARJ compression method (0 stored; 1, 2 and 3, which differ only in how hard
// the archiver looked for matches; 4, the fast method) for a member of size bytes; null, with
// why naming the method, for any other. No library decodes ARJ's methods: this is our own.
std::unique_ptr<MemberDecoder> ArjMethodDecoder(uint8_t method, uint64_t size, std::string& why);

}  // namespace skiffrail
