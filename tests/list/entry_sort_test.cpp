// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/columns.h"
#include "core/entry_table.h"
#include "list/entry_sort.h"

namespace skiffrail {
namespace {

// The order to match, exactly as the exchanges make it: O(n^2), for the tests only.
void ExchangeSort(std::vector<TEntry_Rec>& rows, int k, int32_t direction) {
    const size_t n = rows.size();
    // Written as i + 1 < n because n - 1 would wrap around for an empty table, whose size is an
    // unsigned 0.
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const bool less = CompareEntries(rows[i], rows[j], k, NameCodePage{}) < 0;
            // An ascending pass swaps equal keys too, a descending one swaps only when the earlier
            // row is less. So ties end up in an order that is neither stable nor simply reversed:
            // it follows from the exact run of swaps, and SortEntries has to reproduce it.
            if (direction == kSortAscending ? !less : less) std::swap(rows[i], rows[j]);
        }
}

// Compares stored values, not sort keys: "README" and "readme" tie as names but differ here, which
// is what lets a wrong order among ties show up.
bool SameEntry(const TEntry_Rec& a, const TEntry_Rec& b) {
    // Bit patterns for the date, so that -0 and 0 stay apart.
    return a.Name == b.Name && a.Type == b.Type &&
           std::bit_cast<uint64_t>(a.DateTime) == std::bit_cast<uint64_t>(b.DateTime) && a.Size == b.Size &&
           a.Compressed == b.Compressed && a.Ratio == b.Ratio && a.Attributes == b.Attributes &&
           a.Position == b.Position && a.CRC == b.CRC && a.Comment == b.Comment && a.Utf8 == b.Utf8;
}

void Load(EntryTable& table, const std::vector<TEntry_Rec>& rows) {
    // Tests load the same table again and again, and Append only adds, so rows of an earlier round
    // would stay in front without this.
    table.Clear();
    for (const auto& e : rows) table.Append(e);
}

// Copies the rows while the lock is held, so that callers compare and print a snapshot instead of
// live rows.
std::vector<TEntry_Rec> Rows(EntryTable& table) {
    return table.WithLock([](EntryRows& rows) { return std::vector<TEntry_Rec>(rows.begin(), rows.end()); });
}

// The first row where the entry table differs from expected, or -1.
int FirstDifference(EntryTable& entries, const std::vector<TEntry_Rec>& expected) {
    const std::vector<TEntry_Rec> table = Rows(entries);
    // Tables of unequal length give the shorter length at once, without a search for an earlier
    // difference: 3 rows against 5 give 3, none against 5 give 0. Neither can be mistaken for the
    // -1 of equal tables.
    if (table.size() != expected.size()) return static_cast<int>(std::min(table.size(), expected.size()));
    for (size_t i = 0; i < table.size(); ++i)
        if (!SameEntry(table[i], expected[i])) return static_cast<int>(i);
    return -1;
}

// k counts columns from 0, as CompareEntries does. NextSortMarks and SortKeyOfText count from 1,
// so Size is 3 here and 4 there.
std::string Caption(int k) { return std::string(ColumnCaptions[static_cast<size_t>(k)]); }

std::vector<int32_t> Positions(EntryTable& table) {
    std::vector<int32_t> out;
    for (const auto& e : Rows(table)) out.push_back(e.Position);
    return out;
}

// Tables with few values per field, so that equal keys abound; every field draws from the first
// few values of its pool, how many chosen per table.
class RandomTables {
public:
    // std::mt19937 gives the same sequence for the same seed on each platform, so a failing trial
    // comes back on the next run as long as the order of draws is unchanged.
    explicit RandomTables(uint32_t seed) : rng_(seed) {}

    std::vector<TEntry_Rec> Make(size_t n) {
        // Drawn once per table, before the rows, so a column keeps its number of distinct values
        // throughout. A width of 1 makes the whole column one value, the case where a sort shows
        // nothing but its treatment of ties.
        const size_t names = Width(), types = Width(), dates = Width(), sizes = Width(), ratios = Width(),
                     attributes = Width(), positions = Width(), crcs = Width(), comments = Width();
        std::vector<TEntry_Rec> rows(n);
        for (auto& e : rows) {
            e.Name = Pick(kTexts, names);
            e.Utf8 = rng_() % 4 == 0;  // the same bytes as UTF-8: ill-formed ones key as U+FFFD
            e.Type = Pick(kTypes, types);
            e.DateTime = Pick(kDates, dates);
            e.Size = Pick(kUnsigned, sizes);
            // Shares its width with Size, though each value is picked separately.
            e.Compressed = Pick(kUnsigned, sizes);
            e.Ratio = Pick(kRatios, ratios);
            e.Attributes = Pick(kAttributes, attributes);
            // Not the row's number here: positions repeat and come in any order, so that # is a
            // key with ties like the others.
            e.Position = Pick(kPositions, positions);
            e.CRC = Pick(kUnsigned, crcs);
            e.Comment = Pick(kTexts, comments);
        }
        return rows;
    }

    // Gives 0 to n - 1; n must be above 0, since the remainder by zero is undefined.
    int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

private:
    inline static const std::vector<std::string> kTexts = {
        "README", "readme", "a", "B", "ab", "", "\xC0\xE1", "\xE0\xC1", "b", "a\xFF", "Ab", "\xA8", "\xB8", "z"};
    inline static const std::vector<std::string> kTypes = {"File", "file", "\"txt\" File", "Text Document"};
    inline static const std::vector<double> kDates = {36526.5, 0.0, -0.0, 36526.75, -1.5, 45000.0};
    // 0x80000000 and 0xFFFFFFFF would sort below 0 if they were compared as signed 32-bit numbers.
    inline static const std::vector<uint32_t> kUnsigned = {5, 3, 0x80000000u, 0, 0xFFFFFFFFu, 0x7FFFFFFFu};
    inline static const std::vector<int32_t> kRatios = {0, -40, 50, 100, -200};
    inline static const std::vector<std::string> kAttributes = {"A", "a", "RA", "", "ra", "H"};
    inline static const std::vector<int32_t> kPositions = {2, 1, 3, 10, 4};

    // From 1 to 5.
    size_t Width() { return 1 + rng_() % 5; }

    template <typename T>
    T Pick(const std::vector<T>& pool, size_t width) {
        // The width may exceed the pool, as 5 does for the four types, hence the smaller of the
        // two.
        return pool[rng_() % std::min(width, pool.size())];
    }

    std::mt19937 rng_;
};

TEST(SortEntries, MatchesTheExchangesForEveryKeyDirectionAndSortsInARow) {
    EntryTable table;
    RandomTables tables(20240611);
    for (int k = 0; k < kColumnCount; ++k)
        for (int32_t direction : {kSortAscending, kSortDescending})
            for (int trial = 0; trial < 30; ++trial) {
                // Up to 299 rows in the first trial and up to 59 in the others. Below can return
                // 0, so empty tables come up as well.
                std::vector<TEntry_Rec> expected =
                    tables.Make(static_cast<size_t>(tables.Below(trial == 0 ? 300 : 60)));
                Load(table, expected);
                // The sort itself, the other direction on the same key, then another key.
                const std::pair<int, int32_t> sorts[] = {
                    {k, direction}, {k, 1 - direction}, {tables.Below(kColumnCount), tables.Below(2)}};
                // Neither side is reloaded between the three sorts: where ties land depends on the
                // order the previous sort left. The value 1 - direction, like Below(2), relies on
                // the two directions being 0 and 1.
                for (const auto& [key, dir] : sorts) {
                    ExchangeSort(expected, key, dir);
                    SortEntries(table, Caption(key), dir, NameCodePage{});
                    // Ends the test at the first mismatch, because later sorts would start from
                    // tables that already differ.
                    ASSERT_EQ(FirstDifference(table, expected), -1)
                        << "key " << key << " direction " << dir << " after key " << k << " direction " << direction
                        << ", trial " << trial << ", " << expected.size() << " entries";
                }
            }
}

TEST(SortEntries, SizesFiveThreeFiveAlternateWithTheMarks) {
    EntryTable table;
    std::vector<TEntry_Rec> rows(3);
    const uint32_t sizes[] = {5, 3, 5};
    for (int i = 0; i < 3; ++i) {
        rows[static_cast<size_t>(i)].Size = sizes[i];
        rows[static_cast<size_t>(i)].Position = i + 1;
    }
    Load(table, rows);
    SortMarks marks;
    // Positions after each command. Ascending from 5, 3, 5: row 1 swaps with row 2, then the tied
    // rows 1 and 3 swap, giving 2, 3, 1. Descending from there: the 3 swaps with row 3's 5, then
    // with row 1's 5, giving 3, 1, 2. The second result holds only if the first order is kept.
    const std::vector<int32_t> expected[] = {{2, 3, 1}, {3, 1, 2}};
    for (const auto& positions : expected) {
        // The first command on a column marks it ascending and the second descending; the mark is
        // passed on as the sort's direction.
        marks = NextSortMarks(marks, 4);
        SortEntries(table, "Size", marks.Mark, NameCodePage{});
        EXPECT_EQ(Positions(table), positions);
    }
}

TEST(SortEntries, AllKeysEqualAscendingReversesDescendingKeeps) {
    EntryTable table;
    std::vector<TEntry_Rec> rows(6);
    for (int k = 0; k < kColumnCount; ++k) {
        SCOPED_TRACE(Caption(k));
        // The names tie when case is ignored, yet SameEntry tells them apart. The even count
        // matters: an odd number of alternating names would read the same backwards, and a missed
        // reversal would pass.
        for (size_t i = 0; i < rows.size(); ++i) rows[i].Name = i % 2 ? "README" : "readme";
        Load(table, rows);
        SortEntries(table, Caption(k), kSortDescending, NameCodePage{});
        EXPECT_EQ(FirstDifference(table, rows), -1);
        // With equal keys each comparison swaps: a b c becomes b a c, c a b, then c b a.
        SortEntries(table, Caption(k), kSortAscending, NameCodePage{});
        EXPECT_EQ(FirstDifference(table, {rows.rbegin(), rows.rend()}), -1);
    }
}

TEST(CompareEntries, KeysAndTheirOrder) {
    using Set = std::function<void(TEntry_Rec&)>;
    // Each setter fills one field of a fresh entry, so the result comes from column k. Names
    // ignore case, so "a" is below "B"; comments go by their bytes, so "B" (0x42) is below "a"
    // (0x61).
    struct Case {
        int k;
        Set first, second;
        int expected;
    };
    // The text is captured by value because the parameter is gone once the setter has been
    // returned.
    auto name = [](std::string t) { return Set([t](TEntry_Rec& e) { e.Name = t; }); };
    auto comment = [](std::string t) { return Set([t](TEntry_Rec& e) { e.Comment = t; }); };
    auto utf8Name = [](std::string t) { return Set([t](TEntry_Rec& e) { e.Name = t, e.Utf8 = true; }); };
    const Case cases[] = {
        {0, name("README"), name("readme"), 0},
        {0, name("a"), name("B"), -1},
        {9, comment("B"), comment("a"), -1},
        {9, comment("README"), comment("readme"), -1},
        {0, name("ab"), name("abc"), -1},
        {9, comment(""), comment("a"), -1},
        {0, name("\xC0\xA8"), name("\xE0\xB8"), 0},  // Cyrillic А Ё and а ё
        {0, name("z"), name("\xE0"), -1},            // unsigned bytes
        {0, utf8Name("ПРИВЕТ.txt"), utf8Name("привет.TXT"), 0},
        {0, utf8Name("Été"), utf8Name("été"), 0},
        {0, utf8Name("а"), utf8Name("Б"), -1},  // alphabetical whatever the case
        {0, utf8Name("README"), name("readme"), 0},
        {0, utf8Name("Zebra"), utf8Name("Ärger"), -1},  // code point order
        {1, [](TEntry_Rec& e) { e.Type = "Text File"; }, [](TEntry_Rec& e) { e.Type = "text file"; }, 0},
        {6, [](TEntry_Rec& e) { e.Attributes = "RA"; }, [](TEntry_Rec& e) { e.Attributes = "ra"; }, 0},
        {2, [](TEntry_Rec& e) { e.DateTime = 36526.5; }, [](TEntry_Rec& e) { e.DateTime = 36526.75; }, -1},
        {2, [](TEntry_Rec& e) { e.DateTime = -1.5; }, [](TEntry_Rec& e) { e.DateTime = 0; }, -1},
        {2, [](TEntry_Rec& e) { e.DateTime = -0.0; }, [](TEntry_Rec& e) { e.DateTime = 0.0; }, 0},
        {3, [](TEntry_Rec& e) { e.Size = 5; }, [](TEntry_Rec& e) { e.Size = 0x80000000u; }, -1},
        {3, [](TEntry_Rec& e) { e.Size = 0xFFFFFFFFu; }, [](TEntry_Rec& e) { e.Size = 4294967301u; },
         -1},  // Zip64 sizes
        {4, [](TEntry_Rec& e) { e.Compressed = 3; }, [](TEntry_Rec& e) { e.Compressed = kUnknownCompressed; }, -1},
        {4, [](TEntry_Rec& e) { e.Compressed = 4294967301u; }, [](TEntry_Rec& e) { e.Compressed = kUnknownCompressed; },
         -1},
        {5, [](TEntry_Rec& e) { e.Ratio = -40; }, [](TEntry_Rec& e) { e.Ratio = 0; }, -1},
        {7, [](TEntry_Rec& e) { e.Position = 2; }, [](TEntry_Rec& e) { e.Position = 10; }, -1},
        {8, [](TEntry_Rec& e) { e.CRC = 0x7FFFFFFFu; }, [](TEntry_Rec& e) { e.CRC = 0x80000000u; }, -1},
    };
    for (const auto& c : cases) {
        TEntry_Rec first, second;
        c.first(first);
        c.second(second);
        SCOPED_TRACE(Caption(c.k) + " " + first.Name + "|" + second.Name);
        // The results are exactly -1, 0 or 1. The size 4294967301 guards the full width: cut to 32
        // bits it would be 5, and sort below 0xFFFFFFFF instead of above it.
        EXPECT_EQ(CompareEntries(first, second, c.k, NameCodePage{}), c.expected);
        // Swapping the entries must negate the result, and a tie must stay a tie; a comparison
        // that broke this would make the order depend on which row came first.
        EXPECT_EQ(CompareEntries(second, first, c.k, NameCodePage{}), -c.expected);
    }
}

// Unmarked names keyed as read in the chosen code page: a decoded name by its shown text
// lower-cased, a 866 name by its stored bytes in 1251.
TEST(CompareEntries, NamesKeyedInTheChosenCodePage) {
    // The same bytes can tie or not by code page. In 437, 0x8E and 0x84 are the two cases of one
    // letter, so g against m decides the third case. In 866 the first bytes, 0x9E and 0x84,
    // already differ and the later letters are never reached.
    const struct {
        int32_t codePage;
        std::string first, second;
        int expected;
    } cases[] = {
        {437, "\x8Erger", "\x84rger", 0},            // Ärger, ärger
        {866, "\x8Erger", "\x84rger", 1},            // the bytes lowered in 1251: 0x9E and 0x84
        {437, "\x8Erger", "\x84rmel", -1},           // Ärger, ärmel
        {866, "\x8Erger", "\x84rmel", 1},            // 0x9E and 0x84
        {437, "Zoo", "\x8Erger", -1},                // code point order
        {kAutoCodePage, "\xD0\x9F", "\xD0\xBF", 0},  // П, п as UTF-8
        {866, "\xD0\x9F", "\xD0\xBF", -1},           // 0xF0 0x9F and 0xF0 0xBF
    };
    for (const auto& c : cases) {
        TEntry_Rec first, second;
        // Utf8 is left unset on both entries, so the chosen code page decides how the bytes are
        // read.
        first.Name = c.first;
        second.Name = c.second;
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.first + "|" + c.second);
        EXPECT_EQ(CompareEntries(first, second, 0, NameCodePage{c.codePage}), c.expected);
        EXPECT_EQ(CompareEntries(second, first, 0, NameCodePage{c.codePage}), -c.expected);
    }
}

TEST(SortEntries, NegativeRatioSortsBelowZero) {
    EntryTable table;
    std::vector<TEntry_Rec> rows(3);
    // Read as unsigned, -40 would be 4294967256 and end up last, giving 1, 3, 2 instead of 2, 1,
    // 3.
    const int32_t ratios[] = {0, -40, 50};
    for (int i = 0; i < 3; ++i) {
        rows[static_cast<size_t>(i)].Ratio = ratios[i];
        rows[static_cast<size_t>(i)].Position = i + 1;
    }
    Load(table, rows);
    SortEntries(table, "%", kSortAscending, NameCodePage{});
    EXPECT_EQ(Positions(table), (std::vector<int32_t>{2, 1, 3}));
}

TEST(SortEntries, EmptyTableOrUnknownCaptionChangesNothing) {
    EntryTable table;
    SortEntries(table, "Size", kSortAscending, NameCodePage{});
    EXPECT_EQ(table.Count(), 0);
    std::vector<TEntry_Rec> rows(3);
    // Positions run 3, 2, 1 and the sizes are equal, so an ascending sort by Size would reverse
    // the rows; a caption wrongly accepted below could not go unnoticed.
    for (int i = 0; i < 3; ++i) rows[static_cast<size_t>(i)].Position = 3 - i;
    Load(table, rows);
    // SortEntries wants the caption exactly as the column has it, unlike SortKeyOfText, which
    // takes "size" for Size.
    SortEntries(table, "size", kSortAscending, NameCodePage{});
    EXPECT_EQ(FirstDifference(table, rows), -1);
}

// A sort while the worker appends: the entries there at the snapshot end sorted, the others
// follow in archive order.
TEST(SortEntries, EntriesAppendedDuringASortFollowInArchiveOrder) {
    RandomTables tables(7);
    std::vector<TEntry_Rec> all = tables.Make(3000);
    // Numbered before the worker starts, so a row's Position tells its archive place wherever the
    // sort puts it.
    for (size_t i = 0; i < all.size(); ++i) all[i].Position = static_cast<int32_t>(i + 1);
    EntryTable entries;
    std::thread worker([&] {
        for (const auto& e : all) entries.Append(e);
    });
    while (entries.Count() < 1000) std::this_thread::yield();
    // At least 1000 entries are in the table by now, while the worker may still be appending; how
    // many the sort sees varies from run to run.
    SortEntries(entries, "Size", kSortDescending, NameCodePage{});
    // Joined before the first assertion that can leave the test: destroying a thread that is still
    // joinable ends the program.
    worker.join();

    // The sorted part is at least the prefix not followed by entries in archive order, and at
    // least what was there when the sort began; its last entries may stand at their own places.
    const std::vector<TEntry_Rec> table = Rows(entries);
    ASSERT_EQ(table.size(), all.size());
    // Walks back over rows standing at their own archive place; what remains is the least the
    // sorted part can be.
    size_t n = table.size();
    while (n > 0 && table[n - 1].Position == static_cast<int32_t>(n)) --n;
    bool explained = false;
    // The true snapshot size is not known, so up to 65 sizes are tried: with n at 1500, those from
    // 1500 to 1564. The limit also bounds the work, as each try runs the quadratic sort again.
    const size_t from = std::max<size_t>(n, 1000), to = std::min(table.size(), from + 64);
    for (n = from; n <= to && !explained; ++n) {
        // Rebuilds what a snapshot of n entries would leave: the first n in exchange order by Size
        // (column 3), then the rest untouched.
        std::vector<TEntry_Rec> expected(all.begin(), all.begin() + static_cast<ptrdiff_t>(n));
        ExchangeSort(expected, 3, kSortDescending);
        expected.insert(expected.end(), all.begin() + static_cast<ptrdiff_t>(n), all.end());
        explained = FirstDifference(entries, expected) == -1;
    }
    EXPECT_TRUE(explained) << "no snapshot size explains the table";
}

TEST(SortMarks, CommandsAlternatePerKeyAndStartAscendingOnAnother) {
    struct Step {
        int a;
        SortMarks after;
    };
    // Repeating a column flips between the two directions and never returns to no mark. The last
    // step shows that a column's direction is forgotten once another is chosen: 4 starts ascending
    // again.
    const Step steps[] = {
        {4, {4, kSortAscending}},   {4, {4, kSortDescending}},   {4, {4, kSortAscending}}, {1, {1, kSortAscending}},
        {10, {10, kSortAscending}}, {10, {10, kSortDescending}}, {4, {4, kSortAscending}},
    };
    SortMarks marks;
    for (int a = 1; a <= kColumnCount; ++a) EXPECT_EQ(marks.MarkOf(a), kNoSortMark);
    for (const auto& step : steps) {
        marks = NextSortMarks(marks, step.a);
        EXPECT_EQ(marks, step.after);
        // At most one column bears a mark, so choosing one must clear the mark of the column
        // before it.
        for (int a = 1; a <= kColumnCount; ++a) EXPECT_EQ(marks.MarkOf(a), a == step.a ? step.after.Mark : kNoSortMark);
    }
}

TEST(SortKeyOfText, CaptionsInAnyCaseAndNumbers) {
    // The result counts columns from 1, and 0 means no key. A number may have a leading zero but
    // must lie in 1 to 10. The text has to match whole, with no trimming: "Date" is not taken for
    // "Mod. Date", nor "Size " for "Size".
    const std::pair<const char*, int> cases[] = {
        {"Name", 1},     {"name", 1}, {"MOD. DATE", 3}, {"size", 4}, {"%", 6},     {"#", 8},  {"crc", 9},
        {"Comment", 10}, {"1", 1},    {"10", 10},       {"04", 4},   {"0", 0},     {"11", 0}, {"-1", 0},
        {"Date", 0},     {"", 0},     {" 4", 0},        {"4x", 0},   {"Size ", 0},
    };
    for (const auto& [text, a] : cases) EXPECT_EQ(SortKeyOfText(text), a) << text;
}

}  // namespace
}  // namespace skiffrail
