// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list --fast against a real nginx on loopback: every archive lists as it does with
// one request per header, in a few requests over one kept connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <tuple>

#include "support/lister_run.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ListerRun;
using test::RunCommand;
using test::ShellQuote;

// The archives under test, each made by a real tool from the tree in the shared folder.
struct Made {
    const char* file;
    const char* command;
};

const Made kArchives[] = {
    {"r.zip", "zip -qr r.zip tree"},
    {"pipe.zip", "zip -qr - tree | cat > pipe.zip"},
    {"stdin.zip", "cat tree/sub/b.txt | zip -q | cat > stdin.zip"},
    {"stored.zip", "zip -q0Xr stored.zip tree"},
    {"z64.zip", "zip -qr -fz z64.zip tree"},
    {"sfx.zip", "head -c 300 /dev/urandom | cat - r.zip > sfx.zip"},
    {"sfx-adjusted.zip", "cp sfx.zip sfx-adjusted.zip && zip -qA sfx-adjusted.zip"},
    {"cut.zip", "head -c 600 r.zip > cut.zip"},
    {"many.zip",
     "mkdir m && for i in $(seq 1 300); do head -c 2048 /dev/urandom > m/f$i.bin; done && zip -q0 many.zip m/*"},
    {"big.zip", "mkdir b && for i in 1 2 3 4; do head -c 3145728 /dev/urandom > b/$i.bin; done && zip -q0 big.zip b/*"},
    {"t.cab", "gcab -c t.cab tree/a.txt tree/sub/b.txt tree/empty.txt"},
    {"tz.cab", "gcab -czn tz.cab tree/a.txt tree/sub/b.txt"},
    {"t.arj", "arj a -y -r t.arj tree >/dev/null"},
    {"many.cab", "gcab -c many.cab m/*"},
    {"many.arj", "arj a -y -m0 many.arj m >/dev/null"},
    {"big.arj", "arj a -y -m0 big.arj b >/dev/null"},
    {"t.7z", "7zz a -bd t.7z tree >/dev/null"},
    {"plain.7z", "7zz a -bd -mhc=off -ms=off plain.7z tree >/dev/null"},
    {"many.7z", "7zz a -bd many.7z m >/dev/null"},
    {"big.7z", "7zz a -bd -m0=copy big.7z b >/dev/null"},
    {"t.rar", "cp " SKIFFRAIL_FIXTURES "/rar/rar_windows.rar t.rar"},
    {"t5.rar", "cp " SKIFFRAIL_FIXTURES "/rar/rar5_stored_manyfiles.rar t5.rar"},
    {"close/many.zip", "mkdir -p close && cp many.zip close/many.zip"},
    // Its end record is made to claim the whole file as the directory (ClaimTheWholeFile).
    {"spans.zip",
     "mkdir s && for i in 1 2 3; do head -c 8388608 /dev/urandom > s/$i.bin; done && zip -q0 spans.zip s/*"},
};

// 4500 members: a directory of 283 KiB, more than one request's first window.
const char kLargeDirectory[] =
    "mkdir d && (cd d && seq -f 'member-%g.txt' 1 4500 | xargs touch) && zip -qr large-directory.zip d";

uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

void PutU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Makes the end record of a ZIP without a comment claim that its directory starts at the first
// byte and runs to the record, as a hostile archive may: no tool writes such a record.
void ClaimTheWholeFile(const std::string& path) {
    std::string bytes;
    ASSERT_EQ(test::RunCommand("cat " + ShellQuote(path), &bytes), 0);
    const size_t end = bytes.size() - 22;
    ASSERT_EQ(U32At(bytes, end), 0x06054b50u);
    PutU32(bytes, end + 12, U32At(bytes, end + 16) + U32At(bytes, end + 12));
    PutU32(bytes, end + 16, 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class FastWebListing : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        root_ = dir_->Path() + "/www";
        std::string script = "set -e; mkdir -p " + ShellQuote(root_) + "; cd " + ShellQuote(root_) +
                             "; mkdir -p tree/sub; printf hello > tree/a.txt; seq 1 3000 > tree/sub/b.txt;"
                             " : > tree/empty.txt; printf u > tree/\xc3\xa9t\xc3\xa9.txt";
        for (const Made& m : kArchives) script += std::string("; ") + m.command;
        script += std::string("; ") + kLargeDirectory;
        ASSERT_EQ(RunCommand("sh -c " + ShellQuote(script)), 0);
        ClaimTheWholeFile(root_ + "/spans.zip");
        server_ = new test::NginxServer(root_, dir_->Path(), "ann", "s3cret");
        ASSERT_TRUE(server_->Running()) << "nginx did not start";
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
    }

    static ListerRun List(const std::string& address, bool fast) {
        return test::RunLister(ShellQuote(address) + (fast ? " --fast" : ""));
    }

    // The log lines that nginx wrote for uri while run() ran.
    static std::vector<std::string> LogOf(const std::string& uri, const std::function<void()>& run) {
        return server_->AccessLogDuring(uri, run);
    }

    static std::string Field(const std::string& line, int n) { return test::AccessLogField(line, n); }

    static test::TempDir* dir_;
    static std::string root_;
    static test::NginxServer* server_;
};

test::TempDir* FastWebListing::dir_ = nullptr;
std::string FastWebListing::root_;
test::NginxServer* FastWebListing::server_ = nullptr;

TEST_F(FastWebListing, EveryArchiveListsAsWithARequestPerHeader) {
    for (const Made& m : kArchives) {
        SCOPED_TRACE(m.file);
        const std::string url = server_->Url(std::string("/") + m.file);
        const ListerRun parts = List(url, false);
        const ListerRun fast = List(url, true);
        EXPECT_EQ(fast.status, parts.status) << fast.err;
        EXPECT_EQ(fast.out, parts.out);
        EXPECT_EQ(fast.err, parts.err) << "the same messages, outcome and totals";
        EXPECT_EQ(List(root_ + "/" + m.file, true).out, List(root_ + "/" + m.file, false).out) << "a local file";
    }
}

TEST_F(FastWebListing, AZipTakesAFewRequestsOnOneConnection) {
    const std::string url = server_->Url("/many.zip");
    ListerRun fast;
    const auto lines = LogOf("/many.zip", [&] { fast = List(url, true); });
    ASSERT_EQ(fast.status, 0) << fast.err;
    EXPECT_EQ(std::count(fast.out.begin(), fast.out.end(), '\n'), 301) << "captions and 300 rows";
    EXPECT_LE(lines.size(), 4u) << "the probe, the first bytes, the end and the central directory";
    std::set<std::string> connections;
    for (const std::string& line : lines) {
        connections.insert(Field(line, 5));
        EXPECT_EQ(Field(line, 6), "127.0.0.1:" + std::to_string(server_->Port())) << "Host with the port";
    }
    EXPECT_EQ(connections.size(), 1u) << "one connection for the whole listing";

    const auto parts = LogOf("/many.zip", [&] { List(url, false); });
    EXPECT_GE(parts.size(), 300u) << "a request per header without --fast";
}

// The signature header, then the end header and the packed header before it, near the end.
TEST_F(FastWebListing, A7zTakesAtMostFourRequests) {
    for (const char* name : {"/t.7z", "/plain.7z", "/many.7z", "/big.7z"}) {
        SCOPED_TRACE(name);
        ListerRun fast;
        const auto lines = LogOf(name, [&] { fast = List(server_->Url(name), true); });
        ASSERT_EQ(fast.status, 0) << fast.err;
        EXPECT_EQ(fast.out, List(root_ + name, false).out);
        EXPECT_LE(lines.size(), 4u);
    }
}

TEST_F(FastWebListing, CabinetsAndArjArchivesTakeFarFewerRequestsThanMembers) {
    for (const char* name : {"/many.cab", "/many.arj"}) {
        SCOPED_TRACE(name);
        ListerRun fast;
        const auto lines = LogOf(name, [&] { fast = List(server_->Url(name), true); });
        ASSERT_EQ(fast.status, 0) << fast.err;
        EXPECT_EQ(std::count(fast.out.begin(), fast.out.end(), '\n'), 301);
        EXPECT_LE(lines.size(), 10u) << "300 members of 2 KiB";
    }
}

TEST_F(FastWebListing, LargeMembersCostLittleOfTheirData) {
    // Four members of 3 MiB: a ZIP needs its start and its end, an ARJ a small window at each header.
    for (const auto& [name, bound] : {std::pair<const char*, uint64_t>{"/big.zip", 2 * 64 * 1024},
                                      std::pair<const char*, uint64_t>{"/big.arj", 6 * 16 * 1024}}) {
        SCOPED_TRACE(name);
        ListerRun fast;
        const auto lines = LogOf(name, [&] { fast = List(server_->Url(name), true); });
        ASSERT_EQ(fast.status, 0) << fast.err;
        uint64_t bytes = 0;
        for (const std::string& line : lines) bytes += std::stoull(Field(line, 3));
        EXPECT_LE(bytes, bound) << lines.size() << " requests";
    }
}

// The directory is read in requests that grow, so that one rejected at its first record costs
// little of the members' data, and a large one still comes in a few.
TEST_F(FastWebListing, TheDirectoryCostsLittleWhenRejectedAndFewRequestsWhenLarge) {
    for (const auto& [name, most_requests, most_bytes] :
         {std::tuple<const char*, size_t, uint64_t>{"/spans.zip", 20, 512 * 1024},
          std::tuple<const char*, size_t, uint64_t>{"/large-directory.zip", 6, 1 << 20}}) {
        SCOPED_TRACE(name);
        ListerRun fast;
        const auto lines = LogOf(name, [&] { fast = List(server_->Url(name), true); });
        ASSERT_EQ(fast.status, 0) << fast.err;
        EXPECT_EQ(fast.out, List(root_ + name, false).out);
        uint64_t bytes = 0;
        for (const std::string& line : lines) bytes += std::stoull(Field(line, 3));
        EXPECT_LE(lines.size(), most_requests);
        EXPECT_LE(bytes, most_bytes) << lines.size() << " requests";
    }
}

TEST_F(FastWebListing, AServerThatClosesAfterEveryAnswerStillLists) {
    const std::string url = server_->Url("/close/many.zip");
    ListerRun fast;
    const auto lines = LogOf("/close/many.zip", [&] { fast = List(url, true); });
    EXPECT_EQ(fast.status, 0) << fast.err;
    EXPECT_EQ(fast.out, List(url, false).out);
    EXPECT_GE(lines.size(), 2u);
}

// Member comments live in the central directory: the fast listing, which lists from it, shows
// them as a local file's listing does; a request per header, which never reads it, shows none.
TEST_F(FastWebListing, MemberCommentsFromTheCentralDirectory) {
    ASSERT_EQ(RunCommand("cd " + ShellQuote(root_) + " && printf 'first\\n\\nlast one\\n' |" +
                         " zip -qc comments.zip tree/a.txt tree/sub/b.txt tree/empty.txt"),
              0);
    const std::string url = server_->Url("/comments.zip");
    const ListerRun local = List(root_ + "/comments.zip", false);
    const ListerRun fast = List(url, true);
    EXPECT_EQ(fast.out, local.out);
    EXPECT_EQ(std::count(fast.out.begin(), fast.out.end(), '+'), 2) << fast.out;
    const ListerRun parts = List(url, false);
    EXPECT_EQ(std::count(parts.out.begin(), parts.out.end(), '+'), 0) << parts.out;
}

}  // namespace
}  // namespace skiffrail
