// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/entry_table.h"

namespace skiffrail {

// The archive being listed and the listing's progress. Strings are written on the window's
// thread before a worker starts; counters are shared with the worker and therefore atomic.
struct TFileInfo {
    std::string Address;
    std::string Login;
    std::string Password;
    std::string SourceKind;  // "FILE", "HTTP" or empty
    std::string Format;      // the tag of the detected format, or empty
    std::atomic<int32_t> TotalEntries{0};
    std::atomic<int64_t> TotalBytes{0};
    std::atomic<int32_t> EntriesRead{0};  // -1 while no reader runs (after the first reset)
    std::atomic<int64_t> BytesRead{0};
    std::atomic<int8_t> Percent{0};
    std::atomic<int32_t> ResponseCode{0};
    std::string ResponseText;
    // The archive's own comment (ZIP's end record, ARJ's main header), its bytes as stored;
    // written by the reader, read once the listing has ended. Utf8 as for an entry's comment.
    std::string ArchiveComment;
    bool ArchiveCommentUtf8 = false;
};

// How a listing ends; the values are the ones the window's code has always used.
enum class OutcomeCode : int32_t {
    Done = 0,
    Aborted = 1,
    Closing = 2,
    Failed = 3,  // a damaged archive or an unusable answer; the end text says what
};

// The listing's worker and how the listing ends. Every end but the user's goes through
// EndListing, and the first one wins, so a late failure cannot hide an earlier one nor undo a
// close request.
struct TThreadInfo {
    std::atomic<uint64_t> Handle{0};    // last started worker; never cleared
    std::atomic<uint32_t> ThreadId{0};  // non-zero exactly while a worker and its completion run
    std::atomic<OutcomeCode> Outcome{OutcomeCode::Done};

    // Ends the listing with code and the text to show for it (empty: the code's own). Only the
    // first end of a listing counts; returns whether this one did.
    bool EndListing(OutcomeCode code, std::string text = {});
    // The user's Stop (Aborted) or close request (Closing): replaces the code whatever came
    // before, since the later request is what the user wants now; a text already given stays.
    // Lock-free, for signal handlers.
    void RequestEnd(OutcomeCode code) { Outcome.store(code); }
    bool Ended() const { return Outcome.load() != OutcomeCode::Done; }
    // Whether the user asked the running work to end (Stop or a close request), so that a request
    // or an extraction under way ends now rather than after it.
    bool StopRequested() const {
        const OutcomeCode code = Outcome.load();
        return code == OutcomeCode::Aborted || code == OutcomeCode::Closing;
    }

    // "Done", "Aborted", the failure's text; empty for Closing (the window closes instead).
    std::string OutcomeText() const;
    // The text the first end gave, or empty: a failed request's own words, shown when a listing
    // ends before its worker starts.
    const std::string& EndText() const { return end_text_; }
    // Back to Done without a text, at the start of a listing and at its completion.
    void ResetOutcome();

private:
    std::string end_text_;  // written only by the end that won, read after it
};

static_assert(std::atomic<OutcomeCode>::is_always_lock_free, "signal handlers request an end");

inline constexpr size_t kReadBufferSize = 65536;
using BlockBuffer = std::array<uint8_t, kReadBufferSize>;

// The records of one listing: each program's root makes one of each and hands them to the
// session and the window, which hand them on; nothing reaches them otherwise.
struct ListingRecords {
    TFileInfo& File;
    TThreadInfo& Thread;
    EntryTable& Rows;
    BlockBuffer& Buffer;
};

// Empties the listing state at the start of a listing; Login, Password, the read buffer and the
// settings are kept.
void ResetListingState(const ListingRecords& listing);

}  // namespace skiffrail
