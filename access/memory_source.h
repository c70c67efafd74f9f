// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "access/archive_source.h"

namespace skiffrail {

// An archive held in memory (tests, fuzz targets); its size may be withheld, as some web servers
// do. The bytes must outlive the source.
class MemorySource : public ArchiveSource {
public:
    MemorySource(const uint8_t* data, size_t size, bool tellSize) : data_(data), size_(size), tell_size_(tellSize) {}

    void Read(uint64_t offset, uint64_t count, uint8_t* out) override;
    int64_t Size() override;

private:
    const uint8_t* data_;
    size_t size_;
    bool tell_size_;
};

}  // namespace skiffrail
