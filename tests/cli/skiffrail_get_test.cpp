// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-get against archives made at test time by real archivers: every member comes out
// byte for byte as the archiver's own extractor gives it, locally and from a real nginx; names
// that would write outside the target, damaged members, existing files and patterns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/hand_built_tar.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ReadAll;
using test::RunCommand;
using test::ShellQuote;

// Outcome of one skiffrail-get run. The status stays -1 until the command has run; out holds
// standard output byte for byte, so it can carry a binary member, and err holds the messages.
struct GetRun {
    int status = -1;
    std::string out, err;
};

// Uses lstat, which does not follow links: a symbolic link counts as existing even when its target
// is missing, so a link left behind by an extraction would be noticed too.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Runs skiffrail-get with args (shell words, already quoted) in folder, standard input from
// /dev/null.
GetRun Get(const std::string& args, const std::string& folder = "/") {
    // Holds the standard error file for this one run. It must outlive the ReadAll below, and its
    // own folder keeps the file out of the target folders that the tests list afterwards.
    test::TempDir dir;
    const std::string err = dir.Path() + "/stderr.txt";
    GetRun r;
    // The two streams are kept apart: with -p standard output is the member itself, so a message
    // mixed into it would spoil the comparison. If cd fails, && keeps the tool from running in the
    // wrong folder.
    r.status = RunCommand(
        "cd " + ShellQuote(folder) + " && " SKIFFRAIL_GET_PATH " " + args + " </dev/null 2>" + ShellQuote(err), &r.out);
    r.err = ReadAll(err);
    return r;
}

// A ZIP of stored members, built by hand for names no archiver writes.
std::string HandZip(const std::vector<std::pair<std::string, std::string>>& members) {
    // Appends the low byte first, as ZIP stores its numbers: 0x5821 becomes the bytes 21 58.
    auto u16 = [](std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8 & 0xFF);
    };
    // The low half goes first, and each half low byte first: 0x04034B50 becomes 50 4B 03 04, which
    // is "PK\3\4".
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    // One pass builds both parts: zip takes the local headers and data, central the directory
    // entries, which can be put in place only when the last member has been written.
    std::string zip, central;
    for (const auto& [name, data] : members) {
        // The CRC is the true one, so a member refused in these tests is refused for its name and
        // not for damaged data.
        const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
        // Must be taken before the local header is appended, since the directory entry points to
        // the header's first byte. For slip.zip the first member is at 0 and the second at 36: 30
        // bytes of header, 4 of "../x" and 2 of "up".
        const uint32_t at = static_cast<uint32_t>(zip.size());
        u32(zip, 0x04034B50), u16(zip, 10), u16(zip, 0), u16(zip, 0), u16(zip, 0), u16(zip, 0x5821);
        // Method 0 stores the data as it is, so the packed and unpacked sizes are equal. The
        // name's length comes from std::string and counts NUL bytes, as the names with a NUL need.
        u32(zip, crc), u32(zip, data.size()), u32(zip, data.size()), u16(zip, name.size()), u16(zip, 0);
        zip += name + data;
        // The directory entry repeats the local header's fields. The high byte 3 of 0x031E says
        // the entry was made on Unix, which is what gives the mode in the attributes below its
        // meaning.
        u32(central, 0x02014B50), u16(central, 0x031E), u16(central, 10), u16(central, 0), u16(central, 0);
        u16(central, 0), u16(central, 0x5821), u32(central, crc), u32(central, data.size()), u32(central, data.size());
        u16(central, name.size()), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
        // The upper 16 bits of the external attributes hold the Unix mode; the local header's
        // offset comes right after them and closes the fixed part, before the name.
        u32(central, 0100644u << 16), u32(central, at);
        central += name;
    }
    // The directory starts where the members end, so this is read before central is appended.
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    zip += central;
    // The end record gives the member count twice, for this disk and for the whole archive, then
    // the directory's size and offset and an empty comment. Readers find the directory through it.
    u32(zip, 0x06054B50), u16(zip, 0), u16(zip, 0), u16(zip, members.size()), u16(zip, members.size());
    u32(zip, central.size()), u32(zip, offset), u16(zip, 0);
    return zip;
}

// An archive made by a real tool from the tree, its members as listed, and the command that
// prints one member's bytes (with {a} the archive and {m} the member).
struct Made {
    // Serves as the file's name in the web root, as the key that Archive() looks up and, with its
    // punctuation replaced, as the test's name, so it has to be unique across both tables.
    const char* file;
    // Run by the shell in the web root, where tree lies, so member names begin with "tree/". It
    // has to leave its result there under the name in file.
    const char* command;
    // Spelled as the archive itself has them, so a cabinet's carry backslashes; the tests turn
    // these into slashes where they look for the extracted file.
    std::vector<std::string> members;
    // May also hold {m/}, the member with its backslashes turned into slashes, for a tool that
    // takes names in that form. {a} is required, the other two are optional.
    const char* reference;
};

// The tree mixes a tiny file, a long compressible one, an empty one, pure random bytes and a
// binary with a random stretch. It is defined above the tables because they copy it while they are
// initialised, which goes in order of definition.
const std::vector<std::string> kTree = {"tree/a.txt", "tree/sub/b.txt", "tree/empty.txt", "tree/r.bin", "tree/bin.dat"};
const std::vector<std::string> kCabTree = {"tree\\a.txt", "tree\\sub\\b.txt", "tree\\r.bin"};

// arj p mixes its banner into the bytes: arj e into a folder, then the file.
constexpr const char* kArjExtract = "T=$(mktemp -d) && arj e -y {a} $T/ {m} >/dev/null && cat $T/* && rm -r $T";

// Each row becomes a test of EveryMember, and other tests borrow single archives by name. In
// streamed.zip, zip writes to a pipe and cannot go back to fill in sizes, so they follow the data
// instead of standing in the local header.
const std::vector<Made> kArchives = {
    {"deflate.zip", "zip -qr deflate.zip tree", kTree, "unzip -p {a} {m}"},
    {"stored.zip", "zip -q0r stored.zip tree", kTree, "unzip -p {a} {m}"},
    {"streamed.zip", "zip -qr - tree | cat > streamed.zip", kTree, "unzip -p {a} {m}"},
    {"bzip2.zip", "zip -qr -Z bzip2 bzip2.zip tree", kTree, "unzip -p {a} {m}"},
    {"lzma.zip", "7zz a -tzip -mm=LZMA lzma.zip tree >/dev/null", kTree, "7zz e -so {a} {m}"},
    {"xz.zip", "7zz a -tzip -mm=xz xz.zip tree >/dev/null", kTree, "7zz e -so {a} {m}"},
    {"deflate64.zip", "7zz a -tzip -mm=Deflate64 deflate64.zip tree >/dev/null", kTree, "unzip -p {a} {m}"},
    {"mszip.cab", "gcab -cz mszip.cab tree/a.txt tree/sub/b.txt tree/r.bin", kCabTree, "cabextract -q -p -F {m/} {a}"},
    {"plain.cab", "gcab -c plain.cab tree/a.txt tree/sub/b.txt tree/r.bin", kCabTree, "cabextract -q -p -F {m/} {a}"},
    // No tool here writes LZX or Quantum: a cabinet from libmspack's tests.
    {"mszip_lzx_qtm.cab",
     "cp '" SKIFFRAIL_FIXTURES "/cab/mszip_lzx_qtm.cab' .",
     {"mszip.txt", "lzx.txt", "qtm.txt"},
     "cabextract -q -p -F {m/} {a}"},
    {"stored.arj", "arj a -y -m0 -r stored.arj tree >/dev/null", kTree, kArjExtract},
    {"m1.arj", "arj a -y -m1 -r m1.arj tree >/dev/null", kTree, kArjExtract},
    {"m2.arj", "arj a -y -m2 -r m2.arj tree >/dev/null", kTree, kArjExtract},
    {"m3.arj", "arj a -y -m3 -r m3.arj tree >/dev/null", kTree, kArjExtract},
    {"m4.arj", "arj a -y -m4 -r m4.arj tree >/dev/null", kTree, kArjExtract},
    // 7z: one solid LZMA2 folder; a folder per member; each coder and filter apart (the branch
    // filters other than BCJ in tests/extract/).
    {"solid.7z", "7zz a -bd solid.7z tree >/dev/null", kTree, "7zz e -so {a} {m}"},
    {"nonsolid.7z", "7zz a -bd -ms=off nonsolid.7z tree >/dev/null", kTree, "7zz e -so {a} {m}"},
    {"copy.7z", "7zz a -bd -m0=Copy copy.7z tree >/dev/null", kTree, "7zz e -so {a} {m}"},
    {"lzma.7z", "7zz a -bd -m0=LZMA lzma.7z tree >/dev/null", kTree, "7zz e -so {a} {m}"},
    {"bcj.7z", "7zz a -bd -mf=BCJ bcj.7z tree >/dev/null", kTree, "7zz e -so {a} {m}"},
    {"delta.7z", "7zz a -bd -mf=Delta:4 delta.7z tree >/dev/null", kTree, "7zz e -so {a} {m}"},
};

// Formats whose members are stored as they are.
const std::vector<Made> kStoredArchives = {
    {"pax.tar", "tar --format=pax -cf pax.tar tree", kTree, "tar -xOf {a} {m}"},
    {"gnu.tar", "tar --format=gnu -cf gnu.tar tree", kTree, "tar -xOf {a} {m}"},
    {"t.iso", "xorriso -as mkisofs -quiet -J -R -o t.iso -graft-points tree=tree 2>/dev/null", kTree,
     "7zz e -so {a} {m}"},
};

// The folder, the tree and the nginx are made once for a suite and shared by its tests.
// EveryMember inherits the set-up, so each of its two instantiations runs it again with fresh
// random files. Tests must leave the shared tree as they found it, or later archives and
// comparisons would differ.
class SkiffrailGet : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        // The folder where the archives are made is also the server's root, so the same file can
        // be read by path and by URL.
        root_ = dir_->Path() + "/www";
        // With set -e a failing command ends the script with an error instead of leaving a partial
        // tree. The numbers from 1 to 30000, one a line, make b.txt 168,894 bytes long.
        std::string script = "set -e; mkdir -p " + ShellQuote(root_) + "; cd " + ShellQuote(root_) +
                             "; mkdir -p tree/sub; printf hello > tree/a.txt; seq 1 30000 > tree/sub/b.txt;"
                             " : > tree/empty.txt; head -c 300000 /dev/urandom > tree/r.bin;"
                             // a binary with an incompressible stretch inside
                             " { head -c 100000 /bin/ls; head -c 70000 /dev/urandom; seq 1 5000; } > tree/bin.dat";
        ASSERT_EQ(RunCommand("sh -c " + ShellQuote(script)), 0);
        server_ = new test::NginxServer(root_, dir_->Path(), "ann", "s3cret");
        ASSERT_TRUE(server_->Running()) << "nginx did not start";
    }
    static void TearDownTestSuite() {
        // The server goes first, because its root and its working files lie in the folder deleted
        // next.
        delete server_;
        delete dir_;
    }

    // The path of an archive of kArchives or kStoredArchives, made by its tool at the first use, so that a test
    // makes only the archives it reads.
    static std::string Archive(const std::string& file) {
        const std::string path = root_ + "/" + file;
        // A file already there was made by an earlier test of this suite, and is used again as it
        // is.
        if (::access(path.c_str(), F_OK) == 0) return path;
        for (const auto* table : {&kArchives, &kStoredArchives}) {
            // Compares contents and not pointers, since one side is a std::string.
            const auto made = std::find_if(table->begin(), table->end(), [&](const Made& m) { return m.file == file; });
            if (made == table->end()) continue;
            // EXPECT and not ASSERT, because gtest's fatal checks return without a value and this
            // function returns a string. After a failure the path still goes back, and the
            // caller's own checks fail in turn.
            EXPECT_EQ(RunCommand("cd " + ShellQuote(root_) + " && " + made->command), 0) << made->command;
            return path;
        }
        ADD_FAILURE() << file << " is not among the archives made";
        return path;
    }

    // What the archiver's own tool prints of a member.
    static std::string Reference(const Made& m, const std::string& member) {
        std::string command = m.reference;
        // Without a check for npos: a reference command lacking {a} would make replace throw. The
        // archive is named without its folder because the command runs in the web root.
        command.replace(command.find("{a}"), 3, ShellQuote(m.file));
        std::string slashed = member;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        // cabextract is given tree/sub/b.txt for the member tree\sub\b.txt. The length 4 covers
        // the placeholder's own characters, and the search for {m} below does not match {m/}.
        if (const size_t at = command.find("{m/}"); at != std::string::npos)
            command.replace(at, 4, ShellQuote(slashed));
        if (const size_t at = command.find("{m}"); at != std::string::npos) command.replace(at, 3, ShellQuote(member));
        std::string out;
        // The status is checked because a tool that fails may print nothing, and an empty
        // reference would then pass for the bytes of tree/empty.txt.
        EXPECT_EQ(RunCommand("cd " + ShellQuote(root_) + " && " + command, &out), 0) << command;
        return out;
    }

    // Static because gtest makes a new fixture object for each test, while these must last from
    // the suite's set-up to its tear-down.
    static test::TempDir* dir_;
    static std::string root_;
    static test::NginxServer* server_;
};

test::TempDir* SkiffrailGet::dir_ = nullptr;
std::string SkiffrailGet::root_;
test::NginxServer* SkiffrailGet::server_ = nullptr;

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Made. With
// it a failing test shows "deflate.zip" as its parameter; without it gtest would dump the struct's
// raw bytes.
void PrintTo(const Made& m, std::ostream* os) { *os << m.file; }

// One archive a test, each within its own time.
class EveryMember : public SkiffrailGet, public testing::WithParamInterface<Made> {};

// Tries each archive in four ways, by path and by URL, each with and without --fast. Each way
// extracts the whole archive to a folder once and then prints the listed members one at a time
// with -p.
TEST_P(EveryMember, ComesOutAsTheArchiversToolGivesIt) {
    const Made& m = GetParam();
    // Comes before the references, which read the archive this call makes.
    const std::string local = Archive(m.file);
    std::vector<std::string> expected;
    // Asked of the archiver once and used for the four ways; expected[i] belongs to m.members[i].
    for (const std::string& member : m.members) expected.push_back(Reference(m, member));
    for (const std::string& address : {local, server_->Url(std::string("/") + m.file)}) {
        for (const char* mode : {"", " --fast"}) {
            SCOPED_TRACE(address + mode);
            // A new folder each time, so that a file left by the previous mode cannot stand in for
            // one this run failed to write.
            test::TempDir out;
            const GetRun all = Get("-d " + ShellQuote(out.Path()) + mode + " " + ShellQuote(address));
            EXPECT_EQ(all.status, 0) << all.err;
            for (size_t i = 0; i < m.members.size(); ++i) {
                // On disk the parts of a cabinet's name are folders: tree\sub\b.txt is looked for
                // as tree/sub/b.txt. The -p call below keeps the archive's own spelling.
                std::string path = m.members[i];
                for (char& c : path)
                    if (c == '\\') c = '/';
                // Compared whole, not printed: the members hold binary bytes.
                EXPECT_TRUE(ReadAll(out.Path() + "/" + path) == expected[i]) << m.members[i];
                const GetRun one =
                    Get("-p" + std::string(mode) + " " + ShellQuote(address) + " " + ShellQuote(m.members[i]));
                EXPECT_EQ(one.status, 0) << one.err;
                // Equality of the whole output also shows that -p puts no heading or message on
                // standard output.
                EXPECT_TRUE(one.out == expected[i]) << m.members[i];
            }
        }
    }
}

// gtest accepts only letters, digits and underscores in these names and requires them to be
// unique: "deflate.zip" becomes "deflate_zip". The cast matters because isalnum is undefined for a
// negative char.
std::string TestNameOf(const testing::TestParamInfo<Made>& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Archives, EveryMember, testing::ValuesIn(kArchives), TestNameOf);
// TAR and ISO 9660: members stored as they are, compared with tar -xOf and 7zz e -so.
INSTANTIATE_TEST_SUITE_P(StoredArchives, EveryMember, testing::ValuesIn(kStoredArchives), TestNameOf);

// A NUL ends a name for the kernel: "..\0/x" would be written as "../x".
TEST_F(SkiffrailGet, NamesWithANulByteAreRefusedAndNothingLandsOutside) {
    // The lengths are given because a plain C string would end at the first NUL and leave just
    // "..". The first name has 2 + 1 + 1 + 8 = 12 bytes, the second 16.
    const std::string up(std::string("..\0/evil.txt", 12)), upTwice(std::string("..\0/..\0/deep.txt", 16));
    struct Case {
        const char* file;
        std::string bytes;
        // The name as the message prints it, with the NUL written as a backslash and a zero.
        std::string shown;
    } cases[] = {
        {"nul.zip", HandZip({{up, "up"}, {"ok.txt", "fine"}}), "..\\0/evil.txt"},
        {"nul2.zip", HandZip({{upTwice, "up twice"}, {"ok.txt", "fine"}}), "..\\0/..\\0/deep.txt"},
        {"nul-pax.tar", test::Tar({{"PaxHeaders/x", test::PaxRecords({{"path", up}}), 'x'}, {"x", "up"}}),
         "..\\0/evil.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir work;
        const std::string archive = work.Write(c.file, c.bytes);
        // Two levels below work, so that a name climbing one or two folders still lands inside
        // work, where the find below sees it: cut at its NULs, the second name would end up as
        // deep.txt beside the archive.
        const std::string target = work.Path() + "/t/in";
        ASSERT_EQ(RunCommand("mkdir -p " + ShellQuote(target)), 0);
        const GetRun r = Get("-d " + ShellQuote(target) + " " + ShellQuote(archive));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("Error: " + c.shown + ": refused: a NUL byte in its name"), std::string::npos) << r.err;
        std::string left;
        RunCommand("find " + ShellQuote(work.Path()) + " -type f ! -name " + c.file + " | sort", &left);
        // The two ZIPs also hold ok.txt, which must still come out. The TAR has a single member,
        // whose pax record replaces its plain name "x" with the refused one, so nothing is left of
        // it.
        const bool zip = std::string(c.file).ends_with(".zip");
        EXPECT_EQ(left, zip ? target + "/ok.txt\n" : "") << "nothing written outside the target";
    }
}

TEST_F(SkiffrailGet, NamesThatLeadOutsideAreRefusedAndTheOthersExtracted) {
    test::TempDir work;
    // A real folder that the link "pre" leads to. It lies under work too, so a file written
    // through the link would show up in the list at the end.
    const std::string outside = work.Path() + "/outside";
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    const std::string zip =
        work.Write("slip.zip", HandZip({{"../x", "up"},
                                        {"/abs", "absolute"},
                                        {"C:\\x", "drive"},
                                        {"a\\..\\..\\y", "back"},
                                        {"link", outside},  // a symbolic link's target as a Unix zip stores it
                                        {"link/x", "through"},
                                        {"pre/x", "through a link already there"},
                                        {"good/ok.txt", "fine"}}));
    const std::string target = work.Path() + "/t/in";
    // The link is in the target before the run starts: the tool has to notice links on disk, and
    // not just names in the archive.
    ASSERT_EQ(RunCommand("mkdir -p " + ShellQuote(target) + " && ln -s " + ShellQuote(outside) + " " +
                         ShellQuote(target + "/pre")),
              0);
    const GetRun r = Get("-d " + ShellQuote(target) + " " + ShellQuote(zip));
    EXPECT_EQ(r.status, 2) << r.err;
    // The message doubles a backslash, so C:\x is searched for as C:\\x. The member a\..\..\y is
    // covered by the list of files below, which has no place for it.
    for (const char* name : {"../x", "/abs", "C:\\\\x", "link/x", "pre/x"})
        EXPECT_NE(r.err.find(std::string("Error: ") + name + ":"), std::string::npos) << name << "\n" << r.err;
    EXPECT_EQ(ReadAll(target + "/good/ok.txt"), "fine");
    EXPECT_EQ(ReadAll(target + "/link"), outside) << "a link member is written as a file holding its target";
    std::string left;
    // Lists regular files in the whole work folder, not just in the target. The link "pre" is no
    // regular file and find does not follow it, so it does not appear.
    RunCommand("find " + ShellQuote(work.Path()) + " -type f ! -name slip.zip | sort", &left);
    EXPECT_EQ(left, target + "/good/ok.txt\n" + target + "/link\n") << "nothing written outside the target";
}

TEST_F(SkiffrailGet, ADamagedMemberExitsThreeAndIsKeptOnlyWhenAsked) {
    test::TempDir work;
    // The archive is stored, not compressed, so the text of a.txt can be found and changed in
    // place.
    std::string bytes = ReadAll(Archive("stored.zip"));
    const size_t at = bytes.find("hello");
    ASSERT_NE(at, std::string::npos);
    // "hello" becomes "jello": the length stays right, and just the CRC can tell the damage.
    bytes[at] = 'j';
    const std::string zip = work.Write("bad.zip", bytes);
    for (const bool keep : {false, true}) {
        test::TempDir out;
        const GetRun r = Get("-d " + ShellQuote(out.Path()) + (keep ? " --keep-damaged " : " ") + ShellQuote(zip));
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("Damaged: tree/a.txt: its CRC is"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(out.Path() + "/tree/a.txt"));
        // Even when kept, the damaged bytes do not get the member's own name, so they cannot be
        // mistaken for a good file. The exit status is 3 either way.
        EXPECT_EQ(Exists(out.Path() + "/tree/a.txt.damaged"), keep);
        EXPECT_EQ(ReadAll(out.Path() + "/tree/sub/b.txt"), ReadAll(root_ + "/tree/sub/b.txt"));
        std::string temps;
        // No file with the prefix .skiffrail- may stay behind, whether the damaged member was kept
        // or dropped.
        RunCommand("find " + ShellQuote(out.Path()) + " -name '.skiffrail-*'", &temps);
        EXPECT_EQ(temps, "");
    }
}

TEST_F(SkiffrailGet, AMemberThatUnpacksPastItsSizeStopsThere) {
    test::TempDir work;
    ASSERT_EQ(RunCommand("cd " + ShellQuote(root_) + " && zip -q " + ShellQuote(work.Path() + "/one.zip") +
                         " tree/sub/b.txt"),
              0);
    // Both headers say 1,000 bytes where 168,894 come out.
    std::string bytes = ReadAll(work.Path() + "/one.zip");
    // The unpacked size stands 22 bytes into the local header and 24 into the directory entry.
    // With a single member, the first match of each signature is the one wanted.
    for (const auto& [signature, at] : {std::pair<std::string, size_t>{"PK\3\4", 22}, {"PK\1\2", 24}}) {
        const size_t header = bytes.find(signature);
        ASSERT_NE(header, std::string::npos);
        // E8 03 00 00 is 1,000, low byte first. The length 4 is given because the literal holds
        // NULs, at which it would otherwise be cut.
        bytes.replace(header + at, 4, std::string("\xE8\x03\0\0", 4));
    }
    const std::string zip = work.Write("small.zip", bytes);
    const GetRun r = Get("-p " + ShellQuote(zip));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("Damaged: tree/sub/b.txt: the data decodes to more than the member's size"), std::string::npos)
        << r.err;
    // With -p there is no file to take back, so the output itself must stop at the stated size and
    // not run on to the real 168,894 bytes.
    EXPECT_LE(r.out.size(), 1000u);
}

TEST_F(SkiffrailGet, ExistingFilesAreKeptUnlessOverwriteIsAsked) {
    const std::string zip = ShellQuote(Archive("deflate.zip"));
    struct Case {
        const char* option;
        bool replaced;
    };
    // No option and -n behave alike. A file kept because it existed is no error, so the status is
    // 0 in the three cases.
    for (const Case& c : {Case{"", false}, Case{"-n", false}, Case{"-o", true}}) {
        test::TempDir out;
        ASSERT_EQ(RunCommand("mkdir -p " + ShellQuote(out.Path() + "/tree") + " && printf old > " +
                             ShellQuote(out.Path() + "/tree/a.txt")),
                  0);
        const GetRun r = Get(std::string(c.option) + " -d " + ShellQuote(out.Path()) + " " + zip);
        EXPECT_EQ(r.status, 0) << c.option << r.err;
        EXPECT_EQ(ReadAll(out.Path() + "/tree/a.txt"), c.replaced ? "hello" : "old") << c.option;
        // Keeping a.txt must not end the run: the member whose name was free still comes out.
        EXPECT_EQ(ReadAll(out.Path() + "/tree/sub/b.txt"), ReadAll(root_ + "/tree/sub/b.txt"));
    }
}

TEST_F(SkiffrailGet, PatternsChooseMembers) {
    struct Case {
        const char* file;
        std::vector<std::string> names;
        std::vector<std::string> chosen;
        int status;
    };
    const Case cases[] = {
        {"deflate.zip", {"tree/*.txt"}, {"tree/a.txt", "tree/sub/b.txt", "tree/empty.txt"}, 0},
        {"deflate.zip", {"tree/?.txt", "tree/r.bin"}, {"tree/a.txt", "tree/r.bin"}, 0},
        {"stored.arj", {"*/[ab].txt"}, {"tree/a.txt", "tree/sub/b.txt"}, 0},
        {"mszip.cab", {"tree\\sub\\*"}, {"tree/sub/b.txt"}, 0},
        {"deflate.zip", {"tree/a.txt", "nothing*"}, {"tree/a.txt"}, 2},
    };
    for (const Case& c : cases) {
        test::TempDir out;
        std::string args = "-d " + ShellQuote(out.Path()) + " " + ShellQuote(Archive(c.file));
        // The quotes keep the shell from expanding a pattern before the tool sees it.
        for (const std::string& n : c.names) args += " " + ShellQuote(n);
        const GetRun r = Get(args);
        EXPECT_EQ(r.status, c.status) << args << r.err;
        std::string found;
        RunCommand("cd " + ShellQuote(out.Path()) + " && find . -type f | sed 's|^./||' | sort", &found);
        std::vector<std::string> sorted = c.chosen;
        // The shell's list is sorted, so the expected names are too, and the rows above need not
        // follow any order.
        std::sort(sorted.begin(), sorted.end());
        std::string expected;
        for (const std::string& s : sorted) expected += s + "\n";
        EXPECT_EQ(found, expected) << args;
    }
}

// The archive and the target folder may be named relative to the current folder, as for any
// command.
TEST_F(SkiffrailGet, RelativePathsAreTakenFromTheCurrentFolder) {
    const std::string archive = Archive("deflate.zip");
    const std::string folder = archive.substr(0, archive.rfind('/'));
    const GetRun r = Get("-d relative-out deflate.zip tree/a.txt", folder);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Exists(folder + "/relative-out/tree/a.txt")) << r.err;
    // The output went into the shared web root, so it is removed to leave that folder as the other
    // tests expect it.
    RunCommand("rm -rf " + ShellQuote(folder + "/relative-out"));
}

TEST_F(SkiffrailGet, UnsupportedMembersAreNamedAndTheOthersExtracted) {
    test::TempDir work;
    struct Case {
        // Leaves an archive named x.zip with one unsupported member, b.txt, and one ordinary
        // member, a.txt. The ARJ and 7z archives are renamed to x.zip as well, so their format has
        // to be told from the contents and not from the extension.
        const char* command;
        const char* text;
    };
    const Case cases[] = {
        {"7zz a -tzip -mm=PPMd x.zip tree/sub/b.txt tree/a.txt >/dev/null",
         "Error: tree/sub/b.txt: the compression method PPMd (98) is not supported"},
        {"zip -q x.zip tree/a.txt && zip -q -P secret x.zip tree/sub/b.txt", "Error: tree/sub/b.txt: encrypted"},
        {"arj a -y x.arj tree/a.txt >/dev/null && arj a -y -gsecret x.arj tree/sub/b.txt >/dev/null && mv x.arj x.zip",
         "Error: tree/sub/b.txt: encrypted (garbled)"},
        // 7z: a folder of its own for each method (7zz a adds a folder to an archive).
        {"7zz a -bd -m0=PPMd x.7z tree/sub/b.txt >/dev/null && 7zz a -bd x.7z tree/a.txt >/dev/null && mv x.7z x.zip",
         "Error: tree/sub/b.txt: the compression method PPMD is not supported"},
        {"7zz a -bd -mf=BCJ2 x.7z tree/sub/b.txt >/dev/null && 7zz a -bd x.7z tree/a.txt >/dev/null && mv x.7z x.zip",
         "Error: tree/sub/b.txt: the compression method BCJ2 is not supported"},
        {"7zz a -bd -psecret x.7z tree/sub/b.txt >/dev/null && 7zz a -bd x.7z tree/a.txt >/dev/null && mv x.7z x.zip",
         "Error: tree/sub/b.txt: encrypted (AES), which is not supported"},
    };
    for (const Case& c : cases) {
        test::TempDir out;
        // An x.zip left by a failed case is removed first, because zip and 7zz would add to it.
        // The new archive then moves out of the shared root and takes the place of the previous
        // case's.
        ASSERT_EQ(RunCommand("cd " + ShellQuote(root_) + " && rm -f x.zip && " + c.command + " && mv x.zip " +
                             ShellQuote(work.Path())),
                  0);
        const GetRun r = Get("-d " + ShellQuote(out.Path()) + " " + ShellQuote(work.Path() + "/x.zip"));
        EXPECT_EQ(r.status, 2) << c.command;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(out.Path() + "/tree/sub/b.txt"));
        EXPECT_EQ(ReadAll(out.Path() + "/tree/a.txt"), "hello") << c.command;
    }
}

// Uses plain TEST and not the fixture: the cabinets are ready-made files, so neither the tree nor
// nginx is needed.
TEST(SkiffrailGetCabinets, DamagedLzxAndQuantumDataEndsTheMemberWithAReason) {
    struct Case {
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        {"lzx-premature-matches.cab", "Damaged: file.txt: damaged compressed data"},
        {"lzx-main-tree-no-lengths.cab", "Damaged: file.txt: damaged compressed data"},
        {"cve-2014-9556-qtm-infinite-loop.cab", "Damaged: limerick: damaged cabinet data"},
    };
    for (const Case& c : cases) {
        // To standard output, so that the 4 GiB one claims is not refused for the free space.
        const GetRun r = Get("-p " + ShellQuote(std::string(SKIFFRAIL_FIXTURES "/cab/") + c.file));
        EXPECT_EQ(r.status, 3) << c.file << "\n" << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    }
}

// RAR stored members come out with their CRC checked (libarchive's tests give their bytes);
// compressed ones are named with the reason.
TEST(SkiffrailGetRar, StoredMembersComeOutAndTheOthersAreNamed) {
    const std::string rar = SKIFFRAIL_FIXTURES "/rar/";
    const struct {
        std::string archive, member;
        int status;
        std::string out, err;
    } cases[] = {
        {"rar5_stored.rar", "helloworld.txt", 0, "hello libarchive test suite!\n", ""},
        {"rar.rar", "test.txt", 0, "test text document\r\n", ""},
        {"rar5_multiple_files.rar", "test1.bin", 2, "",
         "Error: test1.bin: the RAR compression method 5 is not supported"},
        {"rar_unicode.rar", "abcdefghijklmnopqrsテスト.txt", 2, "",
         "Error: abcdefghijklmnopqrsテスト.txt: the RAR compression method 3 is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        // The member is named exactly and the output compared whole, line ends included: test.txt
        // ends in a carriage return and a line feed, which must come out unchanged.
        const GetRun r = Get("-p " + ShellQuote(rar + c.archive) + " " + ShellQuote(c.member));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// A garbled 7z folder ends its members as damaged, and a member of a solid folder after the
// damage too; nothing is left of them.
TEST_F(SkiffrailGet, AGarbled7zFolderEndsItsMembersAsDamaged) {
    test::TempDir work;
    std::string bytes = ReadAll(Archive("solid.7z"));
    // The 32 bytes are 7z's signature header, with the packed data after it. Twenty bytes are
    // changed, from 1,032 to 19,975 in steps of 997; XOR with a value other than zero is sure to
    // alter each. The first 1,000 packed bytes stay whole, and a.txt is expected to come from
    // them.
    for (size_t at = 32 + 1000; at < 32 + 20000; at += 997) bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    const std::string archive = work.Write("bad.7z", bytes);
    test::TempDir out;
    const GetRun r = Get("-d " + ShellQuote(out.Path()) + " " + ShellQuote(archive));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("Damaged: tree/sub/b.txt: "), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(out.Path() + "/tree/sub/b.txt"));
    EXPECT_EQ(ReadAll(out.Path() + "/tree/a.txt"), "hello") << "before the damage";
    // An empty file has no data in the 7z folder, so the damage cannot reach it.
    EXPECT_TRUE(Exists(out.Path() + "/tree/empty.txt"));
}

// A TAR's symbolic link is written as a file holding its target, wherever the target is kept;
// hard links and files with holes, whose bytes are not the member's stored data, are refused.
TEST_F(SkiffrailGet, TarLinksAndSparseFiles) {
    test::TempDir work;
    // Longer than the 100 bytes a TAR header has for a link's target, so tar keeps it elsewhere:
    // GNU format in an extra long-link entry, pax in an extended record. The short link's target
    // fits the header.
    const std::string longTarget = std::string(150, 't');
    // The file holes is 100,004 bytes long, nearly all of it a hole. Only the archives made with
    // -S store it as sparse. In the list L, l/file stands before l/hard, so that tar stores the
    // second name as the hard link.
    ASSERT_EQ(RunCommand("cd " + ShellQuote(work.Path()) +
                         " && mkdir l && echo data > l/file && ln -s file l/short &&"
                         " ln -s " +
                         longTarget +
                         " l/long && ln l/file l/hard && truncate -s 100000 l/holes &&"
                         " echo end >> l/holes && L='l/file l/short l/long l/hard l/holes' &&"
                         " tar --format=gnu -cSf gnu.tar $L && tar --format=pax -cf pax.tar $L &&"
                         " tar --format=pax -cSf sparse.tar l/holes"),
              0);
    for (const char* archive : {"gnu.tar", "pax.tar"}) {
        SCOPED_TRACE(archive);
        test::TempDir out;
        const GetRun r = Get("-d " + ShellQuote(out.Path()) + " " + ShellQuote(work.Path() + "/" + archive));
        // The hard link is in both archives, so both end with status 2 even though pax.tar holds
        // the file with holes in full.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(ReadAll(out.Path() + "/l/file"), "data\n");
        EXPECT_EQ(ReadAll(out.Path() + "/l/short"), "file");
        EXPECT_EQ(ReadAll(out.Path() + "/l/long"), longTarget);
        EXPECT_NE(r.err.find("Error: l/hard: a hard link"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(out.Path() + "/l/hard"));
        const bool sparse = std::string(archive) == "gnu.tar";
        EXPECT_EQ(r.err.find("Error: l/holes: a sparse file") != std::string::npos, sparse) << r.err;
        EXPECT_EQ(Exists(out.Path() + "/l/holes"), !sparse);
    }
    // The pax format marks a sparse file in its own way, in extended records, so it gets an
    // archive of its own.
    const GetRun r = Get("-p " + ShellQuote(work.Path() + "/sparse.tar"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Error: l/holes: a sparse file"), std::string::npos) << r.err;
}

TEST(SkiffrailGetWeb, OneMemberOfALargeArchiveCostsItsCompressedSizeAndLittleMore) {
    test::TempDir dir;
    const std::string root = dir.Path() + "/www";
    // Twenty random files of 5 MiB, stored without compression: reading the whole archive would
    // cost over 100 MiB, far above the limit checked below.
    ASSERT_EQ(RunCommand("mkdir -p " + ShellQuote(root + "/m") + " && cd " + ShellQuote(root) +
                         " && for i in $(seq 10 29); do head -c 5242880 /dev/urandom > m/$i.bin; done && zip -q0 "
                         "big.zip m/* && rm -r m"),
              0);
    test::NginxServer server(root, dir.Path(), "ann", "s3cret");
    ASSERT_TRUE(server.Running());
    // Counts the response body bytes the server sends while one successful run lasts.
    auto bodyBytes = [&](const std::string& args) {
        return server.BodyBytesDuring([&] {
            const GetRun r = Get(args);
            EXPECT_EQ(r.status, 0) << args << r.err;
        });
    };
    const std::string url = ShellQuote(server.Url("/big.zip"));
    for (const char* mode : {"", "--fast "}) {
        test::TempDir out;
        // The listing's own bytes, measured by listing with a name that matches nothing.
        const uint64_t listing = server.BodyBytesDuring([&] { Get(std::string(mode) + "-p " + url + " nothing"); });
        const uint64_t total = bodyBytes(std::string(mode) + "-d " + ShellQuote(out.Path()) + " " + url + " m/20.bin");
        // Allows the listing, the member's 5,242,880 bytes and 65,536 more for headers and for
        // reading slightly too far. The listing is measured for each mode, as the two may read
        // different amounts.
        EXPECT_LE(total, listing + 5242880 + 64 * 1024) << mode << "listing " << listing;
        EXPECT_EQ(ReadAll(out.Path() + "/m/20.bin").size(), 5242880u);
    }
}

// A 7z member over the web costs the packed bytes of its folder up to it, read in ranges, and
// nothing of the other folders.
TEST(SkiffrailGetWeb, A7zMemberCostsItsFoldersPackedBytes) {
    test::TempDir dir;
    const std::string root = dir.Path() + "/www";
    constexpr uint64_t kMember = 1 << 20;
    // The same eight members of 1 MiB are packed twice: with -ms=off each in a folder of its own,
    // and in solid.7z together in one folder.
    ASSERT_EQ(RunCommand("mkdir -p " + ShellQuote(root + "/m") + " && cd " + ShellQuote(root) +
                         " && for i in $(seq 10 17); do head -c " + std::to_string(kMember) +
                         " /dev/urandom > m/$i.bin; done && 7zz a -bd -ms=off apart.7z m >/dev/null && 7zz a -bd "
                         "solid.7z m >/dev/null && rm -r m"),
              0);
    test::NginxServer server(root, dir.Path(), "ann", "s3cret");
    ASSERT_TRUE(server.Running());
    // LZMA2 keeps random bytes in stored chunks of a few bytes' overhead.
    const struct {
        const char* archive;
        const char* member;
        // For apart.7z one member and a hundredth, 1,048,576 + 10,485 = 1,059,061 bytes, so
        // reading a second folder would go over. For solid.7z the limit is the whole folder and a
        // hundredth, since a member there cannot be decoded without what comes before it.
        uint64_t most;  // bytes of member data read at most
    } cases[] = {
        {"apart.7z", "m/14.bin", kMember + kMember / 100},
        {"solid.7z", "m/12.bin", 8 * kMember + 8 * kMember / 100},
    };
    for (const auto& c : cases) {
        for (const char* mode : {"", "--fast "}) {
            SCOPED_TRACE(std::string(c.archive) + " " + mode);
            const std::string url = ShellQuote(server.Url(std::string("/") + c.archive));
            const uint64_t listing = server.BodyBytesDuring([&] { Get(std::string(mode) + "-p " + url + " nothing"); });
            std::string out;
            const uint64_t total = server.BodyBytesDuring([&] {
                const GetRun r = Get(std::string(mode) + "-p " + url + " " + c.member);
                EXPECT_EQ(r.status, 0) << r.err;
                // Taken out of the lambda so that the size can be checked after the counting ends,
                // when r is gone.
                out = r.out;
            });
            EXPECT_EQ(out.size(), kMember);
            EXPECT_LE(total, listing + c.most) << "listing " << listing;
        }
    }
}

}  // namespace
}  // namespace skiffrail
