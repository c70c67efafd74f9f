// SPDX-License-Identifier: GPL-3.0-or-later
#include "readers/walk.h"

#include <algorithm>
#include <utility>

#include "readers/field_texts.h"

namespace skiffrail {

void Walk::Begin(int32_t totalEntries, int64_t totalBytes) {
    TFileInfo& file = listing_.File;
    file.EntriesRead = 0;
    file.BytesRead = 0;
    file.TotalEntries = totalEntries;
    file.TotalBytes = totalBytes;
}

void Walk::AppendEntry(TEntry_Rec entry, MemberPlace place) {
    entry.Type = type_names_.TypeNameOf(TypeLookupName(entry, code_page_));
    // Only this thread appends, so the count cannot move between here and the append.
    entry.Position = listing_.Rows.Count() + 1;
    // The place first: a reader of the table that sees the entry finds its place too.
    if (places_) places_->push_back(place);
    listing_.Rows.Append(std::move(entry));
}

void Walk::PublishProgress(int64_t bytesRead, uint64_t part, int64_t whole) {
    TFileInfo& file = listing_.File;
    file.EntriesRead = listing_.Rows.Count();
    file.BytesRead = std::max<int64_t>(bytesRead, 0);
    file.Percent = PercentOf(part, whole);
}

void Walk::ReportDamage(uint64_t offset, const std::string& reason) {
    listing_.Thread.EndListing(OutcomeCode::Failed,
                               "Error: Damaged archive at offset " + std::to_string(offset) + ": " + reason);
}

void Walk::End() {
    TFileInfo& file = listing_.File;
    const OutcomeCode outcome = listing_.Thread.Outcome;
    if (outcome == OutcomeCode::Done || outcome == OutcomeCode::Failed) {
        file.TotalEntries = listing_.Rows.Count();
        file.TotalBytes = file.BytesRead.load();
    }
    file.EntriesRead = -1;
    file.BytesRead = -1;
}

int32_t CompressionRatio(uint64_t size, uint64_t compressed) {
    if (size == 0) return 0;
    // 128 bits hold the difference of two 64-bit sizes times 100 exactly.
    const __int128 ratio = (static_cast<__int128>(size) - compressed) * 100 / size;
    return static_cast<int32_t>(std::max<__int128>(ratio, INT32_MIN));
}

int8_t PercentOf(uint64_t part, int64_t whole) {
    if (whole <= 0) return 0;
    if (part >= static_cast<uint64_t>(whole)) return 100;
    // 128 bits hold part × 100 for any 64-bit part.
    return static_cast<int8_t>(static_cast<unsigned __int128>(part) * 100 / static_cast<uint64_t>(whole));
}

uint64_t WalkLimit(int64_t archiveSize) {
    const auto reach = static_cast<uint64_t>(kArchiveReach);
    return archiveSize >= 0 ? std::min<uint64_t>(static_cast<uint64_t>(archiveSize), reach) : reach;
}

}  // namespace skiffrail
