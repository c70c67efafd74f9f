#include <gtest/gtest.h>

#include <tuple>

#include "core/columns.h"
#include "core/flags.h"
#include "core/listing_state.h"
#include "core/outcome.h"
#include "core/translate.h"
#include "list/status_texts.h"
#include "readers/field_texts.h"

namespace skiffrail {
namespace {

TEntry_Rec Named(const std::string& name) {
    TEntry_Rec e;
    e.Name = name;
    return e;
}

TEST(ListingState, ResetEmptiesTheListingButKeepsCredentialsAndBuffer) {
    FileInfo.Login = "ann";
    FileInfo.Password = "secret";
    FileInfo.Address = "/tmp/x.zip";
    FileInfo.SourceKind = "FILE";
    FileInfo.Format = "ZIP";
    FileInfo.TotalEntries = 5;
    FileInfo.TotalBytes = 500;
    FileInfo.Percent = 40;
    FileInfo.ResponseCode = 206;
    FileInfo.ResponseText = "206 Partial Content";
    ThreadInfo.Outcome = kOutcomeAborted;
    ReadBuffer[7] = 0x5A;
    for (int i = 0; i < 3; ++i) Entries.Append(Named("m" + std::to_string(i)));
    ASSERT_EQ(EntryCount(), 3);

    ResetListingState();

    EXPECT_EQ(EntryCount(), 0);
    EXPECT_EQ(Entries.WithLock([](auto& rows) { return rows.size(); }), 0u);
    EXPECT_EQ(FileInfo.Login, "ann");
    EXPECT_EQ(FileInfo.Password, "secret");
    EXPECT_EQ(FileInfo.Address, "");
    EXPECT_EQ(FileInfo.SourceKind, "");
    EXPECT_EQ(FileInfo.Format, "");
    EXPECT_EQ(FileInfo.TotalEntries, 0);
    EXPECT_EQ(FileInfo.TotalBytes, 0);
    EXPECT_EQ(FileInfo.EntriesRead, -1);
    EXPECT_EQ(FileInfo.BytesRead, -1);
    EXPECT_EQ(FileInfo.Percent, 0);
    EXPECT_EQ(FileInfo.ResponseCode, 0);
    EXPECT_EQ(FileInfo.ResponseText, "");
    EXPECT_EQ(ThreadInfo.Outcome, kOutcomeDone);
    EXPECT_EQ(ReadBuffer[7], 0x5A);
    FileInfo.Login.clear();
    FileInfo.Password.clear();
}

TEST(EntryTable, AppendKeepsOrderAndCount) {
    ResetListingState();
    EXPECT_EQ(Entries.Append(Named("a")), 1);
    EXPECT_EQ(Entries.Append(Named("b")), 2);
    EXPECT_EQ(EntryCount(), 2);
    EXPECT_EQ(Entries.WithLock([](auto& rows) { return rows[0].Name + rows[1].Name; }), "ab");
    ResetListingState();
}

struct FlagCase {
    int32_t mask, value;
    bool has;
    int32_t added_off, added_on;
};

TEST(Flags, HasFlagAddFlagIfPickIf) {
    const FlagCase cases[] = {
        {2, 3, true, 3, 3},
        {4, 3, false, 3, 7},
        {1, 0x7FFF, true, 0x7FFF, 0x7FFF},
        {1, 0, false, 0, 1},
        // A mask whose AND reads negative as a signed number is not set.
        {static_cast<int32_t>(0x80000000u), -1, false, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " value " << c.value);
        EXPECT_EQ(HasFlag(c.mask, c.value), c.has);
        EXPECT_EQ(AddFlagIf(c.mask, c.value, false), c.added_off);
        EXPECT_EQ(AddFlagIf(c.mask, c.value, true), c.added_on);
    }
    EXPECT_EQ(PickIf(120, 0, false), 0);
    EXPECT_EQ(PickIf(120, 0, true), 120);
}

TEST(Texts, TranslateAndOutcomeTexts) {
    EXPECT_EQ(TranslateText(""), "");
    EXPECT_EQ(TranslateText("Error: Unknown format"), "Error: Unknown format");
    EXPECT_EQ(OutcomeText(kOutcomeDone), "Done");
    EXPECT_EQ(OutcomeText(kOutcomeAborted), "Aborted");
    EXPECT_EQ(OutcomeText(kOutcomeClosing), "");
    EXPECT_EQ(LastCharPos("/usr/bin/skiffrail", '/'), 9u);
    EXPECT_EQ(LastCharPos("abc", '/'), 0u);
    EXPECT_EQ(LastCharPos("", '/'), 0u);
    EXPECT_EQ(LastCharPos("aA", 'a'), 1u);
}

TEST(ListingState, DamageEndsTheWalkWithItsTextButNeverOverridesAStop) {
    ResetListingState();
    ReportDamage(1234, "no header signature");
    EXPECT_EQ(ThreadInfo.Outcome, kOutcomeFailed);
    EXPECT_EQ(OutcomeText(ThreadInfo.Outcome), "Error: Damaged archive at offset 1234: no header signature");

    ReportFailure("Error: later");
    EXPECT_NE(OutcomeText(ThreadInfo.Outcome), "Error: later") << "the first failure's text stands";

    ResetListingState();
    EXPECT_EQ(FileInfo.FailureText, "");
    ThreadInfo.Outcome = kOutcomeAborted;
    ReportDamage(7, "sizes past the end");
    EXPECT_EQ(ThreadInfo.Outcome, kOutcomeAborted);
    ResetListingState();
}

TEST(Columns, TagsBitsAndCaptions) {
    int32_t all_but_name = 0;
    for (int i = 0; i < kColumnCount; ++i) {
        EXPECT_EQ(ColumnIndexOfTag(Columns[i].Tag), i);
        EXPECT_EQ(Columns[i].VisibleBit, 1 << i);
        EXPECT_EQ(ColumnIndexOfCaption(ColumnCaptions[i]), i);
        if (i > 0) all_but_name |= Columns[i].VisibleBit;
    }
    EXPECT_EQ(all_but_name, 1022);
    for (int i = 0; i < kColumnCount; ++i) EXPECT_TRUE(ColumnVisible(i, all_but_name)) << i;
    EXPECT_TRUE(ColumnVisible(0, 0)) << "Name is always shown";
    EXPECT_FALSE(ColumnVisible(3, 1022 & ~8));
    EXPECT_EQ(ColumnIndexOfCaption("Mod. Date"), 2);
    EXPECT_EQ(ColumnIndexOfCaption("mod. date"), -1);

    TUserSettings s;
    s.ColumnWidthForCRC = 77;
    EXPECT_EQ(s.*Columns[8].Width, 77);
    EXPECT_EQ(Columns[5].Align, Alignment::Right);
    EXPECT_EQ(Columns[6].Align, Alignment::Left);
}

TEST(Texts, TotalsText) {
    EXPECT_EQ(TotalsText(0, 0), "Total: ");
    EXPECT_EQ(TotalsText(1, 1234), "Total: 1 file, 1 234 bytes");
    EXPECT_EQ(TotalsText(3, 0), "Total: 3 files, ");
    EXPECT_EQ(TotalsText(0, 5000), "Total: 5 000 bytes");
    EXPECT_EQ(TotalsText(-1, -1), "Total: ");
}

TEST(Texts, SelectionSummaryText) {
    const std::tuple<int64_t, uint64_t, const char*> cases[] = {
        {0, 0, "No files selected"},
        {1, 2048, "Selected 1 file, 2 048 bytes"},
        {2, 4096, "Selected 2 files, 4 096 bytes"},
        {1, 0, "Selected 1 file, 0 bytes"},
        // Past 32 bits, as a million selected members may be.
        {1000000, 5000000000000ULL, "Selected 1000000 files, 5 000 000 000 000 bytes"},
    };
    for (const auto& [n, bytes, text] : cases) EXPECT_EQ(SelectionSummaryText(n, bytes), text) << n;
}

}  // namespace
}  // namespace skiffrail
