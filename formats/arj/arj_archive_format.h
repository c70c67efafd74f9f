// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "formats/archive_format.h"

namespace skiffrail {

// ARJ: the main header, then each member's basic header; its data decoded by our own decoders of
// ARJ's methods.
const ArchiveFormat& ArjFormat();
void ReadArjDirectory(Walk& walk);

}  // namespace skiffrail
