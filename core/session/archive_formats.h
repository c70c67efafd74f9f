#pragma once

#include <string_view>
#include <vector>

namespace skiffrail {

// A directory reader walks the archive behind the block reader's source and appends its members
// to Entries.
using DirectoryReader = void (*)();

// An archive format: its tag (kept in FileInfo.Format), the bytes it begins with, and its reader.
struct ArchiveFormat {
    std::string_view Tag;
    std::string_view Signature;
    DirectoryReader Read;
};

using FormatTable = std::vector<ArchiveFormat>;

// ZIP, Microsoft Cabinet and ARJ with the program's readers.
const FormatTable& StandardFormats();

// A copy of the standard table with the reader of tag replaced (tests).
FormatTable FormatsWithReader(std::string_view tag, DirectoryReader reader);

// Names the format from ReadBuffer's first bytes (case matters) and keeps its tag in
// FileInfo.Format (empty for none). Null when no format of the table matches.
const ArchiveFormat* DetectFormat(const FormatTable& formats = StandardFormats());

}  // namespace skiffrail
