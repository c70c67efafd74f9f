// SPDX-License-Identifier: GPL-3.0-or-later
// Cabinet members taken out as skiffrail-get takes them, from a cabinet made by gcab whose file
// records are then given places in the folder that no writer gives (going backwards, overlapping,
// the same bytes again): the members come out whole, their folder decoded once for all of them
// (counted in the bytes read from the cabinet), and their reports come in the order given.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/cab/cab_archive_format.h"
#include "support/listed_extraction.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ReadAll;
using test::RunCommand;
using test::ShellQuote;

uint32_t U32At(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

void PutU32(std::string& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A file record (CFFILE): where it lies, its name and its place in its folder.
struct Record {
    size_t at;
    std::string name;
    uint32_t size, offset;
};

std::vector<Record> RecordsOf(const std::string& cab) {
    std::vector<Record> records;
    size_t at = U32At(cab, 16);                                                               // coffFiles
    const size_t count = static_cast<uint8_t>(cab[28]) | static_cast<uint8_t>(cab[29]) << 8;  // cFiles
    for (size_t i = 0; i < count; ++i) {
        const size_t name = at + 16, end = cab.find('\0', name);
        records.push_back({at, cab.substr(name, end - name), U32At(cab, at), U32At(cab, at + 4)});
        at = end + 1;
    }
    return records;
}

// A member's place in the folder: its offset and size.
using Place = std::pair<uint32_t, uint32_t>;

class CabinetMembers : public testing::Test {
protected:
    // One MSZIP folder: big.bin (incompressible, so that each pass over it reads the whole
    // cabinet), then f00 ... f29 of one byte each.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        std::string script = "set -e; cd " + ShellQuote(dir_->Path()) + "; head -c " + std::to_string(kBig) +
                             " /dev/urandom > big.bin; names=big.bin;";
        for (int k = 0; k < kSmall; ++k) {
            script += " printf " + ShellQuote(std::string(1, static_cast<char>('A' + k))) + " > " + Name(k) +
                      "; names=\"$names " + Name(k) + "\";";
        }
        script += " gcab -cz x.cab $names";
        ASSERT_EQ(RunCommand("sh -c " + ShellQuote(script)), 0);
        cabinet_ = new std::string(ReadAll(dir_->Path() + "/x.cab"));
        // The folder's output, from where gcab put each file.
        folder_ = new std::string;
        for (const Record& r : RecordsOf(*cabinet_)) {
            const std::string bytes = ReadAll(dir_->Path() + "/" + r.name);
            ASSERT_EQ(bytes.size(), r.size) << r.name;
            if (folder_->size() < r.offset + bytes.size()) folder_->resize(r.offset + bytes.size());
            folder_->replace(r.offset, bytes.size(), bytes);
        }
        ASSERT_EQ(folder_->size(), kBig + kSmall);
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete cabinet_;
        delete folder_;
    }

    static std::string Name(int k) { return (k < 10 ? "f0" : "f") + std::to_string(k); }

    // The cabinet with f00 ... f29 given the places of place(k).
    static test::Listed Placed(const std::function<Place(int)>& place) {
        std::string cab = *cabinet_;
        for (const Record& r : RecordsOf(cab)) {
            if (r.name == "big.bin") continue;
            const auto [offset, size] = place(std::stoi(r.name.substr(1)));
            PutU32(cab, r.at, size);
            PutU32(cab, r.at + 4, offset);
        }
        return test::Listed(std::move(cab), CabFormat());
    }

    static std::vector<std::string> SmallNames() {
        std::vector<std::string> names;
        for (int k = 0; k < kSmall; ++k) names.push_back(Name(k));
        return names;
    }

    static constexpr int kSmall = 30;
    static constexpr uint32_t kBig = 17 << 20;  // more than the output kept for overlaps
    static test::TempDir* dir_;
    static std::string* cabinet_;
    static std::string* folder_;
};

test::TempDir* CabinetMembers::dir_ = nullptr;
std::string* CabinetMembers::cabinet_ = nullptr;
std::string* CabinetMembers::folder_ = nullptr;

TEST_F(CabinetMembers, EachFolderIsDecodedOnceWhateverThePlacesOfItsMembers) {
    const auto asWritten = [](int k) { return Place{kBig + k, 1}; };
    const auto backwards = [](int k) { return Place{kBig + kSmall - 1 - k, 1}; };
    const auto overlapping = [](int k) { return Place{kBig - 5000 - 1000 * k, 4000}; };
    const auto again = [](int k) {
        return k % 3 == 0   ? Place{kBig - 5000, 5000}
               : k % 3 == 1 ? Place{kBig - 4000 + k, 0}
                            : Place{kBig - 2500 - k, 100};
    };
    // Nothing shared but empty members, so that no output is kept.
    const auto emptyInside = [](int k) { return k == 0 ? Place{kBig - 5000, 5000} : Place{kBig - 4000 + k, 0}; };
    // The whole of big.bin, then a member at its start, further back than the output kept:
    // libmspack starts the folder again for it.
    const auto nestedFar = [](int k) {
        return k == 0 ? Place{0, kBig} : k == 1 ? Place{1, 10} : Place{kBig + kSmall - 1 - k, 1};
    };
    const struct {
        const char* what;
        std::function<Place(int)> place;
        uint64_t passes;  // over the folder, as read from the cabinet
        std::set<std::string> skip, failWrites;
    } cases[] = {
        {"as gcab wrote them", asWritten, 1, {}, {}},
        {"one byte each, going backwards", backwards, 1, {}, {}},
        {"overlapping, each further back", overlapping, 1, {}, {}},
        {"the same bytes again, with empty and nested members among them", again, 1, {}, {}},
        {"empty members inside another", emptyInside, 1, {}, {}},
        {"going backwards, some kept as they are and one that cannot be written",
         backwards,
         1,
         {"f03", "f17"},
         {"f10", "f00"}},
        {"overlapping, some kept as they are and some that cannot be written",
         overlapping,
         1,
         {"f00", "f04"},
         {"f01", "f13"}},
        {"nested far behind the end", nestedFar, 2, {}, {}},
    };
    const std::vector<std::string> names = SmallNames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::Listed listed = Placed(c.place);
        auto r = listed.Extract(names, [&c](test::KeepingSink& sink) {
            sink.skip = c.skip;
            sink.failWrites = c.failWrites;
        });
        EXPECT_EQ(r.reported, names) << "reported in the order given";
        for (int k = 0; k < kSmall; ++k) {
            const std::string name = Name(k);
            const MemberReport& report = r.reports[name];
            if (c.skip.count(name)) {
                EXPECT_EQ(report.status, MemberStatus::Skipped) << name;
                EXPECT_EQ(r.sink.bytes.count(name), 0u) << name;
            } else if (c.failWrites.count(name)) {
                EXPECT_EQ(report.status, MemberStatus::Failed) << name;
                EXPECT_EQ(report.text, "disk full") << name;
            } else {
                EXPECT_EQ(report.status, MemberStatus::Extracted) << name << ": " << report.text;
                const auto [offset, size] = c.place(k);
                EXPECT_TRUE(r.sink.bytes[name] == folder_->substr(offset, size)) << name;
            }
        }
        // Each pass reads the cabinet's data blocks, nearly all of it.
        EXPECT_LT(r.read, cabinet_->size() * c.passes + cabinet_->size() / 2) << "passes over the folder";
    }
}

TEST_F(CabinetMembers, AStopEndsTheFolderAndReportsWhatWasTakenInTheOrderGiven) {
    test::Listed listed = Placed([](int k) { return Place{kBig + kSmall - 1 - k, 1}; });
    // Taken from f29 back to f00: stopped when f20 begins.
    auto r = listed.Extract(SmallNames(), [](test::KeepingSink& sink) { sink.stopAt = "f20"; });
    std::vector<std::string> expected;
    for (int k = 20; k < kSmall; ++k) expected.push_back(Name(k));
    EXPECT_EQ(r.reported, expected);
    EXPECT_EQ(r.reports["f20"].status, MemberStatus::Stopped);
    for (int k = 21; k < kSmall; ++k) {
        EXPECT_EQ(r.reports[Name(k)].status, MemberStatus::Extracted) << Name(k);
        EXPECT_EQ(r.sink.bytes[Name(k)], std::string(1, static_cast<char>('A' + kSmall - 1 - k))) << Name(k);
    }
}

// The header pointing to a copy of the records after the data, in which f05 is empty: the
// listing reads the copy, libmspack the records after the folders, so f05 is not the member
// libmspack would write, and nothing is written of it (not past its listed size either).
TEST_F(CabinetMembers, AMemberWhoseRecordLibmspackReadsElsewhereIsRefused) {
    std::string cab = *cabinet_;
    const std::vector<Record> records = RecordsOf(cab);
    const size_t first = records.front().at, end = records.back().at + 16 + records.back().name.size() + 1;
    const size_t copy = cab.size();
    cab += cab.substr(first, end - first);
    PutU32(cab, 8, static_cast<uint32_t>(cab.size()));  // cbCabinet
    PutU32(cab, 16, static_cast<uint32_t>(copy));       // coffFiles
    for (const Record& r : RecordsOf(cab))
        if (r.name == "f05") PutU32(cab, r.at, 0);
    test::Listed listed(std::move(cab), CabFormat());
    auto r = listed.Extract(SmallNames());
    EXPECT_EQ(r.reported, SmallNames());
    EXPECT_EQ(r.reports["f05"].status, MemberStatus::Failed);
    EXPECT_EQ(r.reports["f05"].text,
              "libmspack reads another file record for it (size 1): the cabinet's records are not where its "
              "header says");
    EXPECT_EQ(r.sink.bytes.count("f05"), 0u) << "nothing begun";
    for (int k = 0; k < kSmall; ++k) {
        if (k == 5) continue;
        EXPECT_EQ(r.reports[Name(k)].status, MemberStatus::Extracted) << Name(k) << ": " << r.reports[Name(k)].text;
        EXPECT_EQ(r.sink.bytes[Name(k)], std::string(1, static_cast<char>('A' + k))) << Name(k);
    }
}

// A stored folder in data blocks of 32 KiB: p.bin fills the first and part of the second, q.txt
// lies in the second, r.bin runs to the end. Damage in the first block ends p.bin, and q.txt and
// r.bin after it with the same reason, never begun: libmspack would go on reading the blocks
// after the damage as if they were the damaged one (q.txt written with r.bin's bytes), or read
// a cabinet it had closed.
TEST(CabinetDamage, DamageInAFolderEndsTheMembersAfterItWithItsReason) {
    test::TempDir dir;
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) +
                         " && head -c 40000 /dev/urandom > p.bin && printf 0123456789 > q.txt &&"
                         " head -c 60000 /dev/urandom > r.bin && gcab -c d.cab p.bin q.txt r.bin"),
              0);
    const std::string cabinet = ReadAll(dir.Path() + "/d.cab");
    const size_t block = U32At(cabinet, 36);  // the folder's first CFDATA: checksum, sizes, data
    const struct {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* why;
    } cases[] = {
        {"a byte of the first block changed", [block](std::string& b) { b[block + 8 + 100] ^= 0x55; },
         "a data block's checksum does not match"},
        // No checksum, and no size out: the block goes on in a next cabinet, which there is not.
        {"the first block said to go on in the next cabinet",
         [block](std::string& b) {
             PutU32(b, block, 0);
             b[block + 6] = b[block + 7] = 0;
         },
         "damaged cabinet data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = cabinet;
        c.damage(damaged);
        test::Listed listed(std::move(damaged), CabFormat());
        auto r = listed.Extract();
        EXPECT_EQ(r.reported, (std::vector<std::string>{"p.bin", "q.txt", "r.bin"}));
        for (const char* name : {"p.bin", "q.txt", "r.bin"}) {
            EXPECT_EQ(r.reports[name].status, MemberStatus::Damaged) << name;
            EXPECT_EQ(r.reports[name].text, c.why) << name;
        }
        EXPECT_EQ(r.sink.begun, std::vector<std::string>{"p.bin"});
    }
}

}  // namespace
}  // namespace skiffrail
