// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "formats/archive_format.h"

namespace skiffrail {

// ISO 9660 images: the directory tree from the primary volume descriptor at 32 KiB, with Rock
// Ridge names, modes and times when present, else Joliet names.
const ArchiveFormat& Iso9660Format();
void ReadIso9660Directory(Walk& walk);
bool Iso9660VolumeAt32K(Walk& walk);

}  // namespace skiffrail
