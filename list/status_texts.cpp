// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/status_texts.h"

#include "readers/field_texts.h"

namespace skiffrail {

// Builds the status panels' totals and selection texts and sums the selected rows' sizes. The byte
// counts go through GroupDigits. Only SelectedSize touches the entry table, and it does its whole
// sum under one lock.
std::string TotalsText(int32_t totalEntries, int64_t totalBytes) {
    std::string text = "Total: ";
    if (totalEntries > 0) {
        text += std::to_string(totalEntries) + " file";
        if (totalEntries > 1) text += "s";
        text += ", ";
    }
    if (totalBytes > 0) text += GroupDigits(totalBytes) + " bytes";
    return text;
}

std::string SelectionSummaryText(int64_t selected, uint64_t bytes) {
    std::string text;
    if (selected == 0)
        text = "No files selected";
    else if (selected == 1)
        text = "Selected 1 file";
    else
        text = "Selected " + std::to_string(selected) + " files";
    // A selection of empty files still gets its byte part; only an empty selection goes without.
    if (selected > 0) text += ", " + GroupDigits(static_cast<int64_t>(bytes)) + " bytes";
    return text;
}

uint64_t SelectedSize(EntryTable& table, const std::vector<std::pair<int, int>>& rowRanges) {
    return table.WithLock([&](EntryRows& rows) {
        uint64_t sum = 0;
        // Rows past the table's end are left out: the range 2..9 over 5 rows adds rows 2, 3 and 4.
        for (const auto& [first, last] : rowRanges)
            for (int i = first; i <= last && static_cast<size_t>(i) < rows.size(); ++i)
                sum += rows[static_cast<size_t>(i)].Size;
        return sum;
    });
}

}  // namespace skiffrail
