// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "formats/archive_format.h"

namespace skiffrail {

// TAR: ustar, pax and GNU headers walked one after the other, member data skipped. TAR has no
// signature of its own: the archive's first bytes (zeros past them) are a header whose checksum
// matches.
const ArchiveFormat& TarFormat();
void ReadTarDirectory(Walk& walk);
bool TarHeaderAtStart(std::string_view firstBytes);

}  // namespace skiffrail
