#pragma once

#include <string_view>
#include <vector>

#include "readers/walk.h"

namespace skiffrail {

// A directory reader walks the archive behind the walk's source and appends its members to the
// walk's entry table.
using DirectoryReader = void (*)(Walk& walk);

// Whether the archive behind the walk's source is of a format, found by other means than its
// first bytes.
using FormatProbe = bool (*)(Walk& walk);

// Whether an archive's first bytes (as many as detection reads, or the whole archive when it is
// shorter) begin one of a format whose mark is a whole header rather than fixed bytes.
using HeaderCheck = bool (*)(std::string_view firstBytes);

// An archive format: its tag (kept in FileInfo.Format), the bytes it begins with, and its reader;
// and, for a format that may have other bytes in front of it (or whose mark lies elsewhere: no
// signature then), a probe asked only when the first bytes name no format of the table.
// A format whose mark is a header at the start has a check of the first bytes instead, asked
// before the signatures: that header's first bytes may be anything (a TAR member named "PK...").
// FirstRead is how many bytes its reader reads first, which detection reads, so that a web
// source serves that read again.
struct ArchiveFormat {
    std::string_view Tag;
    std::string_view Signature;
    DirectoryReader Read;
    FormatProbe FoundElsewhere = nullptr;
    HeaderCheck HeaderAtStart = nullptr;
    uint64_t FirstRead = 0;
};

using FormatTable = std::vector<ArchiveFormat>;

// ZIP, Microsoft Cabinet, ARJ, 7z, RAR (4 and 5), TAR and ISO 9660 with the program's readers.
const FormatTable& StandardFormats();

// A copy of the standard table with the reader of tag replaced (tests).
FormatTable FormatsWithReader(std::string_view tag, DirectoryReader reader);

// How many of the archive's first bytes detection reads: the longest signature or first read.
uint64_t FirstBytesToRead(const FormatTable& formats = StandardFormats());

// Names the format from the archive's first bytes, which it reads (case matters), and keeps its
// tag in the listing's Format (empty for none): the header checks first, then the signatures;
// when neither matches, the formats' probes are asked in table order (they read the archive).
// Null when no format of the table matches, or the read failed.
const ArchiveFormat* DetectFormat(Walk& walk, const FormatTable& formats = StandardFormats());

}  // namespace skiffrail
