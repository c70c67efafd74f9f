// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "access/web_source.h"
#include "core/listing_state.h"
#include "extract/member_sink.h"
#include "formats/listed_archive.h"

class QObject;

namespace skiffrail {

// One extraction off the window's thread: members of a listed archive written under a folder,
// in the order given (archive order), with a stop flag of its own so that a listing's Stop and
// this Cancel never reach each other. Its counters may be read from any thread while it runs.
class ExtractJob {
public:
    struct Failure {
        std::string name;  // as listed
        std::string why;
    };
    // Asks on the window's thread what to do with an existing file: 'y' replace, 'n' keep, 'A'
    // replace all, 'N' keep all (as FolderSink asks it).
    using Question = std::function<char(const std::string& name)>;

    ExtractJob(ListedArchive archive, std::vector<MemberToExtract> members, std::string folder, Overwrite overwrite,
               WebSourceMaker webSources);
    // Stops a run under way and waits for it (a question left open is answered "keep").
    ~ExtractJob();
    ExtractJob(const ExtractJob&) = delete;
    ExtractJob& operator=(const ExtractJob&) = delete;

    // Starts the run on a thread of its own; question and ended run on context's thread, ended
    // once the run is over.
    void Start(QObject* context, Question question, std::function<void()> ended);
    // Stops the run after the piece being written; the member begun leaves no file.
    void Cancel();

    size_t MemberCount() const { return members_.size(); }
    uint64_t BytesTotal() const { return total_; }
    // Bytes written so far, members kept or failed counting whole.
    uint64_t BytesDone() const { return done_.load(); }
    // The member being written, as listed.
    std::string Current() const;

    // Once ended: whether Cancel stopped it; why nothing could start (the folder, the web
    // source), or empty; the members that failed; the paths (under the folder, "/" between
    // parts) of the members written.
    bool Stopped() const { return stopped_; }
    const std::string& Error() const { return error_; }
    const std::vector<Failure>& Failures() const { return failures_; }
    const std::vector<std::string>& Written() const { return written_; }

private:
    void Run(std::function<void()> ended);
    void Extract();
    // On the job's thread: puts the question to the window's thread and waits for its answer,
    // or for Cancel.
    char Ask(const std::string& name);

    ListedArchive archive_;
    std::vector<MemberToExtract> members_;
    std::string folder_;
    Overwrite overwrite_;
    WebSourceMaker web_sources_;
    uint64_t total_ = 0;

    TThreadInfo thread_info_;
    std::atomic<uint64_t> done_{0};
    mutable std::mutex mutex_;  // guards current_
    std::string current_;
    QObject* context_ = nullptr;
    Question question_;
    // A question put to the window's thread and its answer, shared with the step that asks it,
    // which may run after the job has gone.
    struct Asking {
        std::mutex mutex;
        std::condition_variable answered;
        char answer = 0;
        bool cancelled = false;
    };
    std::shared_ptr<Asking> asking_ = std::make_shared<Asking>();

    bool stopped_ = false;
    std::string error_;
    std::vector<Failure> failures_;
    std::vector<std::string> written_;
    std::thread thread_;
};

}  // namespace skiffrail
