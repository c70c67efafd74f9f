// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "formats/format_table.h"
#include "support/lister_run.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ListerRun;
using test::RunCommand;
using test::RunLister;
using test::ShellQuote;

// Runs the built command-line programs through a shell and compares their exit status, standard
// output and standard error with exact text. Most tests fill a temporary folder, have zip or gcab
// make an archive there, pass its path to RunLister and read the ListerRun that comes back.
// ZipOfNames and ZipOfNamesIn build archives whose member names are hard to show, and NamesOf cuts
// a listing down to its first column. Across the tests 0 means a finished listing, 2 an archive or
// output that failed, and 64 a command line that was refused. The machine needs zip, gcab, iconv
// and /dev/full.
const char kHeader[] = "Name\tType\tMod. Date\tSize\tCompressed\t%\tAttributes\t#\tCRC\tComment\n";

TEST(SkiffrailList, UsageAndHelp) {
    // The text goes through a shell, so "" passes no argument at all while "''" passes one empty
    // argument; both are usage errors, as are two addresses.
    EXPECT_EQ(RunLister("").status, 64);
    EXPECT_EQ(RunLister("''").status, 64);
    EXPECT_EQ(RunLister("a b").status, 64);
    const ListerRun help = RunLister("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: skiffrail-list ADDRESS"), std::string::npos);
    // The expected list comes from FormatNamesText, so this check follows whatever names that
    // function returns.
    EXPECT_NE(help.out.find("Formats: " + FormatNamesText() + ".\n"), std::string::npos) << help.out;
}

// Each program's --version: its name and the project's one version, then the licence.
TEST(SkiffrailList, EachProgramSaysTheProjectsVersion) {
    const std::pair<const char*, const char*> programs[] = {{SKIFFRAIL_LIST_PATH, "skiffrail-list"},
                                                            {SKIFFRAIL_GET_PATH, "skiffrail-get"},
                                                            {SKIFFRAIL_WINDOW_PATH, "skiffrail"}};
    for (const auto& [path, name] : programs) {
        SCOPED_TRACE(name);
        std::string out;
        // With /dev/null as input, a program that tried to read would get end of file instead of
        // waiting.
        EXPECT_EQ(RunCommand(ShellQuote(path) + " --version </dev/null", &out), 0);
        EXPECT_EQ(out, std::string(name) + " " SKIFFRAIL_VERSION "\nLicence: GPL-3.0-or-later\n");
        // Writes to /dev/full fail for lack of space, so a version text that could not be
        // delivered has to end with 2, not 0.
        EXPECT_EQ(RunCommand(ShellQuote(path) + " --version >/dev/full"), 2);
    }
}

// Each address that lists nothing says why; a relative path is taken from the current folder.
TEST(SkiffrailList, AddressesThatNameNoArchiveSayWhy) {
    test::TempDir dir;
    dir.Write("empty.zip", "");
    // A shell prefix put in front of the lister's command: it starts in dir, and the && keeps it
    // from running at all if cd fails.
    const std::string in_dir = "cd " + ShellQuote(dir.Path()) + " &&";
    // "@" stands for the temporary folder, whose path is known only at run time. "C:/a.zip" gets
    // no drive meaning and is looked up below the current folder, and "." keeps its dot in the
    // message. The upper-case HTTP address is refused as written, so no connection is expected.
    const std::pair<std::string, std::string> cases[] = {
        {dir.Path() + "/missing.zip", "Error: Cannot open @/missing.zip: No such file or directory"},
        {"relative.zip", "Error: Cannot open @/relative.zip: No such file or directory"},
        {"C:/a.zip", "Error: Cannot open @/C:/a.zip: No such file or directory"},
        {dir.Path(), "Error: @ is a folder"},
        {".", "Error: @/. is a folder"},
        {dir.Path() + "/empty.zip", "Error: Unknown format"},
        {"empty.zip", "Error: Unknown format"},
        {"HTTP://127.0.0.1:9/a.zip", "Error: HTTP://127.0.0.1:9/a.zip is neither an absolute path nor a web address"},
    };
    for (const auto& [address, text] : cases) {
        SCOPED_TRACE(address);
        const ListerRun r = RunLister(ShellQuote(address), in_dir);
        std::string expected = text;
        // Only the first "@" is replaced, so a message can hold one folder path; texts without it
        // pass unchanged.
        if (const size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, dir.Path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, expected + "\n");
        // The header row is printed even when the address lists nothing.
        EXPECT_EQ(r.out, kHeader);
    }
}

TEST(SkiffrailList, RelativePathsListFromTheCurrentFolder) {
    test::TempDir dir;
    dir.Write("hello.txt", "hello, world\n");
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && mkdir sub && zip -q sub/a.zip hello.txt"), 0);
    // Both addresses exist only relative to dir, the second reaching the same archive through
    // "..".
    for (const std::string address : {"sub/a.zip", "./sub/../sub/a.zip"}) {
        SCOPED_TRACE(address);
        const ListerRun r = RunLister(ShellQuote(address), "cd " + ShellQuote(dir.Path()) + " &&");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("hello.txt\t"), std::string::npos) << r.out;
    }
}

TEST(SkiffrailList, ZipMadeByZipIsDetectedAndEndsDone) {
    test::TempDir dir;
    dir.Write("hello.txt", "hello, world\n");
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && zip -q a.zip hello.txt"), 0);
    const ListerRun r = RunLister(ShellQuote(dir.Path() + "/a.zip"));
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match only at the start, which makes it a "starts with" test; the
    // same form is used on r.err below.
    EXPECT_EQ(r.out.rfind(kHeader, 0), 0u);
    EXPECT_EQ(r.err.rfind("Done\nTotal: ", 0), 0u) << r.err;
}

// A ZIP made by zip from one empty file per name; "\x01" in a name becomes a NUL byte in the
// archive, which no file name can hold.
std::string ZipOfNames(const test::TempDir& dir, const std::vector<std::string>& names) {
    std::string files;
    ::mkdir((dir.Path() + "/in").c_str(), 0755);
    // The files on disk get an X where the archive will get a NUL. Both are one byte, so patching
    // the archive later leaves its stored name lengths and offsets valid.
    for (auto name : names) {
        std::replace(name.begin(), name.end(), '\x01', 'X');
        dir.Write("in/" + name, "");
        files += " " + ShellQuote(name);
    }
    const std::string zip = dir.Path() + "/names.zip";
    EXPECT_EQ(RunCommand("cd " + ShellQuote(dir.Path() + "/in") + " && zip -q " + ShellQuote(zip) + files), 0);
    std::ifstream in(zip, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string archive = bytes.str();
    // A ZIP holds each name in the member's local header and again in the central directory, so
    // every occurrence has to change or the two would disagree. "b\x01cut.txt" was stored as
    // "bXcut.txt" and becomes "b", NUL, "cut.txt", 9 bytes each time. The members are empty, so no
    // content can match by accident.
    for (auto name : names) {
        if (name.find('\x01') == std::string::npos) continue;
        std::string plain = name, with_nul = name;
        std::replace(plain.begin(), plain.end(), '\x01', 'X');
        std::replace(with_nul.begin(), with_nul.end(), '\x01', '\0');
        for (size_t at = 0; (at = archive.find(plain, at)) != std::string::npos; at += plain.size())
            archive.replace(at, plain.size(), with_nul);
    }
    // Overwrites the archive zip made, under the same name, and hands back its path.
    return dir.Write("names.zip", archive);
}

TEST(SkiffrailList, ControlCharactersInNamesAreEscapedAndEveryRowKeepsTenFields) {
    test::TempDir dir;
    // Each pair is the raw name and the text expected in the row. Bytes e2 80 ae are U+202E, which
    // reverses the text after it, so it is escaped although it is no control byte. The backslash
    // is doubled, so that a real "\t" in a name differs from an escaped tab. The "b" literal is
    // split because "\x01c" would be read as one longer hex escape. First letters rise from a to
    // f, so archive order and name order agree and rows can be compared by position.
    const std::pair<std::string, std::string> names[] = {
        {"a\x1b]0;owned\x07\x1b[2J.txt", "a\\x1b]0;owned\\x07\\x1b[2J.txt"},
        {"b\x01"
         "cut.txt",
         "b\\0cut.txt"},
        {"c\ttab.txt", "c\\ttab.txt"},
        {"d\nline\r.txt", "d\\nline\\r.txt"},
        {"e\\back.txt", "e\\\\back.txt"},
        {"f\xe2\x80\xaetxt.exe \xe2\x81\xa6\xe2\x80\x8f", "f\\u202etxt.exe \\u2066\\u200f"},
    };
    std::vector<std::string> raw;
    for (const auto& n : names) raw.push_back(n.first);
    const ListerRun r = RunLister(ShellQuote(ZipOfNames(dir, raw)));
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    size_t i = 0;
    for (; std::getline(lines, line); ++i) {
        SCOPED_TRACE(line);
        // Ten fields have nine tabs between them; a raw tab from a name would make ten.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 9);
        // A raw newline in a name would split its row and give more lines than names; stopping
        // here keeps names[i] in range.
        ASSERT_LT(i, std::size(names));
        EXPECT_EQ(line.substr(0, line.find('\t')), names[i].second);
    }
    // The loop alone would pass with rows missing.
    EXPECT_EQ(i, std::size(names));
    // char may be signed, and UTF-8 bytes from 0x80 up would then compare as negative without the
    // cast.
    for (char c : r.out) EXPECT_TRUE(c == '\t' || c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

// A ZIP made by zip -X (no extra field: nothing tells a Unix archiver) from empty files whose
// names are the given texts written in codePage by iconv ("" keeps them UTF-8), in byte order.
std::string ZipOfNamesIn(const test::TempDir& dir, const std::string& codePage, const std::vector<std::string>& names) {
    // One folder for each code page, with the archive beside it, so files left from an earlier
    // call with the same code page would be packed again.
    const std::string in = dir.Path() + "/in-" + (codePage.empty() ? "utf8" : codePage);
    // Byte order for the members, whatever the locale sorts "*" by.
    std::string script = "set -e; export LC_ALL=C; mkdir -p " + ShellQuote(in) + "; cd " + ShellQuote(in) + ";";
    // printf %s writes the name without a newline or escape handling, and iconv turns it into the
    // code page's bytes before touch creates the file.
    for (const auto& name : names) {
        const std::string bytes = codePage.empty()
                                      ? "printf %s " + ShellQuote(name)
                                      : "printf %s " + ShellQuote(name) + " | iconv -f UTF-8 -t CP" + codePage;
        script += " touch \"$(" + bytes + ")\";";
    }
    const std::string zip = in + ".zip";
    script += " zip -qX " + ShellQuote(zip) + " *";
    // The script already holds quoted names; quoting it whole once more carries them intact to the
    // inner sh.
    EXPECT_EQ(RunCommand("sh -c " + ShellQuote(script)), 0);
    return zip;
}

// The names column of a listing, one name a line.
std::string NamesOf(const std::string& out) {
    std::istringstream lines(out);
    std::string line, names;
    std::getline(lines, line);
    while (std::getline(lines, line)) names += line.substr(0, line.find('\t')) + "\n";
    return names;
}

// --names: unmarked names read in the code page their system wrote them in, sorted by the text
// shown; Auto takes zip -X's UTF-8 names as UTF-8 and anything else as 866, as without it.
TEST(SkiffrailList, NamesWithoutAMarkInTheChosenCodePage) {
    test::TempDir dir;
    // In the 437 case under Auto, é was written as byte 0x82, which is not valid UTF-8 there, so
    // 866 reads it as В; Ü (0x9A) becomes Ъ and ÿ (0x98) becomes Ш. In the sorting case the
    // archive order is Zoo, ärmel, Ärger, since 437 has ä at 0x84 and Ä at 0x8E, so the expected
    // order cannot come from leaving the members as stored.
    const struct {
        const char* what;
        std::string written;  // the code page the names are made in ("" for UTF-8)
        std::vector<std::string> names;
        std::string args, shown;
    } cases[] = {
        {"UTF-8 from zip -X, Auto",
         "",
         {"Привет мир.txt", "日本語.txt"},
         "--names auto",
         "Привет мир.txt\n日本語.txt\n"},
        {"UTF-8 from zip -X, in 866 by default", "", {"Привет мир.txt"}, "", "РЯСАРёРІРµСВ РјРёСА.txt\n"},
        {"437", "437", {"Café Über ÿ.txt"}, "--names 437", "Café Über ÿ.txt\n"},
        {"437 under Auto: the 866 rule", "437", {"Café Über ÿ.txt"}, "--names AUTO", "CafВ Ъber Ш.txt\n"},
        {"932", "932", {"日本語のファイル.txt", "ｶﾀｶﾅ.txt"}, "--names 932", "日本語のファイル.txt\nｶﾀｶﾅ.txt\n"},
        {"936", "936", {"中文文件.txt"}, "--names 936", "中文文件.txt\n"},
        {"1253", "1253", {"Ελληνικά.txt"}, "--names 1253", "Ελληνικά.txt\n"},
        {"sorted by the shown text lower-cased",
         "437",
         {"ärmel.txt", "Zoo.txt", "Ärger.txt"},
         "--names 437 --sort Name",
         "Zoo.txt\nÄrger.txt\närmel.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ListerRun r = RunLister(ShellQuote(ZipOfNamesIn(dir, c.written, c.names)) + " " + c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(NamesOf(r.out), c.shown);
        // Several cases share a code page. Without this, the second 437 case would also list the
        // first one's files. The "*" stays outside the quotes so that the shell expands it.
        RunCommand("rm -rf " + ShellQuote(dir.Path()) + "/in-*");
    }
    // none.zip does not exist, yet 64 is expected and not 2: a bad code page is refused ahead of
    // the missing archive. "--names" with nothing after it counts as bad too.
    for (const char* bad : {"--names", "--names 1259", "--names utf8", "--names ''"}) {
        SCOPED_TRACE(bad);
        const ListerRun r = RunLister(ShellQuote(dir.Path() + "/none.zip") + " " + bad);
        EXPECT_EQ(r.status, 64);
        EXPECT_NE(r.err.find("--names needs a code page"), std::string::npos) << r.err;
    }
}

TEST(SkiffrailList, ControlCharactersInAServersStatusTextAreEscaped) {
    // Bytes c2 9b encode U+009B, a control character that some terminals obey like ESC [, so both
    // bytes are expected as \x escapes, while é (c3 a9) passes through unchanged.
    test::ScriptedServer server([](const std::string&) {
        return test::ScriptedServer::Answer{
            test::HttpAnswer("404 Not\x1b]0;owned\x07\x1b[2J\xc2\x9b"
                             "2J Found\\ \xc3\xa9",
                             "")};
    });
    const ListerRun r = RunLister(ShellQuote(server.Url("/a.zip")));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Error: 404 Not\\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9b2J Found\\\\ \xc3\xa9\n");
}

TEST(SkiffrailList, RowsThatCannotBeWrittenEndWithAnError) {
    test::TempDir dir;
    const std::string zip = ZipOfNames(dir, {"a.txt"});
    // /dev/full opens but refuses the data, while ">&-" starts the lister with no standard output
    // at all, so the two give different system errors.
    const std::pair<const char*, const char*> cases[] = {
        {">/dev/full", "No space left on device"},
        {">&-", "Bad file descriptor"},
    };
    for (const auto& [redirect, why] : cases) {
        SCOPED_TRACE(redirect);
        const ListerRun r = RunLister(ShellQuote(zip) + " " + redirect);
        EXPECT_EQ(r.status, 2);
        // "Done" still comes first, because reading the archive succeeded and only the output
        // failed.
        EXPECT_EQ(r.err, std::string("Done\nError: The rows could not be written: ") + why + "\n");
    }
    EXPECT_EQ(RunLister("--help >/dev/full").status, 2);
}

// A cabinet made by gcab, cut short after its file records: gcab -l still names both files;
// the listing shows them, then the damage, and does not end "Done".
TEST(SkiffrailList, CabinetCutShortShowsItsRowsThenTheDamage) {
    test::TempDir dir;
    dir.Write("a.txt", "hello\n");
    dir.Write("b.txt", std::string(5000, 'b'));
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && ";
    // The first 100 bytes keep both file records but lose most of the data, and 100 is also the
    // offset the damage message must give.
    ASSERT_EQ(RunCommand(cd + "gcab -c full.cab a.txt b.txt && head -c 100 full.cab > cut.cab"), 0);
    std::string reference;
    // gcab's own listing of the cut file confirms that both names survived, so a cut in the wrong
    // place fails here and is not blamed on the lister.
    ASSERT_EQ(RunCommand(cd + "gcab -l cut.cab | cut -d' ' -f1", &reference), 0);
    EXPECT_EQ(reference, "a.txt\nb.txt\n");
    const ListerRun r = RunLister(ShellQuote(dir.Path() + "/cut.cab"));
    EXPECT_EQ(r.status, 2);
    // The newline before and the tab after pin the name as the whole first field of a row.
    EXPECT_NE(r.out.find("\na.txt\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nb.txt\t"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind(
                  "Error: Damaged archive at offset 100: the file ends before the cabinet size its header gives\n", 0),
              0u)
        << r.err;
}

// A broken classes.reg is reported once, before the listing, and the listing goes on with the
// MIME database's type names.
TEST(SkiffrailList, ABrokenClassesFileIsReportedOnceAndIgnored) {
    test::TempDir dir;
    dir.Write("hello.txt", "hello, world\n");
    // The value reaches the file as C:\x with a single backslash, where a .reg string needs it
    // doubled.
    dir.Write("classes.reg", "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\.txt]\n@=\"C:\\x\"\n");
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && zip -q a.zip hello.txt"), 0);
    const ListerRun r =
        RunLister(ShellQuote(dir.Path() + "/a.zip"), "SKIFFRAIL_REGISTRY_DIR=" + ShellQuote(dir.Path()));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string warning = "Warning: " + dir.Path() + "/classes.reg, line ";
    EXPECT_EQ(r.err.rfind(warning, 0), 0u) << r.err;
    // Searching from position 1 skips the warning already found at 0, so any match is a second
    // one.
    EXPECT_EQ(r.err.find(warning, 1), std::string::npos) << "once";
    EXPECT_NE(r.err.find("it is ignored"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nDone\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("\"txt\" File"), std::string::npos) << "the MIME database names the type:\n" << r.out;
}

}  // namespace
}  // namespace skiffrail
