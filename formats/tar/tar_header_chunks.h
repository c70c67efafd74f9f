// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "formats/tar/tar_header.h"
#include "readers/walk.h"

namespace skiffrail::tar {

// Reads a member's headers through one kept chunk of the archive, so that headers the last read
// brought cost no other.
class HeaderChunks {
public:
    explicit HeaderChunks(Walk& walk) : walk_(walk) {}

    // The 512 bytes at offset (zeros past what the source delivered).
    const uint8_t* BlockAt(uint64_t offset) {
        if (bytes_.empty() || offset < start_ || offset - start_ + kBlock > bytes_.size()) {
            const BlockView b = walk_.ReadBlock(offset, kHeaderRead);
            bytes_.assign(reinterpret_cast<const char*>(b.Data()), b.Count());
            bytes_.resize(std::max<size_t>(bytes_.size(), kBlock), '\0');
            start_ = offset;
        }
        return reinterpret_cast<const uint8_t*>(bytes_.data() + (offset - start_));
    }

    // count bytes from offset, from the chunk when it holds them.
    std::string Bytes(uint64_t offset, uint64_t count) {
        if (!bytes_.empty() && offset >= start_ && offset - start_ + count <= bytes_.size())
            return bytes_.substr(static_cast<size_t>(offset - start_), static_cast<size_t>(count));
        std::string out;
        while (out.size() < count && !walk_.ReadFailed()) {
            const BlockView b = walk_.ReadBlock(offset + out.size(), count - out.size());
            if (b.Count() == 0) break;
            out.append(reinterpret_cast<const char*>(b.Data()), b.Count());
        }
        out.resize(static_cast<size_t>(count), '\0');
        return out;
    }

private:
    Walk& walk_;
    uint64_t start_ = 0;
    std::string bytes_;
};

}  // namespace skiffrail::tar
