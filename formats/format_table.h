// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "formats/archive_format.h"
#include "readers/walk.h"

namespace skiffrail {

// The formats detection asks, in the order it asks them. Rows are the formats' own objects,
// which live as long as the program; a table made for a test may hold formats of its own.
class FormatTable {
public:
    FormatTable() = default;
    explicit FormatTable(std::vector<const ArchiveFormat*> rows) : rows_(std::move(rows)) {}

    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.end(); }
    // A copy with the reader of the format tagged tag replaced by read (tests): its probe,
    // facts and extraction stay the format's.
    FormatTable WithReader(std::string_view tag, DirectoryReader read) const;

private:
    std::vector<const ArchiveFormat*> rows_;
    std::vector<std::shared_ptr<const ArchiveFormat>> owned_;  // the replacements WithReader made
};

// ZIP, Microsoft Cabinet, ARJ, 7z, RAR (4 and 5), TAR and ISO 9660 with the program's readers,
// and compressed TARs, which are named and refused.
const FormatTable& StandardFormats();

// The standard table with the reader of tag replaced (tests).
FormatTable FormatsWithReader(std::string_view tag, DirectoryReader reader);

// The standard format of a listing's tag (FileInfo.Format), or null for none.
const ArchiveFormat* FormatOfTag(std::string_view tag);

// How many of the archive's first bytes detection reads: the longest signature or first read.
uint64_t FirstBytesToRead(const FormatTable& formats = StandardFormats());

// The format an archive was found to be, and the reader made for its listing (which asked the
// probe, when that found it).
struct DetectedFormat {
    const ArchiveFormat* format = nullptr;
    std::unique_ptr<FormatReader> reader;
    explicit operator bool() const { return format != nullptr; }
};

// Names the format from the archive's first bytes, which it reads (case matters), and keeps its
// tag in the listing's Format (empty for none): the header checks first, then the signatures;
// when neither matches, the formats' probes are asked in table order (they read the archive).
// Empty when no format of the table matches, or the read failed.
DetectedFormat DetectFormat(Walk& walk, const FormatTable& formats = StandardFormats());

// "7z, ARJ, ISO 9660, ... or ZIP": the formats' names for people, each once, in byte order.
std::string FormatNamesText(const FormatTable& formats = StandardFormats());

// Every MIME type of the formats, each once, in table order.
std::vector<std::string_view> FormatMimeTypes(const FormatTable& formats = StandardFormats());

}  // namespace skiffrail
