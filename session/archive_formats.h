#pragma once

#include <string_view>
#include <vector>

namespace skiffrail {

// A directory reader walks the archive behind the block reader's source and appends its members
// to Entries.
using DirectoryReader = void (*)();

// Whether the archive behind the block reader's source is of a format, found by other means
// than its first bytes.
using FormatProbe = bool (*)();

// An archive format: its tag (kept in FileInfo.Format), the bytes it begins with, and its reader;
// and, for a format that may have other bytes in front of it, a probe asked only when the first
// bytes name no format of the table.
struct ArchiveFormat {
    std::string_view Tag;
    std::string_view Signature;
    DirectoryReader Read;
    FormatProbe FoundElsewhere = nullptr;
};

using FormatTable = std::vector<ArchiveFormat>;

// ZIP, Microsoft Cabinet and ARJ with the program's readers.
const FormatTable& StandardFormats();

// A copy of the standard table with the reader of tag replaced (tests).
FormatTable FormatsWithReader(std::string_view tag, DirectoryReader reader);

// Names the format from ReadBuffer's first bytes (case matters) and keeps its tag in
// FileInfo.Format (empty for none). When no signature matches, the formats' probes are asked in
// table order (they read the archive). Null when no format of the table matches.
const ArchiveFormat* DetectFormat(const FormatTable& formats = StandardFormats());

}  // namespace skiffrail
