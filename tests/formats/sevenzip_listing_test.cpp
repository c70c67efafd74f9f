// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list against 7zz's own listing of 7z archives that 7zz made: names, sizes, packed
// sizes, CRCs and dates, member by member.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/listed_members.h"
#include "support/lister_run.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::Member;
using test::RunCommand;
using test::ShellQuote;

// 7zz l -slt: one block of "Key = value" lines per item after the dashes. Folders are not rows;
// a member shares its folder's packed size (which 7zz gives its first member) with the others
// in it, so it has one only when it is alone there.
std::vector<Member> SevenZipMembers(const std::string& out) {
    std::vector<std::map<std::string, std::string>> items;
    bool started = false;
    for (const auto& line : test::Lines(out)) {
        if (line == "----------") {
            started = true;
            continue;
        }
        if (!started) continue;
        const size_t eq = line.find(" = ");
        if (line.rfind("Path = ", 0) == 0) items.emplace_back();
        if (eq != std::string::npos && !items.empty())
            items.back()[line.substr(0, eq)] = line.substr(eq + 3);
        else if (line.size() > 2 && line.back() == '=' && !items.empty())
            items.back()[line.substr(0, line.size() - 2)] = "";
    }
    std::map<std::string, int> inBlock;
    for (auto& item : items) ++inBlock[item["Block"]];
    std::vector<Member> members;
    for (auto& item : items) {
        if (item["Attributes"].rfind("D", 0) == 0) continue;
        Member m;
        m.name = item["Path"];
        m.size = item["Size"];
        const std::string& block = item["Block"];
        m.compressed = block.empty() ? item["Packed Size"] : inBlock[block] == 1 ? item["Packed Size"] : "";
        for (char c : item["CRC"]) m.crc += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string& d = item["Modified"];  // YYYY-MM-DD HH:MM:SS.fffffff
        m.date = d.size() >= 19 ? d.substr(2, 17) : "";
        members.push_back(m);
    }
    return members;
}

TEST(SevenZipListing, EveryMemberAs7zzListsIt) {
    test::TempDir dir;
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && export LC_ALL=C.UTF-8 && ";
    // Folders (one empty), an empty file, a read-only file, odd times, incompressible bytes,
    // names beyond ASCII.
    ASSERT_EQ(
        RunCommand(cd +
                   "mkdir -p tree/sub/deeper tree/empty-folder 'tree/Папка' && printf 'hello\\n' > tree/a.txt"
                   " && seq 1 3000 > tree/sub/b.txt && head -c 3000 /dev/urandom > tree/sub/deeper/c.bin"
                   " && : > tree/empty.txt && echo x > 'tree/Папка/Привет мир.txt' && echo y > 'tree/日本語.txt'"
                   " && touch -d '2019-03-04 05:06:07.25' tree/a.txt && touch -d '2020-02-29 00:00:00' tree/sub/b.txt"
                   " && touch -d '2001-05-17 23:59:59' tree/sub/deeper/c.bin tree/empty.txt && chmod 444 tree/a.txt"
                   " && mkdir many && (cd many && seq -f 'member-%g.txt' 1 1500 | xargs touch"
                   " && for i in $(seq 1 40); do seq 1 $i > data-$i.txt; done)"),
        0);
    const struct {
        const char* what;
        const char* switches;
        const char* tree;
    } cases[] = {
        {"solid LZMA2, packed header", "", "tree"},
        {"not solid: each member alone in its folder", "-ms=off", "tree"},
        {"plain header", "-mhc=off", "tree"},
        {"LZMA, small solid blocks", "-m0=lzma -ms=2f", "tree"},
        {"stored", "-m0=copy", "tree"},
        {"PPMd members, BCJ2 and other methods list all the same", "-m0=ppmd", "tree"},
        {"1,540 members: a header larger than one read", "-mhc=off", "many"},
        {"1,540 members, packed header", "", "many"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunCommand(cd + "rm -f t.7z");
        ASSERT_EQ(RunCommand(cd + "7zz a -bd " + c.switches + " t.7z " + c.tree + " >/dev/null"), 0);
        std::string reference, err;
        ASSERT_EQ(RunCommand(cd + "7zz l -slt t.7z", &reference), 0);
        const std::vector<Member> expected = SevenZipMembers(reference);
        ASSERT_GE(expected.size(), 5u) << reference;
        EXPECT_EQ(test::ListedMembers(dir.Path() + "/t.7z", &err), expected) << reference;
        EXPECT_EQ(err.rfind("Done\n", 0), 0u) << err;
    }
}

// 100,000 empty files of one date: 7zz packs their header into 3 bits a file, some 150 times
// over. A packed header may name 8 files a byte: they all list.
TEST(SevenZipListing, ManyEmptyFilesList) {
    test::TempDir dir;
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && ";
    ASSERT_EQ(RunCommand(cd + "mkdir e100k && (cd e100k && seq -f 'member-%g.txt' 1 100000 | xargs touch -d 2020-01-01)"
                              " && 7zz a -bd t.7z e100k >/dev/null"),
              0);
    std::string size;
    ASSERT_EQ(RunCommand(cd + "stat -c %s t.7z", &size), 0);
    EXPECT_LT(std::stoul(size), 100000u / 2) << "more than 2 files a byte";
    const test::ListerRun run = test::RunLister(ShellQuote(dir.Path() + "/t.7z"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.rfind("Done\n", 0), 0u) << run.err;
    const auto lines = test::Lines(run.out);
    ASSERT_EQ(lines.size(), 100001u);
    std::set<std::string> names;
    for (size_t i = 1; i < lines.size(); ++i) names.insert(lines[i].substr(0, lines[i].find('\t')));
    EXPECT_EQ(names.size(), 100000u);
    EXPECT_TRUE(names.count("e100k/member-1.txt") && names.count("e100k/member-100000.txt"));
}

}  // namespace
}  // namespace skiffrail
