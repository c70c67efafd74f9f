#pragma once

#include <cstdint>
#include <cstring>

#include "access/archive_source.h"

namespace skiffrail::test {

// An archive held in memory; its size may be withheld, as some web servers do.
class MemorySource : public ArchiveSource {
public:
    MemorySource(const uint8_t* data, size_t size, bool tellSize) : data_(data), size_(size), tell_size_(tellSize) {}

    void Read(uint64_t offset, uint64_t count, uint8_t* out) override {
        const uint64_t n = offset < size_ ? std::min<uint64_t>(count, size_ - offset) : 0;
        if (n) std::memcpy(out, data_ + offset, n);
        std::memset(out + n, 0, count - n);
    }
    int32_t Size() override { return tell_size_ ? static_cast<int32_t>(size_) : -1; }

private:
    const uint8_t* data_;
    size_t size_;
    bool tell_size_;
};

}  // namespace skiffrail::test
