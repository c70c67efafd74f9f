// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/columns.h"

#include "core/flags.h"

namespace skiffrail {

// Finds a column by its exact, case-sensitive caption and tells whether one is shown; index 0 is
// shown whatever the mask says.
int ColumnIndexOfCaption(std::string_view caption) {
    for (int i = 0; i < kColumnCount; ++i)
        if (ColumnCaptions[i] == caption) return i;
    return -1;
}

bool ColumnVisible(int index, int32_t visibleColumns) {
    return index == 0 || HasFlag(Columns[index].VisibleBit, visibleColumns);
}

}  // namespace skiffrail
