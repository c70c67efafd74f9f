// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/columns.h"
#include "core/flags.h"
#include "core/listing_state.h"
#include "core/translate.h"
#include "list/status_texts.h"
#include "readers/field_texts.h"

namespace skiffrail {
namespace {

// Checks the small records and helpers a listing is built on: the reset before a new listing, the
// table of entries, how a listing's end is decided, bit flags, column definitions and the texts
// shown to the user. Each test builds its own objects, so none depends on another or on the order
// they run in. Where many inputs go through the same calls, they stand in a table of cases with
// the expected results, and a trace or message names the case that failed. Named supplies entries
// with just a name set, which is what the table tests compare.
TEntry_Rec Named(const std::string& name) {
    TEntry_Rec e;
    e.Name = name;
    return e;
}

TEST(ListingState, ResetEmptiesTheListingButKeepsCredentialsAndBuffer) {
    TFileInfo file;
    TThreadInfo thread;
    EntryTable rows;
    BlockBuffer buffer{};
    file.Login = "ann";
    file.Password = "secret";
    file.Address = "/tmp/x.zip";
    file.SourceKind = "FILE";
    file.Format = "ZIP";
    file.TotalEntries = 5;
    file.TotalBytes = 500;
    file.Percent = 40;
    file.ResponseCode = 206;
    file.ResponseText = "206 Partial Content";
    thread.EndListing(OutcomeCode::Failed, "Error: broken");
    // A nonzero marker, so that a reset which cleared the buffer would show.
    buffer[7] = 0x5A;
    for (int i = 0; i < 3; ++i) rows.Append(Named("m" + std::to_string(i)));
    ASSERT_EQ(rows.Count(), 3);

    // The checks below read these same objects, so the braces have to hand over access to them,
    // not copies.
    ResetListingState({file, thread, rows, buffer});

    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(rows.WithLock([](auto& r) { return r.size(); }), 0u);
    EXPECT_EQ(buffer[7], 0x5A);
    EXPECT_EQ(file.Login, "ann");
    EXPECT_EQ(file.Password, "secret");
    EXPECT_EQ(file.Address, "");
    EXPECT_EQ(file.SourceKind, "");
    EXPECT_EQ(file.Format, "");
    EXPECT_EQ(file.TotalEntries, 0);
    EXPECT_EQ(file.TotalBytes, 0);
    // The two progress counters go back to -1, not to 0 like the totals, so a count of zero read
    // stays distinct from the reset state.
    EXPECT_EQ(file.EntriesRead, -1);
    EXPECT_EQ(file.BytesRead, -1);
    EXPECT_EQ(file.Percent, 0);
    EXPECT_EQ(file.ResponseCode, 0);
    EXPECT_EQ(file.ResponseText, "");
    EXPECT_EQ(thread.Outcome, OutcomeCode::Done);
    EXPECT_EQ(thread.EndText(), "");
}

TEST(EntryTable, AppendKeepsOrderAndCount) {
    EntryTable rows;
    // Append returns the count after adding, not the index: the first entry gives 1 though it lies
    // at r[0].
    EXPECT_EQ(rows.Append(Named("a")), 1);
    EXPECT_EQ(rows.Append(Named("b")), 2);
    EXPECT_EQ(rows.Count(), 2);
    EXPECT_EQ(rows.WithLock([](auto& r) { return r[0].Name + r[1].Name; }), "ab");
}

// Names move into the table's arena: across its blocks, one longer than a block, an empty one;
// a copy taken out of the table still reads after the table is cleared.
TEST(EntryTable, NamesHoldAcrossArenaBlocksAndCopiesOutliveTheTable) {
    EntryTable rows;
    std::vector<std::string> names;
    for (int i = 0; i < 40000; ++i) names.push_back("folder/member " + std::to_string(i));
    names.push_back(std::string(300 * 1024, 'x'));
    names.push_back("");
    names.push_back("after the long one");
    for (const auto& n : names) rows.Append(Named(n));

    // Names are compared only after every append, so an early name that a later one moved or
    // overwrote would be caught.
    TEntry_Rec copy = rows.WithLock([&](EntryRows& r) {
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(r[i].Name, names[i]) << i;
            // Names need their own terminator even when stored side by side; for the empty name
            // this reads c_str()[0].
            EXPECT_EQ(r[i].Name.c_str()[names[i].size()], '\0') << i;
        }
        // The lambda returns by value, so the entry is copied out before the table is cleared.
        return r[7];
    });
    rows.Clear();
    EXPECT_EQ(copy.Name, "folder/member 7");
    TEntry_Rec moved = std::move(copy);
    EXPECT_EQ(moved.Name, "folder/member 7");
    EXPECT_TRUE(copy.Name.empty());  // NOLINT: a moved-from name is empty
}

// The last two fields are what AddFlagIf gives with its condition false and true. Mask 4 on value
// 3 is not set, so the results are 3 and 7; mask 2 on 3 gives 3 both times, as a false condition
// leaves a set bit alone.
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
    // Positions count from 1, leaving 0 to mean not found: the last slash is at index 8, so the
    // result is 9.
    EXPECT_EQ(LastCharPos("/usr/bin/skiffrail", '/'), 9u);
    EXPECT_EQ(LastCharPos("abc", '/'), 0u);
    EXPECT_EQ(LastCharPos("", '/'), 0u);
    EXPECT_EQ(LastCharPos("aA", 'a'), 1u);
}

// How a listing ends when several ends meet: the first end wins, and the user's requests (Stop,
// close) replace whatever came before.
struct EndCase {
    const char* name;
    // A user's request carries no text, so the string in such a step is not used.
    std::vector<std::tuple<bool, OutcomeCode, std::string>> steps;  // (a user's request?, code, text)
    OutcomeCode outcome;
    // Failed shows its own text, Aborted shows a fixed word and Closing shows nothing, so this can
    // differ from the text kept: a failed request shows "Aborted" but keeps "Error: Socket error".
    std::string shown;  // OutcomeText
    std::string text;   // EndText
};

TEST(ListingState, TheFirstEndWinsAndTheUsersRequestsReplace) {
    using C = OutcomeCode;
    const EndCase cases[] = {
        {"nothing", {}, C::Done, "Done", ""},
        {"a damage", {{false, C::Failed, "Error: Damaged"}}, C::Failed, "Error: Damaged", "Error: Damaged"},
        {"a later failure",
         {{false, C::Failed, "Error: first"}, {false, C::Failed, "Error: later"}},
         C::Failed,
         "Error: first",
         "Error: first"},
        {"a failed request",
         {{false, C::Aborted, "Error: Socket error"}},
         C::Aborted,
         "Aborted",
         "Error: Socket error"},
        {"damage after a stop",
         {{true, C::Aborted, ""}, {false, C::Failed, "Error: Damaged"}},
         C::Aborted,
         "Aborted",
         ""},
        {"a failed request after a close request",
         {{true, C::Closing, ""}, {false, C::Aborted, "Error: Socket error"}},
         C::Closing,
         "",
         ""},
        {"a close request after a failure",
         {{false, C::Failed, "Error: Damaged"}, {true, C::Closing, ""}},
         C::Closing,
         "",
         "Error: Damaged"},
        {"Stop after a close request", {{true, C::Closing, ""}, {true, C::Aborted, ""}}, C::Aborted, "Aborted", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, since an end left from the previous one would win over the
        // first step.
        TThreadInfo thread;
        for (const auto& [user, code, text] : c.steps) {
            if (user)
                thread.RequestEnd(code);
            else
                thread.EndListing(code, text);
        }
        EXPECT_EQ(thread.Outcome, c.outcome);
        EXPECT_EQ(thread.OutcomeText(), c.shown);
        EXPECT_EQ(thread.EndText(), c.text);
        thread.ResetOutcome();
        EXPECT_EQ(thread.OutcomeText(), "Done");
    }
}

TEST(Columns, TagsBitsAndCaptions) {
    int32_t all_but_name = 0;
    for (int i = 0; i < kColumnCount; ++i) {
        // Tag, bit and caption must all agree on one index, so a column inserted in one table but
        // not the other fails here.
        EXPECT_EQ(ColumnIndexOfTag(Columns[i].Tag), i);
        EXPECT_EQ(Columns[i].VisibleBit, 1 << i);
        EXPECT_EQ(ColumnIndexOfCaption(ColumnCaptions[i]), i);
        if (i > 0) all_but_name |= Columns[i].VisibleBit;
    }
    // Bits 1 to 9 add up to 1023 - 1 = 1022; column 0 is left out because it shows even with a
    // mask of 0.
    EXPECT_EQ(all_but_name, 1022);
    for (int i = 0; i < kColumnCount; ++i) EXPECT_TRUE(ColumnVisible(i, all_but_name)) << i;
    EXPECT_TRUE(ColumnVisible(0, 0)) << "Name is always shown";
    // 8 is 1 << 3, the bit of column 3, so clearing it hides that column alone.
    EXPECT_FALSE(ColumnVisible(3, 1022 & ~8));
    EXPECT_EQ(ColumnIndexOfCaption("Mod. Date"), 2);
    EXPECT_EQ(ColumnIndexOfCaption("mod. date"), -1);

    TUserSettings s;
    s.ColumnWidthForCRC = 77;
    // Width is a pointer to a settings field, so the column reads whatever the settings object
    // holds at that moment.
    EXPECT_EQ(s.*Columns[8].Width, 77);
    EXPECT_EQ(Columns[5].Align, Alignment::Right);
    EXPECT_EQ(Columns[6].Align, Alignment::Left);
}

TEST(Texts, TotalsText) {
    // A count or size that is zero or negative is left out, while the prefix stays.
    EXPECT_EQ(TotalsText(0, 0), "Total: ");
    EXPECT_EQ(TotalsText(1, 1234), "Total: 1 file, 1 234 bytes");
    EXPECT_EQ(TotalsText(3, 0), "Total: 3 files, ");
    EXPECT_EQ(TotalsText(0, 5000), "Total: 5 000 bytes");
    EXPECT_EQ(TotalsText(-1, -1), "Total: ");
}

TEST(Texts, SelectionSummaryText) {
    // Unlike the totals, a size of 0 is written out here, and an empty selection has a sentence of
    // its own. Bytes are grouped in threes but the file count is not.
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
