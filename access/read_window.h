// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace skiffrail {

// Archive bytes kept from one large read, from start on, so that later reads inside them cost
// no request or system call. Empty, it holds nothing.
struct ReadWindow {
    uint64_t start = 0;
    std::string bytes;

    bool Holds(uint64_t offset, uint64_t count) const {
        return !bytes.empty() && offset >= start && offset - start <= bytes.size() &&
               count <= bytes.size() - (offset - start);
    }
    // Copies [offset, offset + count) to out when the window holds it all; false otherwise.
    bool Serve(uint64_t offset, uint64_t count, uint8_t* out) const {
        if (!Holds(offset, count)) return false;
        std::memcpy(out, bytes.data() + (offset - start), count);
        return true;
    }
    // Copies what the window holds of [offset, offset + count) to out, from offset on, and zeros
    // after it; offset must not lie before start.
    void Deliver(uint64_t offset, uint64_t count, uint8_t* out) const {
        const uint64_t skip = offset - start;
        const uint64_t n = skip < bytes.size() ? std::min<uint64_t>(count, bytes.size() - skip) : 0;
        if (n) std::memcpy(out, bytes.data() + skip, n);
        std::memset(out + n, 0, count - n);
    }
};

}  // namespace skiffrail
