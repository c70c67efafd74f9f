// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "readers/walk.h"

namespace skiffrail {

// Reads [offset, offset + count) in blocks of the read buffer, handing each to take(data, n),
// which returns whether to go on; false when a read failed, the listing was stopped or take
// said so. A source that prefers few reads is told the range first.
template <typename Take>
bool ReadPieces(Walk& walk, uint64_t offset, uint64_t count, Take take) {
    const bool announce = walk.SourcePrefersFewReads() && !walk.SourceHolds(offset, count);
    if (announce) walk.ReadAhead(offset, count);
    bool ok = true;
    for (uint64_t done = 0; ok && done < count;) {
        const uint64_t n = std::min<uint64_t>(count - done, kReadBufferSize);
        const BlockView b = walk.ReadBlock(offset + done, n);
        ok = !walk.ReadFailed() && !walk.Stopped() && take(b.Data(), static_cast<size_t>(b.Count()));
        done += n;
    }
    if (announce) walk.ReadAhead(0, 0);
    return ok;
}

}  // namespace skiffrail
