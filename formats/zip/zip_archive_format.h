// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "formats/archive_format.h"

namespace skiffrail {

// ZIP: the members from the local headers, or (for a source that prefers few reads) from the
// central directory; each member's data found from its local header again.
const ArchiveFormat& ZipFormat();
std::unique_ptr<FormatReader> NewZipReader();

// Whether an archive whose first bytes name no format is a ZIP with bytes in front of it (a
// self-extractor's program, padding): an end record near its end whose central directory leads
// to a local header. Each call loads the directory anew.
bool ZipEndRecordLeadsToMembers(Walk& walk);
void ReadZipDirectory(Walk& walk);

}  // namespace skiffrail
