// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "formats/archive_format.h"

namespace skiffrail {

// Microsoft Cabinet: the file records after the folders; members come out through libmspack
// (ExtractCabinetMembers, reached through ExtractLibraries), which reads the cabinet's folders and
// data blocks itself: the members folder by folder, in each by their offsets, so that each folder
// is decoded once; their reports come in the order given.
const ArchiveFormat& CabFormat();
void ReadCabDirectory(Walk& walk);
void ExtractCabinetMembers(const ExtractRun& run, const std::vector<MemberToExtract>& members);

}  // namespace skiffrail
