// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "access/archive_source.h"
#include "access/web_source.h"
#include "core/listing_state.h"
#include "core/settings_records.h"
#include "formats/format_table.h"
#include "readers/member_places.h"
#include "readers/type_names.h"
#include "readers/walk.h"
#include "session/session_window.h"

namespace skiffrail {

// How the last listing ended: its outcome code, the text shown for it, and the totals when a
// walk ran.
struct ListingOutcome {
    OutcomeCode Code = OutcomeCode::Done;
    std::string Text;     // "Done", "Aborted", an error text; empty when the window closes
    bool Walked = false;  // a reader ran; the totals below are its
    int32_t TotalEntries = 0;
    int64_t TotalBytes = 0;
};

// What a program's root hands its session: the records a listing works on (the program's one
// instance of each, or a test's own), the user's settings (the web mode, and the code page of
// names that each walk looks type names up in), the file-class lookup for type names (none: no
// type names), the formats it lists and where its web sources come from: the web module, loaded
// at the first web address (the lister), or the web library linked in (the window). The records
// and the settings have no default: the caller names whose they are.
struct SessionSetup {
    ListingRecords listing;
    const TUserSettings& settings;
    TypeNameLookup typeNames = nullptr;
    FormatTable formats = StandardFormats();
    // Where each listing keeps its members' places (MemberPlaces), for a root that extracts
    // them; none when null.
    MemberPlaces* places = nullptr;
    WebSourceMaker webSources = LoadedWebSource;
};

// One listing at a time: classifies the address, makes its source, reads its first bytes, names
// the format, runs the format's directory reader on a worker thread and completes on the
// window's thread. Each listing gets one source and one Walk over the session's records, which
// the format's probe and reader work on.
class ListingSession {
public:
    explicit ListingSession(SessionWindow& window, SessionSetup setup);
    ~ListingSession();  // waits for a running worker; call after the window's loop has ended

    ListingSession(const ListingSession&) = delete;
    ListingSession& operator=(const ListingSession&) = delete;

    void StartListing();
    void ListingCompleted();

    // View > Stop.
    void StopClick();
    // The session's part of the window's close request: false (refuse) while a listing runs.
    bool CloseQuery();
    void StatusTimerTimer();

    // Whether a listing runs or is being started (its address asked, its login question open).
    bool Busy() const;

    const std::string& SessionTitle() const { return session_title_; }
    // How the last listing that was started ended; nothing before the first, or while one runs.
    const std::optional<ListingOutcome>& LastOutcome() const { return last_outcome_; }

private:
    // Makes the listing's source for its address: none for an address of no kind, nor when no web
    // source could be made (the listing has ended then, with the reason).
    void MakeSource(const std::string& address);
    // HEAD request for the listed address: keeps the answer's status in the listing's
    // ResponseCode and ResponseText.
    void ProbeHttp(WebSource& source);
    // Probes a web address, asking for a login while the server answers 401, then goes on to
    // ReadFirstBytes; each probe runs off the window's thread, the login question on it.
    void ProbeWithLogin();
    void ProbeAnswered();
    // Reads the first bytes and names the format (off the window's thread for a web address),
    // then StartDetected starts the worker or ends the listing.
    void ReadFirstBytes();
    void StartDetected();
    // Runs request on a thread of its own and then step on the window's thread, so that the
    // window keeps answering (and Stop ends the request) while a server is asked.
    void AskOffWindowThread(std::function<void()> request, void (ListingSession::*step)());
    // Joins the thread of the last AskOffWindowThread.
    void JoinAsker();
    // Starts the worker; the reason when no thread could be made, else empty.
    std::string StartWorker(FormatReader& reader);
    // Closes the listing's file or connection; no block read finds a source afterwards.
    void ReleaseSource();
    // The go button, address box and Open item, and the activity panel's timer, as a listing
    // leaves them (enabled) or while it starts and runs.
    void SetStartControls(bool enabled);
    // Ends a listing that stops before its worker, with text in the message panel; a close
    // request closes the window instead.
    void EndEarly(const std::string& text, OutcomeCode outcome = OutcomeCode::Failed);

    SessionWindow& window_;
    ListingRecords listing_;
    const TUserSettings& settings_;
    TypeNameLookup type_names_;
    FormatTable formats_;
    MemberPlaces* places_;
    WebSourceMaker web_sources_;
    std::unique_ptr<ArchiveSource> source_;
    WebSource* web_source_ = nullptr;  // source_, when it is a web source
    std::unique_ptr<Walk> walk_;       // over source_
    std::string session_title_;
    std::optional<ListingOutcome> last_outcome_;
    bool starting_ = false;        // from StartListing until the worker runs or the listing ends early
    bool login_confirmed_ = true;  // the login question was not cancelled during this start
    std::string login_realm_;      // the last probe's realm
    bool login_refused_ = false;   // the last probe's 401 refused the credentials sent
    DetectedFormat detected_;      // what ReadFirstBytes found; its reader serves the worker
    std::thread asker_;
    std::thread worker_;
    uint32_t last_thread_id_ = 0;
};

// The longest address listed: a longer one is cut somewhere on its way (the address box, a
// server), and another address would be listed than the one given.
inline constexpr size_t kLongestAddress = 32767;

// "FILE" for an absolute path, a drive path or a UNC path; "HTTP" for an http:// or https://
// URL; empty otherwise. Prefixes compare exactly.
std::string SourceKindOf(const std::string& address);

}  // namespace skiffrail
