// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "formats/archive_format.h"

namespace skiffrail {

// RAR 5 and RAR 1.5 to 4.x: the block headers one after the other, member data skipped; stored
// members come out as they are.
const ArchiveFormat& Rar5Format();
const ArchiveFormat& Rar4Format();
void ReadRar5Directory(Walk& walk);
void ReadRar4Directory(Walk& walk);

}  // namespace skiffrail
