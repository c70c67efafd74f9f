// SPDX-License-Identifier: GPL-3.0-or-later
// TAR archives and ISO 9660 images from a real nginx on loopback, in both web modes: they list
// as from the disk, a TAR at no more than a request per member, and through a few growing
// windows in the fast mode; a compressed TAR is refused before its data is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/listed_members.h"
#include "support/lister_run.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ListerRun;
using test::RunCommand;
using test::ShellQuote;

struct Made {
    const char* file;
    const char* command;
};

const Made kArchives[] = {
    {"ustar.tar", "tar --format=ustar -cf ustar.tar tree"},
    {"pax.tar", "tar --format=pax -cf pax.tar tree long"},
    {"gnu.tar", "tar --format=gnu -cSf gnu.tar tree long"},
    {"t.iso", "xorriso -as mkisofs -quiet -J -R -o t.iso tree long"},
    {"joliet.iso", "xorriso -as mkisofs -quiet -J -o joliet.iso tree"},
    // Small members: headers close together, some in the same read.
    {"many.tar", "mkdir m && (cd m && seq -f 'member-%g.txt' 1 10000 | xargs touch) && tar -cf many.tar m"},
    // Members of 2 KiB: no two headers in one read.
    {"spaced.tar",
     "mkdir s && for i in $(seq 1 300); do head -c 2048 /dev/zero > s/f$i.bin; done && tar -cf spaced.tar s"},
    {"big.tar", "mkdir b && for i in 1 2 3 4; do head -c 3145728 /dev/urandom > b/$i.bin; done && tar -cf big.tar b"},
    {"t.tar.gz", "tar -czf t.tar.gz tree"},
    // First members named so that the archive begins with ZIP's or a cabinet's signature.
    {"zip-named.tar",
     "printf x > \"$(printf 'PK\\003\\004.txt')\" && tar -cf zip-named.tar PK?*.txt tree/a.txt tree/sub"},
    {"cab-named.tar", "printf x > MSCF.txt && tar -cf cab-named.tar MSCF.txt tree/a.txt tree/sub"},
};

class TarIsoWeb : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        root_ = dir_->Path() + "/www";
        std::string script = "set -e; mkdir -p " + ShellQuote(root_) + "; cd " + ShellQuote(root_) +
                             "; mkdir -p tree/sub long; printf hello > tree/a.txt; seq 1 3000 > tree/sub/b.txt;"
                             " : > tree/empty.txt; printf u > tree/\xc3\xa9t\xc3\xa9.txt; ln -s a.txt tree/link;"
                             " truncate -s 100000 tree/holes; echo end >> tree/holes;"
                             " echo x > long/" +
                             std::string(150, 'n');
        for (const Made& m : kArchives) script += std::string("; ") + m.command;
        ASSERT_EQ(RunCommand("sh -c " + ShellQuote(script) + " >/dev/null 2>&1"), 0);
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

    // The bytes the answers of log lines carried (field 3: METHOD URI STATUS BYTES ...).
    static uint64_t BytesOf(const std::vector<std::string>& lines) {
        uint64_t bytes = 0;
        for (const std::string& line : lines) bytes += std::stoull(test::AccessLogField(line, 3));
        return bytes;
    }

    static test::TempDir* dir_;
    static std::string root_;
    static test::NginxServer* server_;
};

test::TempDir* TarIsoWeb::dir_ = nullptr;
std::string TarIsoWeb::root_;
test::NginxServer* TarIsoWeb::server_ = nullptr;

TEST_F(TarIsoWeb, ArchivesListOverHttpAsFromDiskInBothModes) {
    for (const Made& m : kArchives) {
        SCOPED_TRACE(m.file);
        const ListerRun local = List(root_ + "/" + m.file, false);
        const bool compressed = std::string(m.file).ends_with(".gz");
        EXPECT_EQ(local.status, compressed ? 2 : 0) << local.err;
        EXPECT_GE(std::count(local.out.begin(), local.out.end(), '\n'), compressed ? 1 : 4) << local.err;
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(fast ? "fast" : "a request per header");
            const ListerRun web = List(server_->Url(std::string("/") + m.file), fast);
            EXPECT_EQ(web.status, local.status) << web.err;
            EXPECT_EQ(web.out, local.out);
            EXPECT_EQ(web.err.substr(web.err.find('\n') + 1), local.err) << "same outcome and totals";
        }
    }
}

TEST_F(TarIsoWeb, ATarTakesNoMoreThanARequestPerMemberAndFewInTheFastMode) {
    for (const auto& [name, members, mostFast] : {std::tuple<const char*, size_t, size_t>{"/many.tar", 10000, 40},
                                                  std::tuple<const char*, size_t, size_t>{"/spaced.tar", 300, 10}}) {
        SCOPED_TRACE(name);
        ListerRun parts, fast;
        const auto partLines = LogOf(name, [&] { parts = List(server_->Url(name), false); });
        const auto fastLines = LogOf(name, [&] { fast = List(server_->Url(name), true); });
        ASSERT_EQ(parts.status, 0) << parts.err;
        ASSERT_EQ(fast.status, 0) << fast.err;
        EXPECT_EQ(static_cast<size_t>(std::count(parts.out.begin(), parts.out.end(), '\n')), members + 1);
        // Besides a request per member: HEAD before the first bytes, before the listing and at its
        // start, the first bytes, the probe and the end.
        EXPECT_LE(partLines.size(), members + 6);
        EXPECT_LE(fastLines.size(), mostFast);
    }
}

TEST_F(TarIsoWeb, AFirstMemberNamedLikeASignatureLeavesATar) {
    // From the disk here; from nginx in both modes the same (the first test).
    for (const auto& [file, name] : {std::pair<const char*, const char*>{"/zip-named.tar", "PK\\x03\\x04.txt"},
                                     std::pair<const char*, const char*>{"/cab-named.tar", "MSCF.txt"}}) {
        SCOPED_TRACE(file);
        const ListerRun run = List(root_ + file, false);
        EXPECT_EQ(run.err.rfind("Done\n", 0), 0u) << run.err;
        const auto lines = test::Lines(run.out);
        ASSERT_EQ(lines.size(), 4u) << run.out;
        EXPECT_EQ(lines[1].substr(0, lines[1].find('\t')), name);
        EXPECT_EQ(lines[2].substr(0, lines[2].find('\t')), "tree/a.txt");
    }
}

TEST_F(TarIsoWeb, LargeMembersCostLittleOfTheirDataAndACompressedTarNothing) {
    // Four members of 3 MiB: a small window at each header in the fast mode, the headers alone
    // otherwise.
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "a request per header");
        ListerRun run;
        const auto lines = LogOf("/big.tar", [&] { run = List(server_->Url("/big.tar"), fast); });
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_LE(BytesOf(lines), fast ? 6 * 16 * 1024u : 8 * 1536u) << lines.size() << " requests";
    }
    ListerRun run;
    const auto lines = LogOf("/t.tar.gz", [&] { run = List(server_->Url("/t.tar.gz"), false); });
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Error: A compressed TAR (gzip) cannot be listed without reading it all"), std::string::npos)
        << run.err;
    EXPECT_LE(BytesOf(lines), 4096u);
}

}  // namespace
}  // namespace skiffrail
