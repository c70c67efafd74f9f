// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/entry_table.h"

#include <utility>

namespace skiffrail {

// The name settles while the lock is held, as the arena is shared; the move then carries a pointer
// into it.
int32_t EntryTable::Append(TEntry_Rec entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entry.Name.Settle(names_);
    rows_.push_back(std::move(entry));
    const auto n = static_cast<int32_t>(rows_.size());
    count_.store(n);
    return n;
}

void EntryTable::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Rows go first, since their names point into the arena's blocks.
    rows_.clear();
    rows_.shrink_to_fit();
    names_.Clear();
    count_.store(0);
}

}  // namespace skiffrail
