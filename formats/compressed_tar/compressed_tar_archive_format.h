// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "formats/archive_format.h"

namespace skiffrail {

// A TAR inside a compressed stream (gzip, bzip2, xz, ...): the probe knows one by the stream's
// signature and a name that says TAR; the reader ends the listing with why it cannot list it.
const ArchiveFormat& CompressedTarFormat();
void RefuseCompressedTar(Walk& walk);
bool CompressedTarNamed(Walk& walk);

}  // namespace skiffrail
