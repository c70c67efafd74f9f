// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list beside GNU tar's and bsdtar's listings of TAR and RAR 4 archives as their
// writers leave them: a long name after a header name that ends in "/", hard links that give
// the target's size, old GNU long names without the ustar mark, number fields that begin with
// zeros, pax headers in a row and pax numbers with leading zeros; RAR 4 file headers without the
// long-block flag, RAR 2 comments inside a file header and Unicode names that decode to nothing.
// tar makes what it can; the rest is built by hand.
#include <gtest/gtest.h>

#include <regex>

#include "support/hand_built_rar4.h"
#include "support/hand_built_tar.h"
#include "support/listed_members.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::Magic;
using test::Member4;
using test::PaxRecords;
using test::RunCommand;
using test::ShellQuote;
using test::Tar;

struct Row {
    std::string name, size;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) { return out << "{" << r.name << " | " << r.size << "}"; }

// tar -tv and bsdtar -tv: the mode, owner, size, date and name (a link's target after it);
// folders and volume labels are not rows.
std::vector<Row> PeerRows(const std::string& out) {
    const std::regex gnu(R"(^(\S)\S{9} \S+ +(\d+) \d{4}-\d\d-\d\d \d\d:\d\d (.*)$)");
    const std::regex bsd(R"(^(\S)\S{9} +\d+ \S+ +\S+ +(\d+) \w{3} +\d+ +[\d:]+ (.*)$)");
    std::vector<Row> rows;
    for (const std::string& line : test::Lines(out)) {
        std::smatch m;
        if (!std::regex_match(line, m, gnu) && !std::regex_match(line, m, bsd)) continue;
        if (m[1] == "d" || m[1] == "V") continue;
        std::string name = m[3];
        name = name.substr(0, std::min(name.find(" link to "), name.find(" -> ")));
        rows.push_back({name, m[2]});
    }
    return rows;
}

struct PeerCase {
    const char* what;
    std::string file;
    std::string make{};   // run in the case's folder, or
    std::string bytes{};  // the archive built by hand
    std::string peer{};   // the peer's listing command: tar -tvf unless given
    // Where the peer refuses what the format's own archiver lists: its rows.
    std::vector<Row> archiverRows{};
};

TEST(PeerListing, TarAndRar4AsTheirPeersListThem) {
    const std::string folder99(99, 'd');
    const std::string longName(120, 'L');
    const std::string rar2Comment = test::Comment4("a file's note");
    const PeerCase cases[] = {
        {"GNU: a file in a folder of 99 bytes, whose header name is cut to end in /", "t.tar",
         "mkdir " + folder99 + " && echo hi > " + folder99 + "/f && tar --format=gnu -cf t.tar " + folder99},
        {"pax: the same", "t.tar",
         "mkdir " + folder99 + " && echo hi > " + folder99 + "/f && tar --format=posix -cf t.tar " + folder99},
        {"a hard link whose size field holds its target's, and no data", "t.tar", "",
         Tar({{.name = "a.txt", .data = std::string(1500, 'a')},
              {.name = "h.txt", .type = '1', .linkName = "a.txt", .sizeField = "00000002734"},
              {.name = "b.txt", .data = "abc"}})},
        {"an old GNU long name without the ustar mark after the first header", "t.tar", "",
         Tar({{.name = "first", .magic = Magic::V7},
              {.name = "././@LongLink", .data = longName + '\0', .type = 'L', .magic = Magic::V7},
              {.name = longName.substr(0, 100), .data = "hi", .magic = Magic::V7}})},
        {"a size field of seven zeros, then digits", "t.tar", "",
         Tar({{.name = "nul.txt", .sizeField = std::string(7, '\0') + "0016" + '\0'},
              {.name = "after", .data = "hi"}})},
        {"two pax headers in a row: only the last counts", "t.tar", "",
         Tar({{.name = "PaxHeaders/x", .data = PaxRecords({{"path", "first-path"}}), .type = 'x'},
              {.name = "PaxHeaders/x", .data = PaxRecords({{"size", "2"}}), .type = 'x'},
              {.name = "own-name", .data = "hi"}})},
        {"a pax size of 21 digits, most of them leading zeros", "t.tar", "",
         Tar({{.name = "PaxHeaders/x", .data = PaxRecords({{"size", std::string(20, '0') + "5"}}), .type = 'x'},
              {.name = "z.txt", .data = "hello", .sizeField = "00000000000"},
              {.name = "after"}})},
        {"RAR 4: file headers without the long-block flag still have their packed size", "t.rar", "",
         test::kRar4Marker + test::kRar4Main + Member4({.name = "a.txt", .data = "hello world", .flags = 0}) +
             Member4({.name = "b.txt", .data = "xyz", .flags = 0}) + test::kRar4End,
         "bsdtar -tvf t.rar"},
        // bsdtar sums the comment into the CRC, and stops at "Header CRC error".
        {"RAR 2: a file comment inside the header, left out of its CRC",
         "t.rar",
         "",
         test::kRar4Marker + test::kRar4Main +
             Member4({.name = "c.txt",
                      .data = "commented",
                      .flags = 0x8008,
                      .afterName = rar2Comment,
                      .crcUpToName = true}) +
             Member4(0x74, "d.txt", "after") + test::kRar4End,
         "bsdtar -tvf t.rar",
         {{"c.txt", "9"}, {"d.txt", "5"}}},
        // bsdtar skips the member ("empty or unreadable filename").
        {"RAR 4: a Unicode name whose correction gives nothing is the OEM name",
         "t.rar",
         "",
         test::kRar4Marker + test::kRar4Main +
             Member4({.name = std::string("u.txt\0", 6), .data = "uni", .flags = 0x8200}) +
             Member4(0x74, "v.txt", "v") + test::kRar4End,
         "bsdtar -tvf t.rar",
         {{"u.txt", "3"}, {"v.txt", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string cd = "cd " + ShellQuote(dir.Path()) + " && export LC_ALL=C TZ=UTC && ";
        if (c.make.empty())
            dir.Write(c.file, c.bytes);
        else
            ASSERT_EQ(RunCommand(cd + "(" + c.make + ") >/dev/null 2>&1"), 0);
        const std::string peer = c.peer.empty() ? "tar -tvf " + c.file : c.peer;
        std::string reference;
        const int peerStatus = RunCommand(cd + peer + " 2>&1", &reference);
        std::vector<Row> expected = PeerRows(reference);
        if (c.archiverRows.empty()) {
            EXPECT_EQ(peerStatus, 0) << reference;
        } else {
            EXPECT_NE(expected, c.archiverRows) << "the peer now lists it: compare with it";
            expected = c.archiverRows;
        }
        ASSERT_FALSE(expected.empty()) << reference;
        std::string err;
        std::vector<Row> listed;
        for (const auto& m : test::ListedMembers(dir.Path() + "/" + c.file, &err)) listed.push_back({m.name, m.size});
        EXPECT_EQ(listed, expected) << reference;
        EXPECT_EQ(err.rfind("Done\n", 0), 0u) << err;
    }
}

}  // namespace
}  // namespace skiffrail
