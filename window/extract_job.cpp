// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/extract_job.h"

#include <QMetaObject>
#include <QObject>

#include "extract/extract_members.h"
#include "extract/member_names.h"
#include "formats/linked_libraries.h"

namespace skiffrail {

namespace {

// A folder sink that also counts the bytes written and names the member begun, for the
// progress dialog.
class CountingSink : public MemberSink {
public:
    // Holds references only, so inner and done have to outlive the sink; in Extract the one is a
    // local declared before it, the other a field of the job.
    CountingSink(MemberSink& inner, std::atomic<uint64_t>& done, std::function<void(const std::string&)> begun)
        : inner_(inner), done_(done), begun_(std::move(begun)) {}

    // The name is handed on before inner_ begins, so Current() already gives this member while
    // inner_'s Begin runs.
    Start Begin(const MemberToExtract& member, std::string& why) override {
        begun_(member.name);
        return inner_.Begin(member, why);
    }
    // Bytes count only once inner_ has taken them; a refused piece adds nothing.
    bool Write(const uint8_t* data, size_t count, std::string& why) override {
        if (!inner_.Write(data, count, why)) return false;
        done_ += count;
        return true;
    }
    bool Finish(End end, std::string& why) override { return inner_.Finish(end, why); }

private:
    MemberSink& inner_;
    std::atomic<uint64_t>& done_;
    std::function<void(const std::string&)> begun_;
};

// Where a member lies under the target folder, as FolderSink writes it.
std::string PathUnderFolder(const std::string& name) {
    // Parts "a", "b" and "c.txt" give "a/b/c.txt"; the first gets no slash because path is still
    // empty. The reason put in why is dropped.
    std::string why, path;
    for (const std::string& part : MemberPathParts(name, why)) path += (path.empty() ? "" : "/") + part;
    return path;
}

}  // namespace

ExtractJob::ExtractJob(ListedArchive archive, std::vector<MemberToExtract> members, std::string folder,
                       Overwrite overwrite, WebSourceMaker webSources)
    : archive_(std::move(archive)),
      members_(std::move(members)),
      folder_(std::move(folder)),
      overwrite_(overwrite),
      web_sources_(webSources) {
    // Sums members_, not the parameter, which has been moved from by now.
    for (const MemberToExtract& m : members_) total_ += m.size;
}

ExtractJob::~ExtractJob() {
    // Cancel has to come before the join: a run waiting in Ask needs the window's thread, and
    // would never wake if that thread were blocked here.
    Cancel();
    if (thread_.joinable()) thread_.join();
}

// Everything Run reads is set before the thread is made, so it needs no lock. To be called once:
// assigning over a joinable std::thread terminates the program.
void ExtractJob::Start(QObject* context, Question question, std::function<void()> ended) {
    context_ = context;
    question_ = std::move(question);
    thread_ = std::thread([this, ended = std::move(ended)]() mutable { Run(std::move(ended)); });
}

void ExtractJob::Cancel() {
    thread_info_.RequestEnd(OutcomeCode::Aborted);
    // With the mutex held, the flag cannot change between the waiter's test and its sleep, which
    // would lose the wake-up. It is never reset, so later questions get 'N' at once.
    std::lock_guard<std::mutex> lock(asking_->mutex);
    asking_->cancelled = true;
    asking_->answered.notify_all();
}

std::string ExtractJob::Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

char ExtractJob::Ask(const std::string& name) {
    std::shared_ptr<Asking> asking = asking_;
    std::unique_lock<std::mutex> lock(asking->mutex);
    if (asking->cancelled) return 'N';
    asking->answer = 0;
    // Queued to the context, which drops the step when it goes before the step runs.
    QMetaObject::invokeMethod(
        context_,
        [asking, question = question_, name] {
            {
                // The lock ends with this block, before the question is put, so that Cancel can
                // take the mutex while the question stands open.
                std::lock_guard<std::mutex> check(asking->mutex);
                if (asking->cancelled) return;
            }
            const char answer = question(name);
            std::lock_guard<std::mutex> done(asking->mutex);
            asking->answer = answer;
            asking->answered.notify_all();
        },
        Qt::QueuedConnection);
    // Waiting releases the mutex, held since before the step was queued. 0 means no answer yet; if
    // the context dropped the step, only Cancel ends the wait.
    asking->answered.wait(lock, [&] { return asking->answer != 0 || asking->cancelled; });
    return asking->cancelled ? 'N' : asking->answer;
}

void ExtractJob::Run(std::function<void()> ended) {
    // The results are written without a lock, so they are to be read only after ended has been
    // queued.
    Extract();
    QMetaObject::invokeMethod(context_, std::move(ended), Qt::QueuedConnection);
}

void ExtractJob::Extract() {
    FolderSink folder(folder_, overwrite_, false, [this](const std::string& name) { return Ask(name); });
    if (!folder.Open(error_)) return;
    std::unique_ptr<ArchiveSource> source = OpenListedArchive(archive_, web_sources_, thread_info_);
    if (!source) {
        error_ = thread_info_.EndText();
        return;
    }
    CountingSink sink(folder, done_, [this](const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = name;
    });
    std::vector<bool> reported(members_.size(), false);
    // Sum of the listed sizes of the members reported. If 40 bytes of a 100-byte first member were
    // written before it failed, done_ goes from 40 to 100.
    uint64_t finished = 0;
    auto report = [&](const MemberToExtract& m, const MemberReport& r) {
        // The index comes from the element's address, so report must be given the elements of
        // members_ themselves, not copies.
        reported[static_cast<size_t>(&m - members_.data())] = true;
        // A member kept or failed counts whole, so that the bar ends full.
        done_ = finished += m.size;
        switch (r.status) {
            case MemberStatus::Extracted: written_.push_back(PathUnderFolder(m.name)); break;
            case MemberStatus::Skipped:
            case MemberStatus::Stopped: break;
            case MemberStatus::Failed: failures_.push_back({m.name, r.text}); break;
            case MemberStatus::Damaged: failures_.push_back({m.name, "damaged: " + r.text}); break;
        }
    };
    ExtractListedMembers(
        archive_, {*source, sink, thread_info_, LinkedExtractLibraries(), report, archive_.extras.get()}, members_);
    // Read before the loop below, so that members left out by Cancel are not listed as failures.
    stopped_ = thread_info_.StopRequested();
    // A failed read ends the run: the members after it were not reached.
    if (!stopped_)
        for (size_t i = 0; i < members_.size(); ++i)
            if (!reported[i]) failures_.push_back({members_[i].name, thread_info_.EndText()});
}

}  // namespace skiffrail
