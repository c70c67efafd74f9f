// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/listing_state.h"

#include <utility>

namespace skiffrail {

bool TThreadInfo::EndListing(OutcomeCode code, std::string text) {
    OutcomeCode expected = OutcomeCode::Done;
    // The exchange succeeds only while the outcome is still Done, so one caller alone gets to
    // write the text: Failed after Aborted returns false and its text is dropped.
    if (code == OutcomeCode::Done || !Outcome.compare_exchange_strong(expected, code)) return false;
    end_text_ = std::move(text);
    return true;
}

std::string TThreadInfo::OutcomeText() const {
    switch (Outcome.load()) {
        case OutcomeCode::Done: return "Done";
        case OutcomeCode::Aborted: return "Aborted";
        case OutcomeCode::Failed: return end_text_;
        case OutcomeCode::Closing: return {};
    }
    // Reached only by a value outside the enum.
    return {};
}

void TThreadInfo::ResetOutcome() {
    Outcome = OutcomeCode::Done;
    end_text_.clear();
}

// No worker may run during this call, since the strings are plain members without a lock. Address
// is emptied too, so a caller sets it afterwards.
void ResetListingState(const ListingRecords& listing) {
    TFileInfo& file = listing.File;
    file.Address.clear();
    file.SourceKind.clear();
    file.Format.clear();
    file.TotalEntries = 0;
    file.TotalBytes = 0;
    file.EntriesRead = -1;
    file.BytesRead = -1;
    file.Percent = 0;
    file.ResponseCode = 0;
    file.ResponseText.clear();
    file.ArchiveComment.clear();
    file.ArchiveCommentUtf8 = false;
    listing.Thread.ResetOutcome();
    listing.Rows.Clear();
}

}  // namespace skiffrail
