// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list on RAR 4 and RAR 5 archives from libarchive's test suite (tests/fixtures/rar:
// no RAR writer is at hand, and this system's 7zz reads no RAR). The expected rows hold what
// libarchive's own tests assert of these archives (names, sizes, contents), the CRC-32 of those
// contents, and the dates their headers store.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/lister_run.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ShellQuote;

const std::string kFixtures = SKIFFRAIL_FIXTURES "/rar/";

// The rows after the captions, as skiffrail-list writes them in the C locale and in UTC.
std::string Rows(const std::string& out) { return out.substr(out.find('\n') + 1); }

test::ListerRun ListUtc(const std::string& path) { return test::RunLister(ShellQuote(path), "LC_ALL=C TZ=UTC"); }

TEST(RarListing, MembersAsTheArchivesStoreThem) {
    const struct {
        const char* archive;
        std::string rows;
    } cases[] = {
        // RAR 4 made on Unix: a symbolic link (its target as data), folders (no rows), names
        // with RAR's backslash, Unix modes without the owner's write bit missing.
        {"rar.rar",
         "test.txt\tplain text document\t06/26/11 14:53:46\t20\t20\t0%\t\t1\tbec8a242\t\n"
         "testlink\tFile\t06/24/11 09:38:34\t8\t8\t0%\t\t2\tb6c9447b\t\n"
         "testdir\\\\test.txt\tplain text document\t06/26/11 14:59:06\t20\t20\t0%\t\t3\tbec8a242\t\n"},
        // RAR 4 Unicode names, corrected from their OEM bytes.
        {"rar_unicode.rar",
         "表だよ\\\\新しいフォルダ\\\\新規テキスト ドキュメント.txt\tplain text document\t07/01/11 "
         "13:09:04\t0\t0\t0%\tA\t1\t\t\n"
         "表だよ\\\\漢字長いファイル名long-filename-in-漢字.txt\tplain text document\t03/20/11 "
         "10:37:44\t5\t5\t0%\tA\t2\t426f9ddc\t\n"
         "表だよ\\\\ファイル\tFile\t08/11/11 10:34:48\t54\t54\t0%\t\t3\t5dfb8225\t\n"
         "abcdefghijklmnopqrsテスト.txt\tplain text document\t03/07/12 16:38:58\t16\t15\t6%\t\t4\t15b6d005\t\n"},
        {"rar_windows.rar",
         "testdir\\\\test.txt\tplain text document\t08/18/11 12:11:24\t16\t16\t0%\tA\t1\t97d612f1\t\n"
         "test.txt\tplain text document\t08/18/11 12:11:24\t16\t16\t0%\tA\t2\t97d612f1\t\n"
         "testshortcut.lnk\t\"lnk\" File\t08/18/11 12:14:14\t441\t441\t0%\tA\t3\t5b5cd737\t\n"},
        // RAR 5: stored, compressed and Windows attributes; times as Unix seconds and FILETIMEs.
        {"rar5_stored.rar", "helloworld.txt\tplain text document\t09/26/18 04:43:42\t29\t29\t0%\t\t1\t95a043b4\t\n"},
        {"rar5_stored_manyfiles.rar",
         "make_uue.tcl\tTcl script\t09/29/18 07:16:30\t405\t405\t0%\t\t1\t49478adc\t\n"
         "cebula.txt\tplain text document\t09/30/18 06:53:12\t814\t814\t0%\t\t2\t7e5ec49e\t\n"
         "test.bin\t\"bin\" File\t09/27/18 04:07:39\t1 200\t1 200\t0%\t\t3\t7cca70cd\t\n"},
        {"rar5_multiple_files.rar",
         "test1.bin\t\"bin\" File\t09/27/18 04:41:11\t4 096\t356\t91%\t\t1\t7e13b2c6\t\n"
         "test2.bin\t\"bin\" File\t09/27/18 04:41:30\t4 096\t356\t91%\t\t2\tf166afcb\t\n"
         "test3.bin\t\"bin\" File\t09/27/18 04:41:34\t4 096\t368\t91%\t\t3\t9fb123d9\t\n"
         "test4.bin\t\"bin\" File\t09/27/18 04:41:37\t4 096\t368\t91%\t\t4\t10c43ed4\t\n"},
        {"rar5_fileattr.rar",
         "readonly.txt\tplain text document\t05/09/19 20:23:15\t11\t11\t0%\tRA\t1\t9b8edd8b\t\n"
         "hidden.txt\tplain text document\t05/09/19 20:23:27\t11\t11\t0%\tHA\t2\t853d846f\t\n"
         "system.txt\tplain text document\t05/09/19 20:23:33\t11\t11\t0%\tSA\t3\t28d28c2d\t\n"
         "ro_hidden.txt\tplain text document\t05/09/19 21:22:12\t11\t11\t0%\tRHA\t4\t1d109f2e\t\n"},
        // Names beyond the Basic Multilingual Plane; a hard link, which has no data.
        {"rar5_unicode.rar",
         "👋🌎.txt\tplain text document\t09/20/23 18:43:24\t13\t13\t0%\tA\t1\tebe6c6e6\t\n"
         "Ⓗⓐⓡⓓ Ⓛⓘⓝⓚ.txt\tplain text document\t09/20/23 18:43:24\t13\t0\t100%\tA\t2\t\t\n"
         "𝒮𝓎𝓂𝒷𝑜𝓁𝒾𝒸 𝐿𝒾𝓃𝓀.txt\tplain text document\t09/20/23 20:54:16\t0\t0\t0%\tA\t3\t\t\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const test::ListerRun run = ListUtc(kFixtures + c.archive);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Rows(run.out), c.rows);
        EXPECT_EQ(run.err.rfind("Done\n", 0), 0u) << run.err;
    }
}

TEST(RarListing, EncryptedHeadersEndWithTheReason) {
    for (const char* archive : {"rar_encryption_header.rar", "rar5_encrypted_filenames.rar"}) {
        SCOPED_TRACE(archive);
        const test::ListerRun run = ListUtc(kFixtures + archive);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(Rows(run.out), "");
        EXPECT_EQ(
            run.err.rfind("Error: The RAR archive's headers are encrypted: its members cannot be listed without the "
                          "password\n",
                          0),
            0u)
            << run.err;
    }
}

// Archives cut short or changed keep the rows before the damage and name its offset.
TEST(RarListing, DamageKeepsTheRowsBeforeIt) {
    test::TempDir dir;
    auto bytes = [](const std::string& archive) {
        std::ifstream in(kFixtures + archive, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string rar4 = bytes("rar_windows.rar");
    const std::string rar5 = bytes("rar5_stored_manyfiles.rar");
    std::string rar5BadCrc = rar5;
    rar5BadCrc[rar5.find("cebula.txt")] = 'C';
    std::string rar4BadCrc = rar4;
    rar4BadCrc[rar4.find("test.txt", rar4.find("test.txt") + 1)] = 'T';
    const struct {
        const char* what;
        std::string bytes;
        size_t rows;
        std::string error;
    } cases[] = {
        {"RAR 5 cut inside a member's data", rar5.substr(0, rar5.find("cebula.txt") + 200), 1,
         "member data runs past the end of the archive"},
        {"RAR 5 cut inside a header", rar5.substr(0, rar5.find("cebula.txt")), 1,
         "block header runs past the end of the archive"},
        {"RAR 5 without its end header", rar5.substr(0, rar5.size() - 8), 3,
         "the archive ends without its end-of-archive header"},
        {"RAR 5 header changed", rar5BadCrc, 1, "block header CRC does not match"},
        {"RAR 4 cut inside a member's data", rar4.substr(0, rar4.find("testshortcut.lnk") + 100), 2,
         "member data runs past the end of the archive"},
        {"RAR 4 header changed", rar4BadCrc, 1, "block header CRC does not match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Path() + "/t.rar";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        const test::ListerRun run = ListUtc(path);
        EXPECT_EQ(run.status, 2);
        const std::string rows = Rows(run.out);
        EXPECT_EQ(static_cast<size_t>(std::count(rows.begin(), rows.end(), '\n')), c.rows) << rows;
        EXPECT_EQ(run.err.rfind("Error: Damaged archive at offset ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(": " + c.error + "\n"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace skiffrail
