#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "core/session_window.h"

namespace skiffrail {

// One listing at a time: classifies the address, reads its first bytes, names the format, runs
// the format's directory reader on a worker thread and completes on the window's thread.
class ListingSession {
public:
    explicit ListingSession(SessionWindow& window);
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

    const std::string& SessionTitle() const { return session_title_; }

private:
    // Probes a web address, asking for a login while the server answers 401; false when the
    // listing ends here.
    bool ProbeWithLogin();
    void StartWorker();

    SessionWindow& window_;
    std::string session_title_;
    bool starting_ = false;
    std::thread worker_;
    uint32_t last_thread_id_ = 0;
};

// "FILE" for an absolute path, a drive path or a UNC path; "HTTP" for an http:// or https://
// URL; empty otherwise. Prefixes compare exactly.
std::string SourceKindOf(const std::string& address);

}  // namespace skiffrail
