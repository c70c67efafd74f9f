// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "access/block_reader.h"
#include "core/entry.h"
#include "core/listing_state.h"
#include "core/name_code_pages.h"
#include "readers/member_places.h"
#include "readers/type_names.h"

namespace skiffrail {

// One listing's walk over its archive, as the session hands it to a format's probe and reader:
// the block reads of its source, the entry table the members join, the progress counters and the
// listing's end. Everything a reader touches comes through it. One thread at a time.
class Walk {
public:
    // source may be null (every read gives zeros); lookup may be null (no type names). Type
    // names are looked up by the names as read in codePage.
    Walk(const ListingRecords& listing, ArchiveSource* source, TypeNameLookup lookup, NameCodePage codePage)
        : listing_(listing), blocks_(listing.Buffer, source), type_names_(lookup), code_page_(codePage) {}

    const ListingRecords& Listing() const { return listing_; }

    // Block reads (BlockReader).
    BlockView ReadBlock(uint64_t offset, uint64_t count) { return blocks_.ReadBlock(offset, count); }
    int64_t GetArchiveSize() { return blocks_.GetArchiveSize(); }
    bool SourcePrefersFewReads() const { return blocks_.PrefersFewReads(); }
    void ReadAhead(uint64_t offset, uint64_t count) { blocks_.ReadAhead(offset, count); }
    // Whether reading [offset, offset + count) costs no request.
    bool SourceHolds(uint64_t offset, uint64_t count) const { return blocks_.Holds(offset, count); }
    // Whether a read has failed; a reader lists no member whose reads failed.
    bool ReadFailed() const { return blocks_.ReadFailed(); }

    // Counters to 0, totals to their start values.
    void Begin(int32_t totalEntries, int64_t totalBytes);
    // The archive's size as Begin took it (TotalBytes), or -1.
    int64_t TotalBytes() const { return listing_.File.TotalBytes; }
    // Fills in Type and Position and appends the finished entry under the table's lock; place is
    // kept beside it when the walk keeps places.
    void AppendEntry(TEntry_Rec entry, MemberPlace place = {});
    // Keeps each appended entry's place in places (cleared here), for extraction; null keeps none.
    void KeepPlaces(MemberPlaces* places) {
        places_ = places;
        if (places_) {
            places_->clear();
            places_->extras.reset();
            places_->webVersion.reset();
        }
    }
    bool KeepsPlaces() const { return places_ != nullptr; }
    // Keeps what the format's extraction needs of the archive as a whole beside the places, when
    // the walk keeps places.
    void KeepArchiveExtras(std::shared_ptr<const ArchiveExtras> extras) {
        if (places_) places_->extras = std::move(extras);
    }
    // Publishes the progress after a member; percent is part × 100 ÷ whole, 0 while whole is
    // not positive.
    void PublishProgress(int64_t bytesRead, uint64_t part, int64_t whole);
    // Whether the listing asked the reader to stop (a stop, a close, a failed read, a damage
    // report).
    bool Stopped() const { return listing_.Thread.Ended(); }
    // The archive's own comment, when it has one (TFileInfo::ArchiveComment).
    void SetArchiveComment(std::string text, bool utf8) {
        listing_.File.ArchiveComment = std::move(text);
        listing_.File.ArchiveCommentUtf8 = utf8;
    }
    // Bytes that are no archive structure: ends the listing naming the offset and the reason
    // (unless it ended already).
    void ReportDamage(uint64_t offset, const std::string& reason);
    // Ends a walk. A walk that ran to its end, or to a failure, leaves the totals of what it
    // covered; a stopped walk leaves the start values. No reader runs afterwards (counters -1).
    void End();

private:
    ListingRecords listing_;
    BlockReader blocks_;
    TypeNameCache type_names_;
    NameCodePage code_page_;
    MemberPlaces* places_ = nullptr;
};

// Percent saved by compression, rounded toward zero; 0 for an empty member. A member grown
// more than 21 million times over gives INT32_MIN.
int32_t CompressionRatio(uint64_t size, uint64_t compressed);

// part × 100 ÷ whole in 0 to 100; 0 when whole is not positive.
int8_t PercentOf(uint64_t part, int64_t whole);

// Where a walk must stop: the archive's size when known, else the sources' reach.
uint64_t WalkLimit(int64_t archiveSize);

}  // namespace skiffrail
