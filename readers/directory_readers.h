#pragma once

#include <string_view>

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

// TAR: ustar, pax and GNU headers walked one after the other, member data skipped. TAR has no
// signature of its own: the archive's first bytes (zeros past them) are a header whose checksum
// matches.
void ReadTarDirectory(Walk& walk);
bool TarHeaderAtStart(std::string_view firstBytes);

// A TAR inside a compressed stream (gzip, bzip2, xz, ...): the probe knows one by the stream's
// signature and a name that says TAR; the reader ends the listing with why it cannot list it.
void RefuseCompressedTar(Walk& walk);
bool CompressedTarNamed(Walk& walk);

// ISO 9660 images: the directory tree from the primary volume descriptor at 32 KiB, with Rock
// Ridge names, modes and times when present, else Joliet names.
void ReadIso9660Directory(Walk& walk);
bool Iso9660VolumeAt32K(Walk& walk);

}  // namespace skiffrail
