// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list against 7zz l -slt on TAR archives made by tar and ISO 9660 images made by
// xorriso: names, sizes, dates and read-only marks, member by member; stored sizes against what
// each format keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "support/listed_members.h"
#include "support/lister_run.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::Lines;
using test::RunCommand;
using test::ShellQuote;

// One member as compared: texts as skiffrail-list shows them, dates as "YY-MM-DD HH:MM:SS".
struct Member {
    std::string name, size, date, attributes;
    bool operator==(const Member&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Member& m) {
    return out << "{" << m.name << " | " << m.size << " | " << m.date << " | " << m.attributes << "}";
}

std::string Ungrouped(std::string digits) {
    std::erase(digits, ' ');
    return digits;
}

struct Row {
    Member member;
    std::string compressed;
};

// The rows of skiffrail-list in UTC under C.UTF-8 ("MM/DD/YY HH:MM:SS"), names in UTF-8.
std::vector<Row> ListedRows(const std::string& archive, std::string* err) {
    const test::ListerRun run = test::RunLister(ShellQuote(archive), "LC_ALL=C.UTF-8 TZ=UTC");
    *err = run.err;
    EXPECT_EQ(run.status, 0) << *err;
    std::vector<Row> rows;
    const auto lines = Lines(run.out);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> cells;
        std::istringstream row(lines[i]);
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
        cells.resize(10);
        const std::string& d = cells[2];
        std::string date = d.size() >= 8 ? d.substr(6, 2) + "-" + d.substr(0, 2) + "-" + d.substr(3, 2) : d;
        date += d.size() > 8 ? d.substr(8) : " 00:00:00";
        rows.push_back({{cells[0], Ungrouped(cells[3]), date, cells[6]}, Ungrouped(cells[4])});
    }
    return rows;
}

// 7zz l -slt: one block of "Key = value" lines per member after the dashes; folders are not
// rows. The read-only mark comes from the Unix mode, "?" where 7zz shows none (ISO 9660).
std::vector<Member> SevenZipMembers(const std::string& out) {
    std::vector<Member> members;
    const auto lines = Lines(out);
    size_t i = 0;
    while (i < lines.size() && lines[i] != "----------") ++i;
    std::map<std::string, std::string> fields;
    auto flush = [&] {
        if (fields.count("Path") && fields["Folder"] != "+") {
            const std::string date = fields["Modified"].substr(2, 17);
            const std::string& mode = fields["Mode"];
            members.push_back({fields["Path"], fields["Size"], date, mode.empty() ? "?" : mode[2] != 'w' ? "R" : ""});
        }
        fields.clear();
    };
    for (++i; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            flush();
            continue;
        }
        const size_t eq = lines[i].find(" = ");
        if (eq != std::string::npos) fields[lines[i].substr(0, eq)] = lines[i].substr(eq + 3);
    }
    flush();
    return members;
}

struct ToolCase {
    std::string what;
    std::string archive;
    std::string make;  // run in the folder that holds tree/
};

TEST(TarIsoListing, EveryMemberAs7zzListsIt) {
    test::TempDir dir;
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && export LC_ALL=C.UTF-8 TZ=UTC && ";
    // Odd seconds, a midnight, an empty file, a read-only file, a name longer than 100 bytes (and
    // than Joliet's 64 characters), a name in Cyrillic, a symbolic link, a hard link, a file with
    // a hole, a file older than 1970 and one after 2038.
    const std::string longName = "tree/sub/" + std::string(120, 'n') + ".txt";
    ASSERT_EQ(
        RunCommand(cd +
                   "mkdir -p tree/sub/deeper tree/empty-folder && printf 'hello\\n' > tree/a.txt"
                   " && seq 1 3000 > tree/sub/b.txt && head -c 3000 /dev/urandom > tree/sub/deeper/c.bin"
                   " && : > tree/empty.txt && echo ro > tree/ro.txt && chmod 444 tree/ro.txt"
                   " && echo long > " +
                   longName +
                   " && echo x > 'tree/Привет мир.txt'"
                   " && ln -s a.txt tree/link && ln tree/sub/b.txt tree/hard"
                   " && truncate -s 300000 tree/holes && echo end >> tree/holes"
                   " && echo old > tree/old.txt && touch -d '1969-07-20 20:17:40' tree/old.txt"
                   " && echo late > tree/late.txt && touch -d '2040-01-02 03:04:05' tree/late.txt"
                   " && touch -d '2019-03-04 05:06:07' tree/a.txt && touch -d '2020-02-29 00:00:00' tree/sub/b.txt"),
        0);
    const std::string isoFiles =
        " tree/a.txt tree/sub/b.txt tree/sub/deeper/c.bin tree/empty.txt tree/ro.txt"
        " 'tree/Привет мир.txt' tree/late.txt";
    const ToolCase cases[] = {
        {"ustar: no long names, no time before 1970", "t.tar",
         "tar --format=ustar -cf t.tar --exclude='tree/sub/nnn*' --exclude=tree/old.txt tree"},
        {"pax: long names, every member with an extended header", "t.tar", "tar --format=pax -cf t.tar tree"},
        {"GNU: long names and an old GNU sparse file", "t.tar", "tar --format=gnu -cSf t.tar tree"},
        {"v7", "t.tar", "tar --format=v7 -cf t.tar tree/a.txt tree/sub/b.txt tree/empty.txt tree/ro.txt"},
        {"xorriso: Joliet and Rock Ridge", "t.iso",
         "xorriso -as mkisofs -quiet -J -R -graft-points -o t.iso" + isoFiles},
        {"xorriso: Joliet alone", "t.iso", "xorriso -as mkisofs -quiet -J --norock -graft-points -o t.iso" + isoFiles},
        {"xorriso: plain ISO 9660 names", "t.iso",
         "xorriso -as mkisofs -quiet --norock -o t.iso tree/a.txt tree/sub/b.txt tree/empty.txt"},
        {"xorriso: Rock Ridge alone, a large folder", "t.iso",
         "mkdir -p tree/many && (cd tree/many && seq -f 'member-%g.txt' 1 300 | xargs touch)"
         " && xorriso -as mkisofs -quiet -R -o t.iso tree/sub tree/many"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunCommand(cd + "rm -f t.tar t.iso");
        ASSERT_EQ(RunCommand(cd + "(" + c.make + ") >/dev/null 2>&1"), 0);
        std::string reference, err;
        ASSERT_EQ(RunCommand(cd + "7zz l -slt " + c.archive, &reference), 0);
        const std::vector<Member> expected = SevenZipMembers(reference);
        ASSERT_GE(expected.size(), 3u) << reference;
        const std::vector<Row> rows = ListedRows(dir.Path() + "/" + c.archive, &err);
        std::vector<Member> listed;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            listed.push_back(r.member);
            if (i < expected.size() && expected[i].attributes == "?") {
                // Rock Ridge keeps the Unix mode, which 7zz leaves out.
                EXPECT_EQ(r.member.attributes,
                          r.member.name.ends_with("ro.txt") && c.what.find("Rock") != std::string::npos ? "R" : "")
                    << r.member;
                listed.back().attributes = "?";
            }
            // ISO 9660 keeps no packed size; a TAR member's is its stored bytes: all of it but for
            // a file with holes, which keeps the bytes around them.
            if (r.member.name.ends_with("holes") && c.what.starts_with("GNU"))
                EXPECT_LT(std::stoull(r.compressed), std::stoull(r.member.size) / 10) << r.member;
            else
                EXPECT_EQ(r.compressed, r.member.size) << r.member;
        }
        EXPECT_EQ(listed, expected) << reference;
        EXPECT_EQ(err.rfind("Done\n", 0), 0u) << err;
    }
}

// Deep trees as xorriso writes them: with Rock Ridge it may move directories deeper than ISO 9660
// allows to a folder of their own (-rr_reloc_dir), each named where it was (CL) and marked where
// it went (RE). Every file lists once, at its own place, each directory walked once; a tree
// deeper than 256 ends with the damage it is.
TEST(TarIsoListing, DeepTreesAsXorrisoWritesThem) {
    test::TempDir dir;
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && ";
    ASSERT_EQ(RunCommand(cd + "p=deep; for i in $(seq 1 20); do p=$p/d$i; [ $((i % 6)) = 0 ] && echo $i > $p.txt;"
                              " mkdir -p $p; done; echo leaf > $p/leaf.txt"
                              " && p=deeper; for i in $(seq 1 400); do p=$p/d; done; mkdir -p $p && echo x > $p/x"),
              0);
    std::string files;
    ASSERT_EQ(RunCommand(cd + "cd deep && find . -type f | sed 's|^./||' | sort", &files), 0);
    const struct {
        const char* what;
        std::string make;
        std::string names;  // sorted, one a line
        std::string outcome;
    } cases[] = {
        {"Rock Ridge, moved for depth", "-R -rr_reloc_dir rr_moved -o t.iso deep", files, "Done"},
        {"Joliet and Rock Ridge, moved for depth", "-J -R -rr_reloc_dir rr_moved -o t.iso deep", files, "Done"},
        {"Rock Ridge, 400 deep", "-R -o t.iso deeper", "",
         "Error: Damaged archive at offset \\d+: directories nested more than 256 deep"},
        {"Rock Ridge, 400 deep, moved for depth", "-R -rr_reloc_dir rr_moved -o t.iso deeper", "",
         "Error: Damaged archive at offset \\d+: directories nested more than 256 deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RunCommand(cd + "rm -f t.iso && xorriso -as mkisofs -quiet " + c.make + " >/dev/null 2>&1"), 0);
        const test::ListerRun run = test::RunLister(ShellQuote(dir.Path() + "/t.iso"), "LC_ALL=C.UTF-8");
        std::vector<std::string> names;
        const auto lines = Lines(run.out);
        for (size_t i = 1; i < lines.size(); ++i) names.push_back(lines[i].substr(0, lines[i].find('\t')));
        std::sort(names.begin(), names.end());
        std::string listed;
        for (const auto& n : names) listed += n + "\n";
        EXPECT_EQ(listed, c.names);
        EXPECT_TRUE(std::regex_search(run.err, std::regex("^" + c.outcome + "\n"))) << run.err;
    }
}

}  // namespace
}  // namespace skiffrail
