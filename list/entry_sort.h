// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "core/entry.h"
#include "core/entry_table.h"
#include "core/name_code_pages.h"

namespace skiffrail {

inline constexpr int32_t kNoSortMark = -1;
inline constexpr int32_t kSortAscending = 0;
inline constexpr int32_t kSortDescending = 1;

// The sort marks of the ten columns and their Sort by items: at most one key number carries a
// mark. A window shows MarkOf(a) as the image index of column a and of both its Sort by items.
struct SortMarks {
    int Key = 0;  // key number 1 to 10 of the marked column; 0 when none is marked
    int32_t Mark = kNoSortMark;

    int32_t MarkOf(int a) const { return a == Key ? Mark : kNoSortMark; }
    bool operator==(const SortMarks&) const = default;
};

// The sort command on key number a: the marks it leaves, whose Mark is the direction to sort.
// Ascending unless key a's mark is ascending now, so commands on one key alternate and a command
// on another key starts again at ascending.
SortMarks NextSortMarks(const SortMarks& marks, int a);

// The key number (1 to 10) that text names: a column caption in any letter case, or the number
// itself; 0 when it names none.
int SortKeyOfText(std::string_view text);

// Three-way comparison of two entries' keys under key index k (0 to 9, the column order):
// negative when first's key is less, 0 when equal, positive when greater. Name (LowerCaseName
// with codePage: a name read as UTF-8 or in a chosen code page by Unicode's case mapping), Type
// and Attributes are lower-cased by the Windows-1251 case mapping and, like Comment, compared as
// unsigned bytes (a proper prefix is less); sizes and CRC are unsigned, the ratio signed.
int CompareEntries(const TEntry_Rec& first, const TEntry_Rec& second, int k, NameCodePage codePage);

// Where one sort's time went, in seconds; only the snapshot and the reordering hold the entry
// table's lock.
struct SortTimes {
    double Snapshot = 0;  // keys read from the table (lock held)
    double Order = 0;     // new order computed (lock free)
    double Apply = 0;     // entries moved into it (lock held)
    double LockHeld() const { return Snapshot + Apply; }
};

// Reorders the entries of table by the column with that caption, direction kSortAscending or
// kSortDescending, names keyed as read in codePage (CompareEntries), into the order of pairwise
// exchanges: for every i < j in turn, entries i and j are exchanged when j's key is not greater
// (ascending) or when it is greater (descending).
// That order is computed in O(n log n) on a snapshot of the keys; entries appended while it is
// computed stay after the sorted ones in archive order. An unknown caption or fewer than two
// entries leave the table as it is.
void SortEntries(EntryTable& table, std::string_view caption, int32_t direction, NameCodePage codePage,
                 SortTimes* times = nullptr);

}  // namespace skiffrail
