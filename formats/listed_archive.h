// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "access/archive_source.h"
#include "access/web_source.h"
#include "core/entry.h"
#include "core/listing_state.h"
#include "core/name_code_pages.h"
#include "extract/member_sink.h"
#include "formats/archive_format.h"
#include "readers/member_places.h"

namespace skiffrail {

// The archive a listing read, as an extraction needs it: copied from the listing's FileInfo, so
// that a later listing changes nothing of an extraction under way.
struct ListedArchive {
    std::string address;
    std::string login;
    std::string password;
    bool web = false;
    const ArchiveFormat* format = nullptr;        // null for a listing of no known format
    std::shared_ptr<const ArchiveExtras> extras;  // what the format keeps of the archive as a whole
    std::optional<ArchiveVersion> webVersion;     // what the listing read on the web
};

// places: the listing's, for what they keep of the archive as a whole.
ListedArchive ListedArchiveOf(const TFileInfo& file, const MemberPlaces& places);

// A source of its own for the members' data: the local file, or on the web always one kept
// connection in large requests, whatever the listing's mode, which reads only the version that
// the listing read (any other ends the extraction as changed since it was listed). Null when the
// web source cannot be made (thread then says why).
std::unique_ptr<ArchiveSource> OpenListedArchive(const ListedArchive& archive, WebSourceMaker webSources,
                                                 TThreadInfo& thread);

// Takes the members out of the listed archive in the way of its format.
void ExtractListedMembers(const ListedArchive& archive, const ExtractRun& run,
                          const std::vector<MemberToExtract>& members);

// The member that a listed entry names: its name as listed (never lower-cased), what the listing
// read of it, and its place (places[Position - 1]); nothing when the walk kept no place for it.
std::optional<MemberToExtract> MemberOfEntry(const TEntry_Rec& entry, const MemberPlaces& places,
                                             NameCodePage codePage);

}  // namespace skiffrail
