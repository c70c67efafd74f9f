// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/listing_session.h"

#include <new>
#include <system_error>

#include "access/http_address.h"
#include "access/http_client.h"
#include "access/local_source.h"
#include "core/translate.h"

namespace skiffrail {

namespace {

constexpr StatusPanel kMessagePanel = StatusPanel::Message;
constexpr StatusPanel kTotalsPanel = StatusPanel::Totals;
constexpr StatusPanel kActivityPanel = StatusPanel::Activity;
const std::string kTitlePrefix = "Vellomark Skiffrail - ";

}  // namespace

std::string SourceKindOf(const std::string& address) {
    std::string kind;
    const bool drive = address.size() >= 3 && address[1] == ':' && address[2] == '\\';
    const bool unc = address.rfind("\\\\", 0) == 0;
    // Linux names local and mounted network files by absolute paths.
    const bool absolute = !address.empty() && address[0] == '/';
    if (drive || unc || absolute) kind = "FILE";
    if (IsWebAddress(address)) kind = "HTTP";
    return kind;
}

ListingSession::ListingSession(SessionWindow& window, SessionSetup setup)
    : window_(window),
      listing_(setup.listing),
      settings_(setup.settings),
      type_names_(setup.typeNames),
      formats_(std::move(setup.formats)),
      places_(setup.places),
      web_sources_(setup.webSources) {}

ListingSession::~ListingSession() {
    if (asker_.joinable()) {
        listing_.Thread.RequestEnd(OutcomeCode::Closing);
        asker_.join();
    }
    if (worker_.joinable()) {
        listing_.Thread.RequestEnd(OutcomeCode::Closing);
        worker_.join();
    }
    ReleaseSource();
}

bool ListingSession::Busy() const { return listing_.Thread.ThreadId != 0 || starting_; }

void ListingSession::StartListing() {
    TFileInfo& file = listing_.File;
    if (Busy()) return;

    std::string text = window_.AddressText();
    if (text.empty()) return;
    starting_ = true;
    if (text.size() > kLongestAddress) {
        EndEarly("Error: The address is longer than 32,767 characters");
        return;
    }

    // "~/" and file: URLs name local paths; the box shows the path that is listed.
    window_.SetAddressText(LocalPathOf(NormaliseAddress(text)));
    const std::string address = window_.AddressText();

    std::string shown = address;
    if (IsWebAddress(address)) StripCredentials(shown, nullptr, nullptr);
    session_title_ = kTitlePrefix + shown;
    window_.SetTitle(session_title_);

    // Credentials given for one server are never sent to another.
    const std::string server = ServerOf(address);
    if (server.empty() || server != ServerOf(file.Address)) {
        file.Login.clear();
        file.Password.clear();
    }

    ResetListingState(listing_);
    last_outcome_.reset();

    window_.SetStatusText(kMessagePanel, "");
    window_.SetStatusText(kTotalsPanel, "");
    window_.ClearList();

    file.SourceKind = SourceKindOf(address);
    file.Address = address;

    MakeSource(address);
    if (listing_.Thread.Ended()) {  // no web source could be made
        EndEarly(listing_.Thread.EndText());
        return;
    }
    if (file.SourceKind.empty()) {
        EndEarly("Error: " + address + " is neither an absolute path nor a web address");
        return;
    }
    if (web_source_) {
        // While the server is asked the window answers: the activity panel moves, Stop works, and
        // no second listing starts.
        SetStartControls(false);
        login_confirmed_ = true;
        ProbeWithLogin();
        return;
    }
    ReadFirstBytes();
}

void ListingSession::SetStartControls(bool enabled) {
    window_.SetControlEnabled(SessionControl::GoButton, enabled);
    window_.SetControlEnabled(SessionControl::AddressBox, enabled);
    window_.SetControlEnabled(SessionControl::FileOpen, enabled);
    if (enabled) {
        window_.StopTimer(SessionTimer::StatusTimer);
        window_.SetStatusText(kActivityPanel, "");
    } else {
        window_.StartTimer(SessionTimer::StatusTimer);
    }
}

void ListingSession::AskOffWindowThread(std::function<void()> request, void (ListingSession::*step)()) {
    try {
        asker_ = std::thread([this, request = std::move(request), step] {
            request();
            window_.PostToWindowThread([this, step] {
                JoinAsker();
                (this->*step)();
            });
        });
    } catch (const std::system_error& e) {
        EndEarly("Error: The listing could not start its thread: " + e.code().message());
    }
}

void ListingSession::JoinAsker() {
    // The thread's last act was to post the next step, so the join returns at once.
    if (asker_.joinable()) asker_.join();
}

void ListingSession::ReadFirstBytes() {
    TThreadInfo& thread = listing_.Thread;
    auto read = [this, &thread] {
        detected_ = DetectFormat(*walk_, formats_);
        // The readers ask again; asking here finds an archive too large to list, or a server that
        // fails the query, before a worker starts.
        if (detected_ && !thread.Ended()) walk_->GetArchiveSize();
    };
    if (!web_source_) {
        read();
        StartDetected();
        return;
    }
    AskOffWindowThread(read, &ListingSession::StartDetected);
}

void ListingSession::StartDetected() {
    TThreadInfo& thread = listing_.Thread;
    // A read or size query that failed ends the session with its own text (an error status, a
    // broken connection, an answer that is not HTTP, an archive too large); a stop with "Aborted".
    if (thread.Ended()) {
        const std::string& text = thread.EndText();
        EndEarly(text.empty() ? thread.OutcomeText() : text, thread.Outcome);
        return;
    }
    if (!detected_) {
        EndEarly("Error: Unknown format");
        return;
    }

    SetStartControls(false);
    window_.StartTimer(SessionTimer::ListViewTimer);

    if (const std::string why = StartWorker(*detected_.reader); !why.empty()) {
        // No worker runs: the window is as before the listing, ready for the next one.
        window_.StopTimer(SessionTimer::ListViewTimer);
        EndEarly("Error: The listing could not start its thread: " + why);
        return;
    }
    starting_ = false;
}

void ListingSession::MakeSource(const std::string& address) {
    // Each listing reads through a source of its own; a web source starts with an empty cache.
    ReleaseSource();
    TFileInfo& file = listing_.File;
    if (file.SourceKind == "FILE") source_ = std::make_unique<LocalSource>(address, listing_.Thread);
    if (file.SourceKind == "HTTP") {
        SplitCredentials(file);
        // A listing reads whichever version the server has; its extractions read that one again.
        auto source = web_sources_(HttpTarget{file.Address, file.Login, file.Password, std::nullopt},
                                   settings_.FastWebListing == 1, listing_.Thread);
        if (!source) {
            // The maker has ended the listing with its reason; the first end wins.
            listing_.Thread.EndListing(OutcomeCode::Failed, "Error: Web addresses cannot be listed");
            return;
        }
        web_source_ = source.get();
        source_ = std::move(source);
    }
    walk_ = std::make_unique<Walk>(listing_, source_.get(), type_names_, NameCodePageOf(settings_.CodePageOfNames));
    walk_->KeepPlaces(places_);
}

void ListingSession::EndEarly(const std::string& text, OutcomeCode outcome) {
    ReleaseSource();
    SetStartControls(true);
    starting_ = false;
    if (outcome == OutcomeCode::Closing) {
        // The window was closed while the listing started: it closes now.
        last_outcome_ = ListingOutcome{outcome, ""};
        window_.CloseWindow();
        return;
    }
    window_.SetStatusText(kMessagePanel, TranslateText(text));
    window_.ShowOutcome(outcome, TranslateText(text));
    last_outcome_ = ListingOutcome{outcome, text};
}

void ListingSession::ProbeHttp(WebSource& source) {
    TFileInfo& file = listing_.File;
    file.ResponseCode = 0;
    file.ResponseText.clear();
    HttpProbe answer = source.Probe();
    file.ResponseCode = answer.code;
    file.ResponseText = std::move(answer.text);
    login_realm_ = std::move(answer.realm);
    login_refused_ = answer.login_refused;
}

void ListingSession::ProbeWithLogin() {
    AskOffWindowThread([this] { ProbeHttp(*web_source_); }, &ListingSession::ProbeAnswered);
}

void ListingSession::ProbeAnswered() {
    TFileInfo& file = listing_.File;
    const OutcomeCode outcome = listing_.Thread.Outcome;
    WebSource& source = *web_source_;
    if (file.ResponseCode == 401 && login_confirmed_ && outcome == OutcomeCode::Done) {
        // The question names the server that asked, where a redirect may have led; its answer
        // goes along to the next listing only when that is the listed address's server.
        const LoginAnswer answer = window_.AskLogin({source.Address(), login_realm_, login_refused_});
        login_confirmed_ = answer.ok;
        if (answer.ok) {
            if (ServerOf(source.Address()) == ServerOf(file.Address)) {
                file.Login = answer.login;
                file.Password = answer.password;
            }
            source.SetCredentials(answer.login, answer.password);
        }
        ProbeWithLogin();
        return;
    }
    if (outcome == OutcomeCode::Aborted || outcome == OutcomeCode::Closing) {  // a stop interrupted the probe
        EndEarly("Aborted", outcome);
        return;
    }
    if (source.Address() != file.Address)
        window_.SetStatusText(kMessagePanel, TranslateText("Redirected to " + source.Address()));
    if (!IsArchiveAnswer(file.ResponseCode)) {
        EndEarly("Error: " + file.ResponseText);
        return;
    }
    window_.SetStatusText(kMessagePanel, TranslateText("Response: " + file.ResponseText));
    ReadFirstBytes();
}

std::string ListingSession::StartWorker(FormatReader& reader) {
    TThreadInfo& thread = listing_.Thread;
    // The id is chosen before the thread exists, so it is set before the worker can finish.
    last_thread_id_ = last_thread_id_ == UINT32_MAX ? 1 : last_thread_id_ + 1;
    thread.ThreadId = last_thread_id_;
    try {
        worker_ = std::thread([this, &reader, &thread, &walk = *walk_] {
            try {
                reader.Read(walk);
            } catch (const std::bad_alloc&) {
                // Out of memory for the entry table: keep what was listed and say so. The table's
                // failed growth has given its memory back, so the text can be made.
                thread.EndListing(OutcomeCode::Failed, "Error: Not enough memory for the members of this archive (" +
                                                           std::to_string(listing_.Rows.Count()) + " listed)");
                walk.End();
            }
            window_.PostToWindowThread([this] { ListingCompleted(); });
        });
    } catch (const std::system_error& e) {
        thread.ThreadId = 0;
        return e.code().message();
    }
    thread.Handle = static_cast<uint64_t>(worker_.native_handle());
    return {};
}

void ListingSession::ListingCompleted() {
    TFileInfo& file = listing_.File;
    TThreadInfo& thread = listing_.Thread;
    // The worker's last act was to post this step, so the join returns at once.
    if (worker_.joinable()) worker_.join();
    if (places_ && web_source_) places_->webVersion = web_source_->Version();
    ReleaseSource();

    window_.FillList();
    window_.SetControlEnabled(SessionControl::GoButton, true);
    window_.StopTimer(SessionTimer::StatusTimer);
    window_.SetStatusText(kActivityPanel, "");
    window_.SetControlEnabled(SessionControl::AddressBox, true);
    window_.SetControlEnabled(SessionControl::FileOpen, true);

    const OutcomeCode outcome = thread.Outcome;
    last_outcome_ = ListingOutcome{outcome, thread.OutcomeText(), true, file.TotalEntries, file.TotalBytes};
    if (outcome != OutcomeCode::Closing) {
        window_.SetStatusText(kMessagePanel, TranslateText(last_outcome_->Text));
        window_.ShowOutcome(outcome, TranslateText(last_outcome_->Text));
    }

    if (outcome == OutcomeCode::Done) window_.AddToHistory(file.Address);

    const bool rows = window_.ListRowCount() > 0;
    window_.SetControlEnabled(SessionControl::SelectAll, rows);
    window_.SetControlEnabled(SessionControl::InvertSelection, rows);

    thread.ThreadId = 0;
    thread.ResetOutcome();
    if (outcome == OutcomeCode::Closing) window_.CloseWindow();
}

void ListingSession::ReleaseSource() {
    walk_.reset();
    web_source_ = nullptr;
    source_.reset();
}

void ListingSession::StopClick() { listing_.Thread.RequestEnd(OutcomeCode::Aborted); }

bool ListingSession::CloseQuery() {
    if (!Busy()) return true;
    listing_.Thread.RequestEnd(OutcomeCode::Closing);
    return false;
}

void ListingSession::StatusTimerTimer() {
    std::string dots = window_.StatusText(kActivityPanel);
    if (dots == ".....") {
        const Alignment a = window_.StatusAlignment(kActivityPanel);
        if (a == Alignment::Left)
            window_.SetStatusAlignment(kActivityPanel, Alignment::Right);
        else if (a == Alignment::Right)
            window_.SetStatusAlignment(kActivityPanel, Alignment::Left);
        dots.clear();
    }
    window_.SetStatusText(kActivityPanel, dots + ".");
}

}  // namespace skiffrail
