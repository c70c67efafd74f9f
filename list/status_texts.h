// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/entry_table.h"

namespace skiffrail {

// The totals text of status panel 1: "Total: 3 files, 1 234 bytes".
std::string TotalsText(int32_t totalEntries, int64_t totalBytes);

// The selection summary of status panel 0: "No files selected", "Selected 1 file, 2 048 bytes",
// "Selected 2 files, 4 096 bytes".
std::string SelectionSummaryText(int64_t selected, uint64_t bytes);

// Sum of Size over the entries of table's rows first..last (inclusive) of each range; ranges
// must not overlap. Takes the table's lock once.
uint64_t SelectedSize(EntryTable& table, const std::vector<std::pair<int, int>>& rowRanges);

}  // namespace skiffrail
