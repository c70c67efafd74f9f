#pragma once

#include "readers/walk.h"

namespace skiffrail {

// Each walks the archive behind the walk's source on the listing's worker thread, appends one
// entry per member and publishes its progress. A walk that meets bytes it cannot take for the
// format keeps the members found and reports the damage.
void ReadZipDirectory(Walk& walk);
void ReadCabDirectory(Walk& walk);
void ReadArjDirectory(Walk& walk);
void ReadSevenZipDirectory(Walk& walk);
void ReadRar4Directory(Walk& walk);
void ReadRar5Directory(Walk& walk);

// Whether an archive whose first bytes name no format is a ZIP with bytes in front of it (a
// self-extractor's program, padding): an end record near its end whose central directory leads
// to a local header.
bool ZipEndRecordLeadsToMembers(Walk& walk);

}  // namespace skiffrail
