// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "access/web_source.h"

namespace skiffrail {

// What a format's extraction needs of an archive as a whole beside its members' places (a 7z
// archive's folders), kept by its reader; each format knows its own kind.
struct ArchiveExtras {
    virtual ~ArchiveExtras() = default;
};

// Where a listed member lies in its archive, for taking its data out: the entry table keeps no
// offsets, so a walk asked for them keeps one of these per appended entry, in the same order
// (entry Position - 1). A listing that only lists (skiffrail-list) asks for none and pays nothing.
struct MemberPlace {
    // ZIP: the local header; ARJ: the member's basic header; RAR: its file header; CAB: the file
    // record; 7z: the folder's number from 0 (kNoFolder for an empty file).
    uint64_t header = 0;
    // ARJ and RAR: where its data begins; CAB: the file record's number from 0; ZIP: 0 (the extractor
    // reads the local header again for its name and extra lengths, which the central directory
    // may not repeat); 7z: the member's stream's number in its folder from 0. TAR: where its data
    // (or a link's target) begins, the header being the member's own after any pax or GNU
    // headers; ISO 9660: where its data begins (header the same), or kNoMemberData.
    uint64_t data = 0;
};

// The folder of a 7z member without data.
inline constexpr uint64_t kNoFolder = UINT64_MAX;

// The data place of a member whose bytes are no one run of the archive (an ISO 9660 symbolic
// link, whose target lives in Rock Ridge entries, or a file in extents apart).
inline constexpr uint64_t kNoMemberData = UINT64_MAX;

// The places of a listing's members (entry Position - 1), and what an extraction needs of the
// archive as a whole beside them, shared with the extractions under way so that a later listing
// changes nothing of theirs; and for a web archive the version that the listing read, which the
// session keeps at the listing's end, so that the places are never applied to another archive
// put in its place.
struct MemberPlaces : std::vector<MemberPlace> {
    std::shared_ptr<const ArchiveExtras> extras;
    std::optional<ArchiveVersion> webVersion;
};

}  // namespace skiffrail
