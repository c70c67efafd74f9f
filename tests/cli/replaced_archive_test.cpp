// SPDX-License-Identifier: GPL-3.0-or-later
// An archive replaced on a real nginx between its listing and the extraction: skiffrail-get and
// the window's way of taking members out (ListedArchiveOf, OpenListedArchive, ExtractListedMembers
// into a folder) end with the changed-archive text and write nothing, after a listing in either
// web mode; the archive left as listed still comes out.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/entry_table.h"
#include "core/listing_state.h"
#include "core/settings_records.h"
#include "extract/extract_members.h"
#include "formats/linked_libraries.h"
#include "formats/listed_archive.h"
#include "session/headless_window.h"
#include "session/listing_session.h"
#include "support/nginx_server.h"
#include "support/own_listing.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ReadAll;
using test::RunCommand;
using test::ShellQuote;
using namespace std::chrono_literals;

constexpr char kChanged[] = "Error: The archive changed on the server since it was listed";
constexpr size_t kListedBytes = 5000;  // of the listed archive's one member, a.txt
constexpr char kListedDate[] = "@1600000000";
constexpr char kLaterDate[] = "@1600086400";

// How the archive is replaced after its listing. nginx's ETag is made of the file's date and
// size; where it sends none, If-Range carries the date, and a file of the same date is served in
// ranges: only its size tells it apart.
struct Replacement {
    const char* name;
    const char* folder;  // under the server's root: "" (ETag) or "noetag/" (Last-Modified alone)
    size_t bytes;        // of the new a.txt; 0: the archive stays as listed
    const char* date;    // of the new archive
};

const Replacement kReplacements[] = {
    {"left as listed", "", 0, kListedDate},
    {"same size, later date", "", kListedBytes, kLaterDate},
    {"another size, later date", "", 6 * kListedBytes, kLaterDate},
    {"same size, later date, no ETag", "noetag/", kListedBytes, kLaterDate},
    {"another size, same date, no ETag", "noetag/", 6 * kListedBytes, kListedDate},
};

struct Format {
    const char* extension;
    const char* command;  // makes x.EXTENSION of a.txt in the current folder
};

const Format kFormats[] = {{"tar", "tar -cf x.tar a.txt"}, {"zip", "zip -q0 x.zip a.txt"}};

// The names in a folder, "." and ".." left out.
std::vector<std::string> FolderNames(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

class ReplacedArchive : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        root_ = dir_->Path() + "/www";
        ASSERT_EQ(RunCommand("mkdir -p " + ShellQuote(root_ + "/noetag")), 0);
        server_ =
            new test::NginxServer(root_, dir_->Path(), "ann", "s3cret", "", "", "location /noetag/ { etag off; }");
        ASSERT_TRUE(server_->Running()) << "nginx did not start";
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
    }

    // An archive of format whose a.txt holds bytes of fill, dated date, at path.
    static void Make(const Format& format, char fill, size_t bytes, const char* date, const std::string& path) {
        const std::string work = dir_->Path() + "/make";
        const std::string made = work + "/x." + format.extension;
        ASSERT_EQ(RunCommand("rm -rf " + ShellQuote(work) + " && mkdir " + ShellQuote(work) + " && cd " +
                             ShellQuote(work) + " && head -c " + std::to_string(bytes) + " /dev/zero | tr '\\0' '" +
                             fill + "' > a.txt && " + format.command + " && touch -d " + date + " " + ShellQuote(made) +
                             " && mv " + ShellQuote(made) + " " + ShellQuote(path)),
                  0);
    }

    // Serves a new listed archive for the case, and makes its replacement, which Replace() puts in
    // its place; the archive's path under the server's root.
    std::string Publish(const Format& format, const Replacement& r) {
        const std::string path =
            std::string("/") + r.folder + "r" + std::to_string(++published_) + "." + format.extension;
        served_ = root_ + path;
        next_ = dir_->Path() + "/next." + format.extension;
        Make(format, 'a', kListedBytes, kListedDate, served_);
        if (r.bytes) Make(format, 'b', r.bytes, r.date, next_);
        replacing_ = r.bytes != 0;
        return path;
    }
    // Puts the replacement in the served archive's place, as an upload does, once.
    void Replace() {
        if (replacing_ && !tried_.exchange(true)) replaced_ = std::rename(next_.c_str(), served_.c_str()) == 0;
    }
    // What a case expects of the folder extracted to.
    void ExpectOutcome(const std::string& out) {
        if (replacing_) {
            EXPECT_TRUE(replaced_) << "the archive was not replaced before the extraction";
            EXPECT_EQ(FolderNames(out), std::vector<std::string>{}) << "nothing under the member's name";
        } else {
            EXPECT_EQ(FolderNames(out), std::vector<std::string>{"a.txt"});
            EXPECT_EQ(ReadAll(out + "/a.txt"), std::string(kListedBytes, 'a'));
        }
        tried_ = replaced_ = false;
    }

    static test::TempDir* dir_;
    static std::string root_;
    static test::NginxServer* server_;
    int published_ = 0;
    std::string served_, next_;
    bool replacing_ = false;
    std::atomic<bool> tried_{false}, replaced_{false};
};

test::TempDir* ReplacedArchive::dir_ = nullptr;
std::string ReplacedArchive::root_;
test::NginxServer* ReplacedArchive::server_ = nullptr;

// skiffrail-get lists and then extracts in one run: the archive is replaced when the extraction's
// first request comes, told from the listing's by a relay in front of nginx. The listing's
// requests are HTTP/1.0 (default mode) or begin their one connection with HEAD (fast mode); the
// extraction opens a connection of its own with a GET in HTTP/1.1.
TEST_F(ReplacedArchive, SkiffrailGetEndsWithTheChangedArchiveText) {
    for (const Format& format : kFormats) {
        for (const Replacement& r : kReplacements) {
            for (const char* mode : {"", "--fast "}) {
                SCOPED_TRACE(std::string(format.extension) + ", " + r.name + (*mode ? ", fast" : ", default"));
                const std::string path = Publish(format, r);
                test::ScriptedServer relay([&](const std::string& head) {
                    if (head.rfind("GET ", 0) == 0 && head.find(" HTTP/1.1\r\n") != std::string::npos) Replace();
                    test::ScriptedServer::Answer a;
                    a.relay_port = server_->Port();
                    a.forward = head;
                    return a;
                });
                test::TempDir out;
                const std::string err = dir_->Path() + "/get-stderr.txt";
                const int status =
                    RunCommand(SKIFFRAIL_GET_PATH " " + std::string(mode) + "-d " + ShellQuote(out.Path()) + " " +
                               ShellQuote(relay.Url(path)) + " a.txt </dev/null 2>" + ShellQuote(err));
                const std::string said = ReadAll(err);
                std::remove(err.c_str());
                if (replacing_) {
                    EXPECT_EQ(status, 2) << said;
                    EXPECT_NE(said.find(std::string(kChanged) + "\n"), std::string::npos) << said;
                    EXPECT_EQ(said.find("Extracted"), std::string::npos) << said;
                } else {
                    EXPECT_EQ(status, 0) << said;
                }
                ExpectOutcome(out.Path());
            }
        }
    }
}

// The window lists with its session, keeps the places, and later takes members out with a source
// of its own (ExtractJob): here the archive is replaced in between.
TEST_F(ReplacedArchive, TheWindowsExtractionEndsWithTheChangedArchiveText) {
    for (const Format& format : kFormats) {
        for (const Replacement& r : kReplacements) {
            for (const bool fast : {false, true}) {
                SCOPED_TRACE(std::string(format.extension) + ", " + r.name + (fast ? ", fast" : ", default"));
                const std::string path = Publish(format, r);

                test::OwnListing own;
                TUserSettings settings;
                settings.FastWebListing = fast ? 1 : 0;
                MemberPlaces places;
                HeadlessWindow window(own.rows);
                window.address = server_->Url(path);
                {
                    ListingSession session(window, {.listing = own.Records(),
                                                    .settings = settings,
                                                    .places = &places,
                                                    .webSources = LinkedWebSource});
                    session.StartListing();
                    window.loop.RunUntil([&session] { return !session.Busy(); }, 30s);
                    ASSERT_TRUE(session.LastOutcome());
                    ASSERT_EQ(session.LastOutcome()->Code, OutcomeCode::Done) << session.LastOutcome()->Text;
                }
                std::vector<MemberToExtract> members;
                own.rows.WithLock([&](EntryRows& rows) {
                    for (const TEntry_Rec& e : rows)
                        if (auto m = MemberOfEntry(e, places, NameCodePage{})) members.push_back(*m);
                });
                ASSERT_EQ(members.size(), 1u);

                Replace();
                test::TempDir out;
                FolderSink sink(out.Path(), Overwrite::Always, false);
                std::string why;
                ASSERT_TRUE(sink.Open(why)) << why;
                TThreadInfo thread;
                const ListedArchive archive = ListedArchiveOf(own.file, places);
                const std::unique_ptr<ArchiveSource> source = OpenListedArchive(archive, LinkedWebSource, thread);
                ASSERT_TRUE(source);
                std::vector<MemberReport> reports;
                ExtractListedMembers(
                    archive,
                    {*source, sink, thread, LinkedExtractLibraries(),
                     [&](const MemberToExtract&, const MemberReport& report) { reports.push_back(report); },
                     archive.extras.get()},
                    members);
                ASSERT_EQ(reports.size(), 1u);
                EXPECT_EQ(reports[0].status, replacing_ ? MemberStatus::Failed : MemberStatus::Extracted);
                EXPECT_EQ(reports[0].text, replacing_ ? kChanged : "");
                ExpectOutcome(out.Path());
            }
        }
    }
}

}  // namespace
}  // namespace skiffrail
