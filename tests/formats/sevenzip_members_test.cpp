// SPDX-License-Identifier: GPL-3.0-or-later
// 7z members taken out of archives made by 7zz at test time, as skiffrail-get takes them: each
// coder and filter liblzma (or zlib) decodes gives the original files; a solid folder is read
// once for all the members chosen in it, and a member in its middle costs no more than the
// folder's packed bytes; unsupported and damaged folders end their members with a reason.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "formats/sevenzip/sevenzip_archive_format.h"
#include "formats/sevenzip/sevenzip_coders.h"
#include "formats/sevenzip/sevenzip_format.h"
#include "support/listed_extraction.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ReadAll;
using test::RunCommand;
using test::ShellQuote;

// A 7z archive listed as skiffrail-get lists it.
struct Listed : test::Listed {
    explicit Listed(std::string archive) : test::Listed(std::move(archive), SevenZipFormat()) {}
};

class SevenZipMembers : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const std::string script =
            "set -e; cd " + ShellQuote(dir_->Path()) +
            "; mkdir -p tree/sub; printf hello > tree/a.txt; seq 1 30000 > tree/sub/b.txt; : > tree/empty.txt;"
            " head -c 200000 /dev/urandom > tree/r.bin;"
            // a binary with an incompressible stretch inside, for the branch filters
            " { head -c 100000 /bin/ls; head -c 70000 /dev/urandom; seq 1 5000; } > tree/bin.dat";
        ASSERT_EQ(RunCommand("sh -c " + ShellQuote(script)), 0);
        for (const char* name : kNames) originals_[name] = ReadAll(dir_->Path() + "/" + name);
    }
    static void TearDownTestSuite() { delete dir_; }

    // An archive of the tree made by 7zz a with switches.
    static std::string Make(const std::string& switches) {
        const std::string archive = dir_->Path() + "/x.7z";
        std::string out;
        EXPECT_EQ(RunCommand("cd " + ShellQuote(dir_->Path()) + " && rm -f x.7z && 7zz a -bd " + switches +
                                 " x.7z tree/a.txt tree/sub/b.txt tree/empty.txt tree/r.bin tree/bin.dat >/dev/null",
                             &out),
                  0)
            << switches;
        return ReadAll(archive);
    }

    static constexpr const char* kNames[] = {"tree/a.txt", "tree/sub/b.txt", "tree/empty.txt", "tree/r.bin",
                                             "tree/bin.dat"};
    static test::TempDir* dir_;
    static std::map<std::string, std::string> originals_;
};

test::TempDir* SevenZipMembers::dir_ = nullptr;
std::map<std::string, std::string> SevenZipMembers::originals_;

TEST_F(SevenZipMembers, EveryCoderAndFilterGivesTheOriginals) {
    for (const char* switches : {"", "-ms=off", "-m0=Copy", "-m0=LZMA", "-m0=Deflate", "-mf=BCJ", "-mf=ARM", "-mf=ARMT",
                                 "-mf=ARM64", "-mf=PPC", "-mf=SPARC", "-mf=IA64", "-mf=Delta:4"}) {
        SCOPED_TRACE(switches);
        Listed listed(Make(switches));
        ASSERT_EQ(listed.members.size(), std::size(kNames));
        auto r = listed.Extract();
        for (const char* name : kNames) {
            EXPECT_EQ(r.reports[name].status, MemberStatus::Extracted) << name << ": " << r.reports[name].text;
            EXPECT_TRUE(r.sink.bytes[name] == originals_[name]) << name;
        }
    }
}

TEST_F(SevenZipMembers, ASolidFolderIsReadOnceForItsMembersAndForAMiddleOneAlone) {
    Listed listed(Make("-ms=on"));
    const sevenzip::Streams& s = dynamic_cast<const sevenzip::Streams&>(*listed.places.extras);
    ASSERT_EQ(s.folders.size(), 1u);
    const uint64_t packed = sevenzip::PackedSize(s, 0);

    auto all = listed.Extract();
    EXPECT_LE(all.read, packed) << "every member from one decoding";
    EXPECT_EQ(all.sink.begun.size(), std::size(kNames));

    // 7zz puts them in the folder in the order of their names: a.txt, bin.dat, r.bin, sub/b.txt
    // (the empty file has no stream).
    for (const char* middle : {"tree/bin.dat", "tree/r.bin"}) {
        auto one = listed.Extract({middle});
        EXPECT_EQ(one.sink.begun, std::vector<std::string>{middle}) << "nothing else written";
        EXPECT_EQ(one.reports[middle].status, MemberStatus::Extracted) << one.reports[middle].text;
        EXPECT_TRUE(one.sink.bytes[middle] == originals_[middle]) << middle;
        EXPECT_LE(one.read, packed);
    }
}

TEST_F(SevenZipMembers, UnsupportedCodersEndTheirMembersWithTheMethodsName) {
    const struct {
        const char* switches;
        const char* why;
    } cases[] = {
        {"-m0=PPMd", "the compression method PPMD is not supported"},
        {"-mf=BCJ2", "the compression method BCJ2 is not supported"},
        {"-psecret -mhe=off", "encrypted (AES), which is not supported"},
        // liblzma decodes a filter only in front of LZMA or LZMA2.
        {"-m0=Copy -mf=BCJ", "the compression method BCJ without LZMA is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        Listed listed(Make(c.switches));
        ASSERT_EQ(listed.members.size(), std::size(kNames));
        auto r = listed.Extract();
        EXPECT_EQ(r.reports["tree/empty.txt"].status, MemberStatus::Extracted);
        const std::string name = "tree/a.txt";
        EXPECT_EQ(r.reports[name].status, MemberStatus::Failed);
        EXPECT_EQ(r.reports[name].text, c.why);
        EXPECT_EQ(r.sink.bytes.count(name), 0u) << "nothing begun";
    }
}

TEST_F(SevenZipMembers, GarbledDataEndsItsMembersWithAReasonAndNeverPastTheirSizes) {
    // Copy: the CRC tells; LZMA2: liblzma or the CRC tells.
    for (const char* switches : {"-m0=Copy", ""}) {
        Listed listed(Make(switches));
        std::string& bytes = listed.bytes;
        const auto& sizes = dynamic_cast<const sevenzip::Streams&>(*listed.places.extras).packSizes;
        const uint64_t packed = std::accumulate(sizes.begin(), sizes.end(), uint64_t{0});
        for (uint64_t i = sevenzip::start_header::kSize + 64; i < sevenzip::start_header::kSize + packed; i += 4099)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        auto r = listed.Extract();
        for (const MemberToExtract& m : listed.members) {
            SCOPED_TRACE(std::string(switches) + " " + m.name);
            const MemberReport& report = r.reports[m.name];
            EXPECT_LE(r.sink.bytes[m.name].size(), m.size);
            if (report.status != MemberStatus::Extracted) {
                EXPECT_EQ(report.status, MemberStatus::Damaged);
                EXPECT_FALSE(report.text.empty());
            }
        }
        EXPECT_EQ(r.reports["tree/r.bin"].status, MemberStatus::Damaged) << r.reports["tree/r.bin"].text;
        if (std::string(switches) == "-m0=Copy") {
            EXPECT_TRUE(r.reports["tree/r.bin"].text.starts_with("its CRC is ")) << r.reports["tree/r.bin"].text;
        }
    }
}

TEST_F(SevenZipMembers, AFolderCutShortEndsWithAReason) {
    for (const char* switches : {"-m0=Copy", "-m0=LZMA", "", "-m0=Deflate"}) {
        SCOPED_TRACE(switches);
        Listed listed(Make(switches));
        const sevenzip::Streams& s = dynamic_cast<const sevenzip::Streams&>(*listed.places.extras);
        const std::string packed = listed.bytes.substr(sevenzip::start_header::kSize, sevenzip::PackedSize(s, 0));
        // Without its last byte (an end mark) a stream may still give the whole output.
        for (const size_t cut : {size_t{0}, size_t{1}, packed.size() / 2}) {
            sevenzip::FolderDecoder decoder(s.folders[0]);
            std::string out(static_cast<size_t>(s.folders[0].UnpackSize()), '\0');
            const uint8_t* in = reinterpret_cast<const uint8_t*>(packed.data());
            size_t inLeft = cut;
            uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
            size_t oLeft = out.size();
            sevenzip::FolderDecoder::Step step = sevenzip::FolderDecoder::Step::More;
            for (int calls = 0; step == sevenzip::FolderDecoder::Step::More && calls < 1000; ++calls)
                step = decoder.Decode(in, inLeft, o, oLeft, true);
            EXPECT_EQ(step, sevenzip::FolderDecoder::Step::Error) << "cut at " << cut;
            EXPECT_FALSE(decoder.Why().empty()) << "cut at " << cut;
        }
    }
}

// An LZMA2 folder whose properties ask for a 4 GiB dictionary: taken at the size of the
// folder's output when that is smaller, refused past the bound without allocating it.
TEST(SevenZipFolderDecoder, TheDictionaryIsBoundedByTheOutputAndTheMemoryLimit) {
    sevenzip::Folder folder;
    folder.coders.push_back({"\x21", 1, 1, std::string(1, '\x28')});
    folder.packedStreams = {0};
    for (const uint64_t size : {uint64_t{1000}, uint64_t{64} << 20}) {
        folder.unpackSizes = {size};
        EXPECT_FALSE(sevenzip::FolderDecoder(folder).Failed()) << size;
    }
    folder.unpackSizes = {uint64_t{1} << 32};
    const sevenzip::FolderDecoder decoder(folder);
    EXPECT_TRUE(decoder.Failed());
    EXPECT_NE(decoder.Why().find("MiB allowed"), std::string::npos) << decoder.Why();
}

}  // namespace
}  // namespace skiffrail
