#include "session/listing_session.h"

#include <new>
#include <system_error>

#include "access/block_reader.h"
#include "access/http_address.h"
#include "access/http_client.h"
#include "access/http_source.h"
#include "access/local_source.h"
#include "core/listing_state.h"
#include "core/outcome.h"
#include "core/settings_records.h"
#include "core/translate.h"

namespace skiffrail {

namespace {

constexpr StatusPanel kMessagePanel = StatusPanel::Message;
constexpr StatusPanel kTotalsPanel = StatusPanel::Totals;
constexpr StatusPanel kActivityPanel = StatusPanel::Activity;
const std::string kTitlePrefix = "Vellomark Skiffrail - ";

// Holds a flag set for as long as a scope runs, however it leaves.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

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

ListingSession::ListingSession(SessionWindow& window, FormatTable formats)
    : window_(window), formats_(std::move(formats)) {}

ListingSession::~ListingSession() {
    if (worker_.joinable()) {
        ThreadInfo.Outcome = kOutcomeClosing;
        worker_.join();
    }
    ReleaseSource();
}

bool ListingSession::Busy() const { return ThreadInfo.ThreadId != 0 || starting_; }

void ListingSession::StartListing() {
    if (ThreadInfo.ThreadId != 0 || starting_) return;
    FlagGuard guard(starting_);

    std::string text = window_.AddressText();
    if (text.empty()) return;

    window_.SetAddressText(NormaliseAddress(text));
    const std::string address = window_.AddressText();

    std::string shown = address;
    if (IsWebAddress(address)) StripCredentials(shown, nullptr, nullptr);
    session_title_ = kTitlePrefix + shown;
    window_.SetTitle(session_title_);

    // Credentials given for one server are never sent to another.
    const std::string server = ServerOf(address);
    if (server.empty() || server != ServerOf(FileInfo.Address)) {
        FileInfo.Login.clear();
        FileInfo.Password.clear();
    }

    ResetListingState();
    last_outcome_.reset();

    window_.SetStatusText(kMessagePanel, "");
    window_.SetStatusText(kTotalsPanel, "");
    window_.ClearList();

    FileInfo.SourceKind = SourceKindOf(address);
    FileInfo.Address = address;

    // Each listing reads through a source of its own; a web source starts with an empty cache.
    ReleaseSource();
    if (FileInfo.SourceKind == "FILE")
        source_ = std::make_unique<LocalSource>(address);
    HttpSource* web = nullptr;
    if (FileInfo.SourceKind == "HTTP") {
        auto source = std::make_unique<HttpSource>(UserSettings.FastWebListing == 1);
        web = source.get();
        source_ = std::move(source);
    }
    UseSource(source_.get());

    if (web && !ProbeWithLogin(*web)) return;

    // A read or size query that failed ends the session with its own text (an error status, a
    // broken connection, an answer that is not HTTP, an archive too large); a stop with "Aborted".
    auto failed = [this] {
        const int32_t outcome = ThreadInfo.Outcome;
        if (outcome == kOutcomeDone) return false;
        std::string text = outcome == kOutcomeFailed ? FileInfo.FailureText
                                                     : source_ ? source_->FailureText() : std::string();
        EndEarly(text.empty() ? OutcomeText(outcome) : text, outcome);
        return true;
    };

    ReadBlock(0, 4);
    if (failed()) return;
    const ArchiveFormat* format = DetectFormat(formats_);
    if (failed()) return;  // a probe's read of a file that names no format by its first bytes
    if (!format) {
        EndEarly("Error: Unknown format");
        return;
    }

    // The readers ask again; asking here finds an archive too large to list, or a server that
    // fails the query, before a worker starts.
    GetArchiveSize();
    if (failed()) return;

    window_.SetControlEnabled(SessionControl::GoButton, false);
    window_.StartTimer(SessionTimer::StatusTimer);
    window_.StartTimer(SessionTimer::ListViewTimer);
    window_.SetControlEnabled(SessionControl::AddressBox, false);
    window_.SetControlEnabled(SessionControl::FileOpen, false);

    if (const std::string why = StartWorker(format->Read); !why.empty()) {
        // No worker runs: the window is as before the listing, ready for the next one.
        window_.SetControlEnabled(SessionControl::GoButton, true);
        window_.StopTimer(SessionTimer::StatusTimer);
        window_.StopTimer(SessionTimer::ListViewTimer);
        window_.SetControlEnabled(SessionControl::AddressBox, true);
        window_.SetControlEnabled(SessionControl::FileOpen, true);
        EndEarly("Error: The listing could not start its thread: " + why);
    }
}

void ListingSession::EndEarly(const std::string& text, int32_t outcome) {
    ReleaseSource();
    window_.SetStatusText(kMessagePanel, TranslateText(text));
    last_outcome_ = ListingOutcome{outcome, text};
}

bool ListingSession::ProbeWithLogin(HttpSource& source) {
    SplitCredentials();
    source.Probe();
    bool confirmed = true;
    while (FileInfo.ResponseCode == 401 && confirmed) {
        const LoginAnswer answer = window_.AskLogin(FileInfo.Address);
        confirmed = answer.ok;
        if (answer.ok) {
            FileInfo.Login = answer.login;
            FileInfo.Password = answer.password;
        }
        source.Probe();
    }
    if (ThreadInfo.Outcome == kOutcomeAborted) {  // a stop interrupted the probe
        EndEarly(OutcomeText(kOutcomeAborted), kOutcomeAborted);
        return false;
    }
    if (!IsArchiveAnswer(FileInfo.ResponseCode)) {
        EndEarly("Error: " + FileInfo.ResponseText);
        return false;
    }
    window_.SetStatusText(kMessagePanel, TranslateText("Response: " + FileInfo.ResponseText));
    return true;
}

std::string ListingSession::StartWorker(DirectoryReader reader) {
    // The id is chosen before the thread exists, so it is set before the worker can finish.
    last_thread_id_ = last_thread_id_ == UINT32_MAX ? 1 : last_thread_id_ + 1;
    ThreadInfo.ThreadId = last_thread_id_;
    try {
        worker_ = std::thread([this, reader] {
            try {
                reader();
            } catch (const std::bad_alloc&) {
                // Out of memory for the entry table: keep what was listed and end as aborted.
                ThreadInfo.Outcome = kOutcomeAborted;
                FileInfo.EntriesRead = -1;
                FileInfo.BytesRead = -1;
            }
            window_.PostToWindowThread([this] { ListingCompleted(); });
        });
    } catch (const std::system_error& e) {
        ThreadInfo.ThreadId = 0;
        return e.code().message();
    }
    ThreadInfo.Handle = static_cast<uint64_t>(worker_.native_handle());
    return {};
}

void ListingSession::ListingCompleted() {
    // The worker's last act was to post this step, so the join returns at once.
    if (worker_.joinable()) worker_.join();
    ReleaseSource();

    window_.FillList();
    window_.SetControlEnabled(SessionControl::GoButton, true);
    window_.StopTimer(SessionTimer::StatusTimer);
    window_.SetStatusText(kActivityPanel, "");
    window_.SetControlEnabled(SessionControl::AddressBox, true);
    window_.SetControlEnabled(SessionControl::FileOpen, true);

    const int32_t outcome = ThreadInfo.Outcome;
    last_outcome_ = ListingOutcome{outcome, OutcomeText(outcome), true, FileInfo.TotalEntries, FileInfo.TotalBytes};
    if (outcome != kOutcomeClosing) window_.SetStatusText(kMessagePanel, TranslateText(last_outcome_->Text));

    if (outcome == kOutcomeDone) window_.AddToHistory(FileInfo.Address);

    const bool rows = window_.ListRowCount() > 0;
    window_.SetControlEnabled(SessionControl::SelectAll, rows);
    window_.SetControlEnabled(SessionControl::InvertSelection, rows);

    ThreadInfo.ThreadId = 0;
    ThreadInfo.Outcome = kOutcomeDone;
    if (outcome == kOutcomeClosing) window_.CloseWindow();
}

void ListingSession::ReleaseSource() {
    UseSource(nullptr);
    source_.reset();
}

void ListingSession::StopClick() { ThreadInfo.Outcome = kOutcomeAborted; }

bool ListingSession::CloseQuery() {
    if (ThreadInfo.ThreadId == 0) return true;
    ThreadInfo.Outcome = kOutcomeClosing;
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
