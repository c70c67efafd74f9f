// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extract/extract_members.h"

namespace skiffrail {

// The code on libbz2, libzstd and libmspack, for the programs that take members out (a listing
// never names this, so it maps none of those libraries).
const ExtractLibraries& LinkedExtractLibraries();

}  // namespace skiffrail
