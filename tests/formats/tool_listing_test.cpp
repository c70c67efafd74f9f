// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list against the archivers' own listings of archives they made: names, sizes,
// compressed sizes, CRCs, dates and comment marks, member by member.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <regex>

#include "support/listed_members.h"
#include "support/lister_run.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::RunCommand;
using test::ShellQuote;

using test::Lines;
using test::ListedMembers;
using test::Member;

// zipinfo -v: one block per central directory record; folders (a slash, no bytes) are not rows.
std::vector<Member> ZipinfoMembers(const std::string& out) {
    static const std::map<std::string, std::string> kMonths = {
        {"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"}, {"May", "05"}, {"Jun", "06"},
        {"Jul", "07"}, {"Aug", "08"}, {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"}};
    const std::regex date(R"(file last modified on \(DOS date/time\):\s+\d\d(\d\d) (\w+) +(\d+) (\S+))");
    const std::regex crc(R"(32-bit CRC value \(hex\):\s+(\w+))");
    const std::regex compressed(R"(^\s+compressed size:\s+(\d+) bytes)");
    const std::regex size(R"(^\s+uncompressed size:\s+(\d+) bytes)");
    std::vector<Member> members;
    const auto lines = Lines(out);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("Central directory entry #", 0) != 0) continue;
        // The name is the first line after the dashes, but for a note on bytes before the member
        // (a data descriptor) that zipinfo puts there.
        size_t at = i + 2;
        while (at < lines.size() &&
               (lines[at].empty() || lines[at].find("bytes preceding this file") != std::string::npos))
            ++at;
        if (at == lines.size()) break;
        Member m;
        m.name = lines[at].substr(2);
        for (size_t j = at + 1; j < lines.size() && lines[j].rfind("Central directory entry #", 0) != 0; ++j) {
            std::smatch match;
            if (std::regex_search(lines[j], match, date))
                m.date = match[1].str() + "-" + kMonths.at(match[2]) + "-" + (match[3].length() == 1 ? "0" : "") +
                         match[3].str() + " " + match[4].str();
            else if (std::regex_search(lines[j], match, crc))
                m.crc = match[1].str() == "00000000" ? "" : match[1].str();
            else if (std::regex_search(lines[j], match, compressed))
                m.compressed = match[1];
            else if (std::regex_search(lines[j], match, size))
                m.size = match[1];
            else if (lines[j].find("file comment begins") != std::string::npos)
                m.comment = "+";
        }
        if (!(m.name.ends_with('/') && m.size == "0" && m.compressed == "0")) members.push_back(m);
    }
    return members;
}

// gcab -l: "NAME SIZE YYYY-MM-DD HH:MM:SS 0xATTRIBUTES", the name perhaps with blanks; no
// compressed size, no CRC.
std::vector<Member> GcabMembers(const std::string& out) {
    const std::regex line(R"(^(.+) (\d+) \d\d(\d\d-\d\d-\d\d \d\d:\d\d:\d\d) 0x\w+$)");
    std::vector<Member> members;
    for (const auto& l : Lines(out)) {
        std::smatch match;
        if (std::regex_match(l, match, line)) members.push_back({match[1], match[2], "", "", match[3], ""});
    }
    return members;
}

// arj v: "NNN) NAME", the comment's lines, then the line of sizes and date; folders (attributes
// beginning with d) are not rows. arj v shows no CRC: the CRCs are those of 7zz l -slt after it,
// member by member in the same order ("Folder = +" not a member).
std::vector<Member> ArjMembers(const std::string& out) {
    const std::regex nameLine(R"(^\d{3}\) (.*)$)");
    const std::regex dataLine(R"(^\s*\d+\s+\S+\s+(\d+)\s+(\d+)\s+\d\.\d+\s+(\d\d-\d\d-\d\d \d\d:\d\d:\d\d)\s+(\S+))");
    std::vector<Member> members;
    const auto lines = Lines(out);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        if (!std::regex_match(lines[i], match, nameLine)) continue;
        Member m;
        m.name = match[1];
        size_t j = i + 1;
        while (j < lines.size() && !std::regex_search(lines[j], match, dataLine)) ++j;
        ASSERT_LT(j, lines.size()) << "no size line for " << m.name, members;
        m.comment = j > i + 1 ? "+" : "";
        m.size = match[1];
        m.compressed = match[2];
        m.date = match[3];
        if (match[4].str()[0] != 'd') members.push_back(m);
        i = j;
    }
    std::vector<std::string> crcs;
    const std::regex crcLine(R"(^CRC = ([0-9A-F]{8})$)");
    bool folder = false;
    for (const std::string& line : lines) {
        if (line.starts_with("Path = ")) folder = false;
        if (line == "Folder = +") folder = true;
        std::smatch match;
        if (folder || !std::regex_match(line, match, crcLine)) continue;
        std::string crc = match[1] == "00000000" ? "" : match[1].str();
        for (char& c : crc) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        crcs.push_back(crc);
    }
    EXPECT_EQ(crcs.size(), members.size()) << out;
    for (size_t i = 0; i < members.size() && i < crcs.size(); ++i) members[i].crc = crcs[i];
    return members;
}

struct ToolCase {
    std::string what;
    std::string archive;
    std::string make;     // run in the folder that holds tree/
    std::string listing;  // the archiver's own listing of the archive
    std::function<std::vector<Member>(const std::string&)> parse;
};

TEST(ToolListing, EveryMemberAsTheArchiverListsIt) {
    test::TempDir dir;
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && ";
    // Odd seconds (DOS stamps hold even ones), a midnight, an empty file, incompressible bytes.
    ASSERT_EQ(
        RunCommand(cd + "mkdir -p tree/sub/deeper && printf 'hello\\n' > tree/a.txt && seq 1 3000 > tree/sub/b.txt"
                        " && head -c 3000 /dev/urandom > tree/sub/deeper/c.bin && : > tree/empty.txt"
                        " && touch -d '2019-03-04 05:06:07' tree/a.txt && touch -d '2020-02-29 00:00:00' tree/sub/b.txt"
                        " && touch -d '2001-05-17 23:59:58' tree/sub/deeper/c.bin tree/empty.txt"
                        " && printf 'first line\\r\\nsecond line\\r\\n' > comment.txt && seq 1 200 > long.txt"),
        0);
    const std::string files = " tree/a.txt tree/sub/b.txt tree/sub/deeper/c.bin tree/empty.txt";
    std::vector<ToolCase> cases = {
        {"zip -r: folders, extra fields", "t.zip", "zip -qr t.zip tree", "zipinfo -v t.zip", ZipinfoMembers},
        {"zip to a pipe: streamed members, data descriptors", "t.zip", "zip -qr - tree | cat > t.zip",
         "zipinfo -v t.zip", ZipinfoMembers},
        {"zip from standard input: a Zip64 streamed member", "t.zip", "cat tree/sub/b.txt | zip -q | cat > t.zip",
         "zipinfo -v t.zip", ZipinfoMembers},
        {"zip stored, no extra fields", "t.zip", "zip -q0Xr t.zip tree", "zipinfo -v t.zip", ZipinfoMembers},
        // zip -c takes a comment line per member from standard input; an empty one gives none.
        {"zip -c: member comments from the central directory", "t.zip",
         "printf 'first\\n\\nsecond one\\n\\n' | zip -qc t.zip" + files, "zipinfo -v t.zip", ZipinfoMembers},
        {"zip -fz: Zip64 records for small members", "t.zip", "zip -qr -fz t.zip tree", "zipinfo -v t.zip",
         ZipinfoMembers},
        {"gcab with paths", "t.cab", "gcab -c t.cab" + files, "gcab -l t.cab", GcabMembers},
        {"gcab compressed, no paths", "t.cab", "gcab -czn t.cab" + files, "gcab -l t.cab", GcabMembers},
        {"arj: folders, member comments, one longer than 256 bytes", "t.arj",
         "arj a -y -a1 -r t.arj tree && arj c -y t.arj tree/a.txt -jzcomment.txt && arj c -y t.arj tree/empty.txt "
         "-jzlong.txt",
         "arj v t.arj && 7zz l -slt t.arj", ArjMembers},
        {"arj stored", "t.arj", "arj a -y -m0 t.arj" + files, "arj v t.arj && 7zz l -slt t.arj", ArjMembers},
    };
    // A program or padding in front of the archive, its offsets as written (zipinfo warns and
    // exits 1) or adjusted by zip -A.
    for (const int stub : {89, 511, 1024}) {
        for (const bool adjusted : {false, true}) {
            const std::string what = std::to_string(stub) + " bytes in front" + (adjusted ? ", zip -A" : "");
            cases.push_back({what, "t.zip",
                             "zip -qr a.zip tree && head -c " + std::to_string(stub) +
                                 " /dev/urandom | cat - a.zip > t.zip" + " && rm a.zip" +
                                 (adjusted ? " && zip -qA t.zip" : ""),
                             "zipinfo -v t.zip; [ $? -le 1 ]", ZipinfoMembers});
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunCommand(cd + "rm -f t.zip t.cab t.arj");
        ASSERT_EQ(RunCommand(cd + "(" + c.make + ") >/dev/null"), 0);
        std::string reference, err;
        ASSERT_EQ(RunCommand(cd + c.listing, &reference), 0);
        const std::vector<Member> expected = c.parse(reference);
        ASSERT_GE(expected.size(), 1u) << reference;
        EXPECT_EQ(ListedMembers(dir.Path() + "/" + c.archive, &err), expected) << reference;
        EXPECT_EQ(err.rfind("Done\n", 0), 0u) << err;
    }
}

// Names in Cyrillic, accented Latin and CJK, as Linux archivers write them (the bytes of the
// system's UTF-8 names), list as the archivers list them in a UTF-8 locale, whatever the
// lister's own locale. (No archiver here sets the ZIP's UTF-8 flag; hand-built archives test it.)
TEST(ToolListing, NonAsciiNamesAsTheArchiverListsThem) {
    test::TempDir dir;
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && export LC_ALL=C.UTF-8 && ";
    ASSERT_EQ(
        RunCommand(cd +
                   "mkdir -p 'tree/Папка' && echo hello > 'tree/Привет мир.txt' && seq 1 500 > 'tree/Café crème.txt'"
                   " && echo x > 'tree/日本語のファイル.txt' && echo y > 'tree/Папка/ÉTÉ ПРИВЕТ.TXT'"
                   " && echo z > tree/plain.txt"),
        0);
    const std::string files =
        " 'tree/Привет мир.txt' 'tree/Café crème.txt' 'tree/日本語のファイル.txt' 'tree/Папка/ÉTÉ ПРИВЕТ.TXT'";
    const ToolCase cases[] = {
        {"zip: the Unix extra field in the local headers", "t.zip", "zip -qr t.zip tree", "zipinfo -v t.zip",
         ZipinfoMembers},
        {"zip to a pipe: streamed members, made on Unix by the central directory", "t.zip",
         "zip -qXr - tree | cat > t.zip", "zipinfo -v t.zip", ZipinfoMembers},
        {"arj: host OS Unix", "t.arj", "arj a -y -r t.arj tree", "arj v t.arj && 7zz l -slt t.arj", ArjMembers},
        {"gcab: the attribute bit of UTF-8 names", "t.cab", "gcab -c t.cab" + files, "gcab -l t.cab", GcabMembers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunCommand(cd + "rm -f t.zip t.cab t.arj");
        ASSERT_EQ(RunCommand(cd + "(" + c.make + ") >/dev/null"), 0);
        std::string reference, err;
        ASSERT_EQ(RunCommand(cd + c.listing, &reference), 0);
        const std::vector<Member> expected = c.parse(reference);
        ASSERT_EQ(expected.size(), 5u - (c.archive == "t.cab")) << reference;
        ASSERT_NE(reference.find("Привет мир.txt"), std::string::npos) << reference;
        EXPECT_EQ(ListedMembers(dir.Path() + "/" + c.archive, &err), expected) << reference;
        EXPECT_EQ(err.rfind("Done\n", 0), 0u) << err;
    }
}

}  // namespace
}  // namespace skiffrail
