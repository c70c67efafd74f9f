// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/entry.h"

namespace skiffrail {

// The rows of a listing: a deque, so that growing never copies the rows already there nor holds
// two tables at once (a vector's doubling would, at millions of members).
using EntryRows = std::deque<TEntry_Rec>;

// The listed members, appended by the worker and read or reordered by the window's thread.
// One lock guards the rows; the count is also published as an atomic so that timers can
// poll it without the lock.
class EntryTable {
public:
    // Appends one complete entry (its name moves into the table's arena) and raises the count in
    // one step; returns the new count.
    int32_t Append(TEntry_Rec entry);
    void Clear();

    int32_t Count() const { return count_.load(); }

    // Runs fn with the lock held; fn gets the rows (reordering them is allowed, resizing is not).
    // Names read from them hold until the table is cleared.
    template <typename Fn>
    auto WithLock(Fn&& fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        return fn(rows_);
    }

private:
    std::mutex mutex_;
    EntryRows rows_;
    NameArena names_;
    std::atomic<int32_t> count_{0};
};

}  // namespace skiffrail
