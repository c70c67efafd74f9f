// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "access/block_reader.h"
#include "core/listing_state.h"
#include "session/headless_window.h"
#include "session/listing_session.h"
#include "support/own_listing.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using namespace std::chrono_literals;

// A reader whose members are let through one at a time by the test.
struct ReaderGate {
    // Guards allowed and thread_ids, which the listing's worker uses while the test thread is
    // running too.
    std::mutex mutex;
    std::condition_variable cv;
    // Set before StartListing and read by the worker without the lock, so a test must not change
    // it while a listing runs.
    int members = 0;
    // The highest member number that may be read, counting from 1. It is a level and not a number
    // of permits: Allow(1) followed by Allow(10) lets members 1 to 10 through, not 11.
    int allowed = 0;
    // Gets one id per WaitFor call. The test reads it without the lock, and so only after the
    // listing has completed.
    std::vector<uint32_t> thread_ids;

    // Sets the level under the lock, so that a worker between its check and its sleep cannot miss
    // the change, and notifies after the release, so that the woken worker can take the mutex at
    // once.
    void Allow(int n) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            allowed = n;
        }
        cv.notify_all();
    }
    // Waits (bounded, so that a broken test cannot hang) until member i may be read; notes the
    // listing's thread id then.
    void WaitFor(int i, const TThreadInfo& thread) {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is looked at before the first sleep, so an Allow that came before the
        // worker got here still counts. After a timeout the member goes through all the same.
        cv.wait_for(lock, 10s, [&] { return allowed >= i; });
        thread_ids.push_back(thread.ThreadId);
    }
};

// A reader is handed nothing but the Walk, so GatedReader finds the gate of the current fixture
// through this pointer. SetUp sets it, and TearDown clears it after waiting for the worker.
ReaderGate* gate = nullptr;

// Runs on the worker and adds one row per gate step, named member1, member2 and so on. It blocks
// in WaitFor before each member, which lets a test hold a listing at a known point and act on the
// session meanwhile.
void GatedReader(Walk& walk) {
    TFileInfo& file = walk.Listing().File;
    file.EntriesRead = 0;
    file.BytesRead = 0;
    file.TotalBytes = walk.GetArchiveSize();
    for (int i = 1; i <= gate->members; ++i) {
        gate->WaitFor(i, walk.Listing().Thread);
        TEntry_Rec entry;
        entry.Name = "member" + std::to_string(i);
        entry.Position = i;
        walk.Listing().Rows.Append(std::move(entry));
        file.EntriesRead = i;
        // Checked after the append, so a stop that comes while the reader waits for member 2 still
        // lists member 2 and ends the walk before member 3.
        if (walk.Stopped()) break;
    }
    // Only a walk that ran to its end gives a total; after a stop the field keeps the value it
    // had, which the stop test expects to be 0.
    if (!walk.Stopped()) file.TotalEntries = walk.Listing().Rows.Count();
    file.EntriesRead = -1;
    file.BytesRead = -1;
}

// Drives a real session and its worker against a window without a screen. The tests themselves
// turn the window's loop, through RunUntil, and take ThreadId being back at 0 as the mark of a
// finished listing.
class SessionTest : public testing::Test {
protected:
    void SetUp() override {
        gate = &gate_;
        // The file only has to begin with the ZIP signature, which selects the reader under test;
        // GatedReader asks for the archive's size but never for its bytes.
        zip_ = dir_.Write("a.zip", "PK\x03\x04 rest of a header");
        window_.address = zip_;
    }
    // A test that failed halfway can leave the worker waiting at the gate. All members are let
    // through first, then the loop runs until the worker is done, and only then is the pointer
    // cleared, because GatedReader goes through it for each member.
    void TearDown() override {
        gate_.Allow(1 << 30);
        window_.loop.RunUntil([this] { return own_.thread.ThreadId == 0; }, 10s);
        gate = nullptr;
    }
    // Gives false if the listing still runs after 10 seconds. Callers assert the result, since the
    // checks that follow read records which the worker would otherwise still be changing.
    bool RunToCompletion() {
        return window_.loop.RunUntil([this] { return own_.thread.ThreadId == 0; }, 10s);
    }
    // With ten members and Allow(1), a return for n = 1 means that member 1 is listed and that the
    // reader can get no further than its wait for member 2.
    bool WaitForEntries(int n) {
        return window_.loop.RunUntil([this, n] { return own_.rows.Count() >= n; }, 10s);
    }

    // Members are built in this order and destroyed in reverse, so window_ can take own_.rows, and
    // session_ goes before the window and the records it was given.
    test::TempDir dir_;
    std::string zip_;
    ReaderGate gate_;
    test::OwnListing own_;
    TUserSettings settings_;
    HeadlessWindow window_{own_.rows};
    // webSources is set because the www test lists a web address through this session; the
    // sessions that tests build for themselves leave it out.
    ListingSession session_{window_,
                            {.listing = own_.Records(),
                             .settings = settings_,
                             .formats = FormatsWithReader("ZIP", GatedReader),
                             .webSources = LinkedWebSource}};
};

// All members are allowed before the start, so the worker may be through at any moment. The checks
// before RunToCompletion hold even so, because the completion step needs the window's loop, which
// nobody turns until then.
TEST_F(SessionTest, ListingRunsOnAWorkerAndCompletesOnTheWindowThread) {
    gate_.members = 3;
    gate_.Allow(3);
    // Kept for the comparison at the end: a new worker changes the handle, and unlike ThreadId it
    // does not go back to 0 when the worker ends.
    const uint64_t handle_before = own_.thread.Handle;
    session_.StartListing();

    EXPECT_NE(own_.thread.ThreadId, 0u) << "a worker runs";
    EXPECT_EQ(window_.title, "Vellomark Skiffrail - " + zip_);
    EXPECT_EQ(session_.SessionTitle(), window_.title);
    EXPECT_EQ(own_.file.SourceKind, "FILE");
    EXPECT_EQ(own_.file.Format, "ZIP");
    EXPECT_FALSE(window_.enabled[SessionControl::GoButton]);
    EXPECT_FALSE(window_.enabled[SessionControl::AddressBox]);
    EXPECT_FALSE(window_.enabled[SessionControl::FileOpen]);
    EXPECT_TRUE(window_.running.count(SessionTimer::StatusTimer));
    EXPECT_TRUE(window_.running.count(SessionTimer::ListViewTimer));

    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(window_.messages.back(), "Done");
    EXPECT_EQ(window_.rows, 3);
    EXPECT_EQ(window_.fill_count, 1);
    EXPECT_EQ(window_.history, std::vector<std::string>{zip_}) << "the window's history decides what it keeps";
    EXPECT_EQ(own_.file.TotalEntries, 3);
    EXPECT_EQ(own_.thread.Outcome, OutcomeCode::Done);
    EXPECT_TRUE(window_.enabled[SessionControl::GoButton]);
    EXPECT_TRUE(window_.enabled[SessionControl::AddressBox]);
    EXPECT_TRUE(window_.enabled[SessionControl::FileOpen]);
    EXPECT_TRUE(window_.enabled[SessionControl::SelectAll]);
    EXPECT_TRUE(window_.enabled[SessionControl::InvertSelection]);
    EXPECT_FALSE(window_.running.count(SessionTimer::StatusTimer));
    EXPECT_TRUE(window_.running.count(SessionTimer::ListViewTimer)) << "the list timer stops itself";
    EXPECT_EQ(window_.panels[StatusPanel::Activity], "");
    EXPECT_EQ(window_.close_count, 0);

    // ThreadId is non-zero while the worker reads, and the handle outlives the worker.
    ASSERT_EQ(gate_.thread_ids.size(), 3u);
    for (uint32_t id : gate_.thread_ids) EXPECT_NE(id, 0u);
    EXPECT_NE(own_.thread.Handle, 0u);
    EXPECT_NE(own_.thread.Handle, handle_before) << "each worker has its own handle";
}

// No Allow is needed, since with members at 0 the reader never comes to WaitFor. An empty listing
// still ends as Done, but there is nothing to select, so both selection items stay off.
TEST_F(SessionTest, EmptyArchiveDisablesSelectionItems) {
    gate_.members = 0;
    session_.StartListing();
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(window_.messages.back(), "Done");
    EXPECT_FALSE(window_.enabled[SessionControl::SelectAll]);
    EXPECT_FALSE(window_.enabled[SessionControl::InvertSelection]);
}

// Holding the reader at member 2 keeps the first listing running for as long as the second start
// needs to be refused.
TEST_F(SessionTest, StartIsRefusedWhileAListingRuns) {
    gate_.members = 2;
    gate_.Allow(1);
    session_.StartListing();
    ASSERT_TRUE(WaitForEntries(1));
    const std::string title = window_.title;
    // The first start may have cleared the list itself, so the later check compares with the count
    // at this point and not with 0.
    const int clears = window_.clear_count;

    // Another path than the running one, so that a start that went ahead would show in the title.
    window_.address = dir_.Write("other.zip", "PK");
    session_.StartListing();
    EXPECT_EQ(window_.title, title);
    EXPECT_EQ(window_.clear_count, clears);
    EXPECT_EQ(own_.rows.Count(), 1) << "the running listing's state is not reset";

    gate_.Allow(2);
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(own_.rows.Count(), 2);
    EXPECT_EQ(window_.messages.back(), "Done");
}

// Stop is a request that the reader notices at its next check, not a cut: of ten members, two end
// up listed.
TEST_F(SessionTest, StopEndsTheListingAfterTheCurrentMember) {
    gate_.members = 10;
    gate_.Allow(1);
    session_.StartListing();
    ASSERT_TRUE(WaitForEntries(1));
    session_.StopClick();
    // Raised only after the stop. With all ten members allowed, nothing but the stop can keep the
    // count at 2; the other way round, the reader could list more before the stop arrived.
    gate_.Allow(10);
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(own_.rows.Count(), 2) << "the member being read when Stop came is finished";
    EXPECT_EQ(window_.messages.back(), "Aborted");
    EXPECT_EQ(own_.file.TotalEntries, 0);
    EXPECT_EQ(own_.thread.Outcome, OutcomeCode::Done) << "the completion step resets the code";
    EXPECT_EQ(window_.close_count, 0);
}

// Whatever a stop without a listing leaves behind must not reach the next one, which would
// otherwise end as Aborted.
TEST_F(SessionTest, StopWhileIdleChangesNothingVisible) {
    session_.StopClick();
    EXPECT_TRUE(window_.messages.empty());
    gate_.members = 1;
    gate_.Allow(1);
    session_.StartListing();
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(window_.messages.back(), "Done") << "the next listing resets the code";
}

// CloseQuery tells whether the window may close now. During a listing it refuses, notes Closing
// and lets the reader come to its next check; the completion step then closes the window itself,
// exactly once.
TEST_F(SessionTest, CloseRequestWhileReadingClosesAfterTheCurrentMember) {
    gate_.members = 10;
    gate_.Allow(1);
    EXPECT_TRUE(session_.CloseQuery()) << "nothing runs yet";
    session_.StartListing();
    ASSERT_TRUE(WaitForEntries(1));
    // A known text in the panel shows whether the completion step writes there; it must still be
    // the same at the end.
    window_.SetStatusText(StatusPanel::Message, "Download list of files: 1");

    EXPECT_FALSE(session_.CloseQuery());
    // Read while the reader is held at member 2, because the completion step puts the code back to
    // Done.
    EXPECT_EQ(own_.thread.Outcome, OutcomeCode::Closing);
    EXPECT_EQ(window_.close_count, 0);

    gate_.Allow(10);
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(own_.rows.Count(), 2);
    EXPECT_EQ(window_.close_count, 1);
    EXPECT_EQ(window_.panels[StatusPanel::Message], "Download list of files: 1") << "no outcome text when closing";
    EXPECT_EQ(own_.thread.Outcome, OutcomeCode::Done);
    EXPECT_TRUE(session_.CloseQuery()) << "the close that follows goes through";
}

// The later request wins: Stop replaces the pending close, so the same run that closes the window
// in the test before this one ends here as Aborted with the window open.
TEST_F(SessionTest, StopAfterACloseRequestKeepsTheWindowOpen) {
    gate_.members = 10;
    gate_.Allow(1);
    session_.StartListing();
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_FALSE(session_.CloseQuery());
    session_.StopClick();
    gate_.Allow(10);
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(window_.messages.back(), "Aborted");
    EXPECT_EQ(window_.close_count, 0);
}

// Adds one entry and then reports damage. The offset 30 and the reason come back word for word in
// the message that the test expects.
void DamagedReader(Walk& walk) {
    walk.AppendEntry(TEntry_Rec{});
    walk.ReportDamage(30, "no header signature");
}

// The exception leaves the reader on the worker thread, so the session has to catch it there: one
// that escaped a thread's function would end the whole program.
void ReaderOutOfMemory(Walk& walk) {
    walk.Begin(0, 0);
    walk.AppendEntry(TEntry_Rec{});
    throw std::bad_alloc();
}

// This second session shares the fixture's window and records, so RunToCompletion, which watches
// own_.thread, serves it too. The fixture's own session stays idle.
TEST_F(SessionTest, RunningOutOfMemoryKeepsTheMembersAndSaysSo) {
    ListingSession session(
        window_,
        {.listing = own_.Records(), .settings = settings_, .formats = FormatsWithReader("ZIP", ReaderOutOfMemory)});
    session.StartListing();
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(window_.rows, 1);
    EXPECT_EQ(window_.messages.back(), "Error: Not enough memory for the members of this archive (1 listed)");
    // Asserted and not just expected, because the next lines reach through it.
    ASSERT_TRUE(session.LastOutcome());
    // The session's last outcome keeps Failed, while the code in the shared records goes back to
    // Done after a failed listing, as the damaged archive's test shows.
    EXPECT_EQ(session.LastOutcome()->Code, OutcomeCode::Failed);
    EXPECT_EQ(session.LastOutcome()->TotalEntries, 1);
}

// An address longer than any the way to the archive takes is refused, not cut and listed.
TEST_F(SessionTest, AnOverlongAddressIsRefused) {
    // The path in front is not empty, so 32,768 more characters exceed the limit of 32,767
    // whatever the temporary folder is called.
    window_.address = zip_ + std::string(32768, 'x');
    session_.StartListing();
    EXPECT_FALSE(session_.Busy());
    EXPECT_EQ(window_.messages.back(), "Error: The address is longer than 32,767 characters");
    EXPECT_EQ(window_.rows, 0);
    window_.address = zip_;  // the archive's own address lists as always
    session_.StartListing();
    gate_.Allow(3);
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(window_.messages.back(), "Done");
}

// The reader adds its entry before it reports the damage, so one row must stay beside the error
// text.
TEST_F(SessionTest, DamagedArchiveKeepsItsMembersAndEndsWithTheFailureText) {
    ListingSession session(
        window_,
        {.listing = own_.Records(), .settings = settings_, .formats = FormatsWithReader("ZIP", DamagedReader)});
    session.StartListing();
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(window_.rows, 1);
    EXPECT_EQ(window_.messages.back(), "Error: Damaged archive at offset 30: no header signature");
    EXPECT_EQ(own_.thread.Outcome, OutcomeCode::Done);
}

// The title gets a marker first, because any start that went ahead would replace it. An empty
// address has to return before the title, the messages or the list are touched.
TEST_F(SessionTest, EmptyAddressDoesNothing) {
    window_.address = "";
    window_.title = "before";
    session_.StartListing();
    EXPECT_EQ(window_.title, "before");
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_EQ(window_.clear_count, 0);
}

// One row of the address table. The address, text and listed fields all go through here(), which
// puts the fixture folder's path in place of each @.
struct ErrorCase {
    const char* name;
    std::string address;  // "@" stands for the fixture folder, here also the home folder
    std::string text;     // the message it ends with
    std::string listed;   // the path listed, when it is not the address itself
};

// These addresses fail before a worker starts, so everything is final when StartListing returns
// and no loop has to run.
TEST_F(SessionTest, UnreadableOrUnknownAddressesEndWithoutAWorkerSayingWhy) {
    dir_.Write("empty.zip", "");
    dir_.Write("text.txt", "hello there");
    // The signature of a cabinet file is MSCF. With a small f the file must stay unknown, although
    // its name ends in .cab.
    dir_.Write("lower.cab", "MSCf");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, which nobody
    // does here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((dir_.Path() + "/fifo.zip").c_str(), 0600), 0);
    const std::string unknown = "Error: Unknown format";
    const std::string no_kind = " is neither an absolute path nor a web address";
    // In file URLs the escapes are undone: %78 is x, so te%78t.txt lists text.txt, and %20 is a
    // space. Only an empty host or localhost is taken. C:\nowhere\a.zip counts as a path and fails
    // at the opening, while C:/a.zip is refused for its form.
    const ErrorCase cases[] = {
        {"missing file", "@/missing.zip", "Error: Cannot open @/missing.zip: No such file or directory", ""},
        {"folder", "@", "Error: @ is a folder", ""},
        {"FIFO: no open may block", "@/fifo.zip", "Error: @/fifo.zip is not a regular file", ""},
        {"device", "/dev/zero", "Error: /dev/zero is not a regular file", ""},
        {"empty file", "@/empty.zip", unknown, ""},
        {"no signature", "@/text.txt", unknown, ""},
        {"signature case matters", "@/lower.cab", unknown, ""},
        {"home path", "~/text.txt", unknown, "@/text.txt"},
        {"missing in the home folder", "~/a b.zip", "Error: Cannot open @/a b.zip: No such file or directory",
         "@/a b.zip"},
        {"file URL", "file://@/te%78t.txt", unknown, "@/text.txt"},
        {"file URL of localhost", "file://localhost@/a%20b.zip",
         "Error: Cannot open @/a b.zip: No such file or directory", "@/a b.zip"},
        {"file URL of another host", "file://host/a.zip", "Error: file://host/a.zip" + no_kind, ""},
        {"relative path", "a.zip", "Error: a.zip" + no_kind, ""},
        {"drive path with forward slash", "C:/a.zip", "Error: C:/a.zip" + no_kind, ""},
        {"drive path", "C:\\nowhere\\a.zip", "Error: Cannot open C:\\nowhere\\a.zip: No such file or directory", ""},
        {"capital scheme", "HTTP://example.com/a.zip", "Error: HTTP://example.com/a.zip" + no_kind, ""},
    };
    // HOME belongs to the whole process, so it is copied here and put back at the end. The test's
    // own value ends in a slash on purpose: ~/text.txt must still be listed with a single slash.
    const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", (dir_.Path() + "/").c_str(), 1);
    auto here = [this](std::string text) {
        // Each search starts at the beginning again, so the loop ends only if the folder's own
        // path holds no @.
        for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir_.Path());
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = here(c.address);
        // A new window for each row, so that no message or timer can come from the row before.
        HeadlessWindow window(own_.rows);
        window.address = address;
        window.enabled[SessionControl::GoButton] = true;
        ListingSession session(window, {.listing = own_.Records(), .settings = settings_});
        // A worker would bring a new handle, so an unchanged one also rules out a worker that
        // started and has already ended.
        const uint64_t handle = own_.thread.Handle;
        session.StartListing();
        EXPECT_EQ(own_.thread.ThreadId, 0u);
        EXPECT_FALSE(session.Busy());
        EXPECT_EQ(own_.thread.Handle, handle) << "no worker started";
        ASSERT_FALSE(window.messages.empty());
        EXPECT_EQ(window.messages.back(), here(c.text));
        const std::string listed = c.listed.empty() ? address : here(c.listed);
        EXPECT_EQ(window.title, "Vellomark Skiffrail - " + listed);
        EXPECT_EQ(window.address, listed) << "the box shows the path listed";
        EXPECT_TRUE(window.running.empty()) << "no timer started";
        EXPECT_TRUE(window.enabled[SessionControl::GoButton]);
        EXPECT_EQ(own_.rows.Count(), 0);
    }
    ::setenv("HOME", saved_home.c_str(), 1);
}

// Thread creation fails here: no stack of that size can be mapped.
struct NoThreads {
    pthread_attr_t saved{};
    // A stack of 2 to the power of 62 bytes is beyond the address space. Setting the size succeeds
    // all the same, because only the creation of a thread tries to map it.
    NoThreads() {
        pthread_getattr_default_np(&saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, size_t{1} << 62);
        pthread_setattr_default_np(&huge);
        // The process keeps its own copy of the default attributes, so this one can go at once.
        pthread_attr_destroy(&huge);
    }
    // The defaults hold for the whole process; without this, later tests could not start a thread
    // either.
    ~NoThreads() {
        pthread_setattr_default_np(&saved);
        pthread_attr_destroy(&saved);
    }
};

// StartListing has to take back what it did before the thread failed, so that the controls are on,
// no timer runs and the same session can list again.
TEST_F(SessionTest, AWorkerThatCannotStartLeavesTheSessionReady) {
    gate_.members = 1;
    gate_.Allow(1);
    {
        // Lives only in this block, so the second start below finds the normal stack size again.
        NoThreads none;
        session_.StartListing();
    }
    ASSERT_FALSE(window_.messages.empty());
    // Searching from position 0 backwards matches at the very beginning only. The system's reason
    // after the colon is left open.
    EXPECT_EQ(window_.messages.back().rfind("Error: The listing could not start its thread: ", 0), 0u)
        << window_.messages.back();
    EXPECT_EQ(own_.thread.ThreadId, 0u);
    EXPECT_TRUE(window_.enabled[SessionControl::GoButton]);
    EXPECT_TRUE(window_.enabled[SessionControl::AddressBox]);
    EXPECT_TRUE(window_.enabled[SessionControl::FileOpen]);
    EXPECT_TRUE(window_.running.empty());
    ASSERT_TRUE(session_.LastOutcome());
    EXPECT_EQ(session_.LastOutcome()->Code, OutcomeCode::Failed);

    session_.StartListing();  // the next listing runs
    ASSERT_TRUE(RunToCompletion());
    EXPECT_EQ(window_.messages.back(), "Done");
    EXPECT_EQ(window_.rows, 1);
}

TEST(SourceKind, ByPrefixExactly) {
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/a.zip", "FILE"},
        {"C:\\a.zip", "FILE"},
        {"\\\\host\\share\\a.zip", "FILE"},
        {"http://host/a.zip", "HTTP"},
        {"HTTP://host/a.zip", ""},
        {"C:/a.zip", ""},
        {"a.zip", ""},
        {"~/a.zip", ""},
        {"", ""},
        {"\\a.zip", ""},
        {"ftp://host/a.zip", ""},
    };
    for (const auto& [address, kind] : cases) EXPECT_EQ(SourceKindOf(address), kind) << address;
}

// Only what StartListing sets at once is checked. The outcome is not waited for here; TearDown
// runs the loop until a worker that was started has ended.
TEST_F(SessionTest, WwwAddressGetsTheSchemeInTheBox) {
    // Names under .invalid are reserved and never resolve, so no real host is reached. The
    // capitals show that the www prefix is matched in either case and kept as typed.
    window_.address = "WWW.example.invalid/a.zip";
    session_.StartListing();
    EXPECT_EQ(window_.address, "http://WWW.example.invalid/a.zip");
    EXPECT_EQ(own_.file.SourceKind, "HTTP");
    EXPECT_EQ(window_.title, "Vellomark Skiffrail - http://WWW.example.invalid/a.zip");
}

TEST_F(SessionTest, ActivityDotsGrowToFiveThenSwitchSides) {
    window_.alignments[StatusPanel::Activity] = Alignment::Left;
    std::vector<std::pair<std::string, Alignment>> seen;
    // Five ticks on the left, five on the right, and an eleventh to show the return to the left.
    for (int i = 0; i < 11; ++i) {
        session_.StatusTimerTimer();
        seen.emplace_back(window_.panels[StatusPanel::Activity], window_.alignments[StatusPanel::Activity]);
    }
    const std::vector<std::pair<std::string, Alignment>> expected = {
        {".", Alignment::Left},     {"..", Alignment::Left},     {"...", Alignment::Left}, {"....", Alignment::Left},
        {".....", Alignment::Left}, {".", Alignment::Right},     {"..", Alignment::Right}, {"...", Alignment::Right},
        {"....", Alignment::Right}, {".....", Alignment::Right}, {".", Alignment::Left},
    };
    EXPECT_EQ(seen, expected);

    // Center has no other side, so starting over with one dot must leave it alone. The ticks
    // before ended at one dot, so the step from five to one also shows that the panel's text, and
    // not a hidden counter, decides what comes next.
    window_.alignments[StatusPanel::Activity] = Alignment::Center;
    window_.panels[StatusPanel::Activity] = ".....";
    session_.StatusTimerTimer();
    EXPECT_EQ(window_.alignments[StatusPanel::Activity], Alignment::Center);
    EXPECT_EQ(window_.panels[StatusPanel::Activity], ".");
}

}  // namespace
}  // namespace skiffrail
