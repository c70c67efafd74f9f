#pragma once

namespace skiffrail {

// Each walks the archive named by FileInfo on the listing's worker thread, appends one entry per
// member to Entries and publishes its progress in FileInfo. A walk that meets bytes it cannot
// take for the format keeps the members found and reports the damage (ReportDamage).
void ReadZipDirectory();
void ReadCabDirectory();
void ReadArjDirectory();

// Registers the three readers under their format tags "ZIP", "MSCAB" and "ARJ".
void RegisterStandardReaders();

}  // namespace skiffrail
