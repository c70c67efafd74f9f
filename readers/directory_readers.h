#pragma once

namespace skiffrail {

// Each walks the archive behind the block reader's source on the listing's worker thread,
// appends one entry per member to Entries and publishes its progress in FileInfo. A walk that
// meets bytes it cannot take for the format keeps the members found and reports the damage
// (ReportDamage).
void ReadZipDirectory();
void ReadCabDirectory();
void ReadArjDirectory();

// Whether an archive whose first bytes name no format is a ZIP with bytes in front of it (a
// self-extractor's program, padding): an end record near its end whose central directory leads
// to a local header.
bool ZipEndRecordLeadsToMembers();

}  // namespace skiffrail
