// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/memory_source.h"

#include <algorithm>
#include <cstring>

namespace skiffrail {

// Copies from the borrowed buffer and zero-fills past its end: size 10, offset 8, count 4 gives
// two bytes, then two zeros.
void MemorySource::Read(uint64_t offset, uint64_t count, uint8_t* out) {
    const uint64_t n = offset < size_ ? std::min<uint64_t>(count, size_ - offset) : 0;
    if (n) std::memcpy(out, data_ + offset, n);
    std::memset(out + n, 0, count - n);
}

int64_t MemorySource::Size() {
    // Read still stops at size_ when it is withheld here.
    if (!tell_size_) return -1;
    return static_cast<int64_t>(size_);
}

}  // namespace skiffrail
