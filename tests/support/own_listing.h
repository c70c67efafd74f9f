// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/listing_state.h"

namespace skiffrail::test {

// A listing's records of a test's own, as a program's root makes them.
struct OwnListing {
    TFileInfo file;
    TThreadInfo thread;
    EntryTable rows;
    BlockBuffer buffer{};

    ListingRecords Records() { return {file, thread, rows, buffer}; }
};

}  // namespace skiffrail::test
