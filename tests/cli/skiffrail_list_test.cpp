#include <gtest/gtest.h>

#include <unistd.h>

#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::RunCommand;
using test::ShellQuote;

struct ListRun {
    int status;
    std::string out, err;
};

ListRun List(const std::string& args, const test::TempDir& dir) {
    const std::string err_file = dir.Path() + "/stderr.txt";
    ListRun r;
    r.status = RunCommand(std::string(SKIFFRAIL_LIST_PATH) + " " + args + " 2>" + ShellQuote(err_file), &r.out);
    RunCommand("cat " + ShellQuote(err_file), &r.err);
    return r;
}

const char kHeader[] = "Name\tType\tMod. Date\tSize\tCompressed\t%\tAttributes\t#\tCRC\tComment\n";

TEST(SkiffrailList, UsageAndHelp) {
    test::TempDir dir;
    EXPECT_EQ(List("", dir).status, 64);
    EXPECT_EQ(List("''", dir).status, 64);
    EXPECT_EQ(List("a b", dir).status, 64);
    const ListRun help = List("--help", dir);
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
        const ListRun r = List(ShellQuote(address), dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "Error: Unknown format\n");
        EXPECT_EQ(r.out, kHeader);
    }
}

TEST(SkiffrailList, ArchiveOver2GiBEndsWithItsOwnError) {
    test::TempDir dir;
    const std::string path = dir.Write("big.zip", "PK\x03\x04");
    ASSERT_EQ(::truncate(path.c_str(), 3LL << 30), 0);  // sparse: costs no disk
    const ListRun r = List(ShellQuote(path), dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Error: Archives over 2 GiB are not supported\n");
}

TEST(SkiffrailList, ZipMadeByZipIsDetectedAndEndsDone) {
    test::TempDir dir;
    dir.Write("hello.txt", "hello, world\n");
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && zip -q a.zip hello.txt"), 0);
    const ListRun r = List(ShellQuote(dir.Path() + "/a.zip"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(kHeader, 0), 0u);
    EXPECT_EQ(r.err.rfind("Done\nTotal: ", 0), 0u) << r.err;
}

}  // namespace
}  // namespace skiffrail
