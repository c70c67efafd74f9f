#pragma once

#include <vector>

#include "formats/archive_format.h"

namespace skiffrail {

// Microsoft Cabinet: the file records after the folders; members come out through libmspack
// (ExtractCabinetMembers, reached through ExtractLibraries).
const ArchiveFormat& CabFormat();
void ReadCabDirectory(Walk& walk);
void ExtractCabinetMembers(const ExtractRun& run, const std::vector<MemberToExtract>& members);

}  // namespace skiffrail
