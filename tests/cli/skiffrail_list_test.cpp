#include <gtest/gtest.h>

#include <unistd.h>

#include "support/lister_run.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ListerRun;
using test::RunCommand;
using test::RunLister;
using test::ShellQuote;

const char kHeader[] = "Name\tType\tMod. Date\tSize\tCompressed\t%\tAttributes\t#\tCRC\tComment\n";

TEST(SkiffrailList, UsageAndHelp) {
    EXPECT_EQ(RunLister("").status, 64);
    EXPECT_EQ(RunLister("''").status, 64);
    EXPECT_EQ(RunLister("a b").status, 64);
    const ListerRun help = RunLister("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: skiffrail-list ADDRESS"), std::string::npos);
}

TEST(SkiffrailList, AddressesThatNameNoArchiveEndWithUnknownFormat) {
    test::TempDir dir;
    dir.Write("empty.zip", "");
    const std::string cases[] = {
        dir.Path() + "/missing.zip", "relative.zip", "C:/a.zip", dir.Path(), dir.Path() + "/empty.zip",
        "HTTP://127.0.0.1:9/a.zip",
    };
    for (const auto& address : cases) {
        SCOPED_TRACE(address);
        const ListerRun r = RunLister(ShellQuote(address));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "Error: Unknown format\n");
        EXPECT_EQ(r.out, kHeader);
    }
}

TEST(SkiffrailList, ArchiveOver2GiBEndsWithItsOwnError) {
    test::TempDir dir;
    const std::string path = dir.Write("big.zip", "PK\x03\x04");
    ASSERT_EQ(::truncate(path.c_str(), 3LL << 30), 0);  // sparse: costs no disk
    const ListerRun r = RunLister(ShellQuote(path));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Error: Archives over 2 GiB are not supported\n");
}

TEST(SkiffrailList, ZipMadeByZipIsDetectedAndEndsDone) {
    test::TempDir dir;
    dir.Write("hello.txt", "hello, world\n");
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && zip -q a.zip hello.txt"), 0);
    const ListerRun r = RunLister(ShellQuote(dir.Path() + "/a.zip"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(kHeader, 0), 0u);
    EXPECT_EQ(r.err.rfind("Done\nTotal: ", 0), 0u) << r.err;
}

// A cabinet made by gcab, cut short after its file records: gcab -l still names both files;
// the listing shows them, then the damage, and does not end "Done".
TEST(SkiffrailList, CabinetCutShortShowsItsRowsThenTheDamage) {
    test::TempDir dir;
    dir.Write("a.txt", "hello\n");
    dir.Write("b.txt", std::string(5000, 'b'));
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && ";
    ASSERT_EQ(RunCommand(cd + "gcab -c full.cab a.txt b.txt && head -c 100 full.cab > cut.cab"), 0);
    std::string reference;
    ASSERT_EQ(RunCommand(cd + "gcab -l cut.cab | cut -d' ' -f1", &reference), 0);
    EXPECT_EQ(reference, "a.txt\nb.txt\n");
    const ListerRun r = RunLister(ShellQuote(dir.Path() + "/cut.cab"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("\na.txt\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nb.txt\t"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("Error: Damaged archive at offset 100: the file ends before the cabinet size its header gives\n", 0), 0u)
        << r.err;
}

}  // namespace
}  // namespace skiffrail
