// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "formats/archive_format.h"

namespace skiffrail {

// 7z: the end header (packed or not) after the packed streams; members come out of their
// folders, each folder decoded once from its start for the members chosen in it.
const ArchiveFormat& SevenZipFormat();
void ReadSevenZipDirectory(Walk& walk);
void ExtractSevenZipMembers(const ExtractRun& run, const std::vector<MemberToExtract>& members);

}  // namespace skiffrail
