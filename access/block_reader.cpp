// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/block_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/little_endian.h"

namespace skiffrail {

// Serves archive bytes through one shared buffer: ReadBlock fills it from the source, or with
// zeros when there is none, and hands out a view whose accessors decode fields and texts from it.
// ReadBlock moves the serial on, and a view remembers the serial it was made at, so the assert
// here catches one that has outlived its bytes.
const uint8_t* BlockView::Data() const {
    // A view read after a newer read would see that read's bytes.
    assert(Current());
    return data_;
}

uint32_t BlockView::U32(size_t at) const {
    // The subtraction cannot wrap as at + 4 could. With 10 bytes, at 6 loads directly; at 8 goes
    // byte by byte and its upper two bytes are zero.
    if (at < count_ && count_ - at >= 4) return LittleEndian32(Data() + at);
    const uint8_t bytes[4] = {U8(at), U8(at + 1), U8(at + 2), U8(at + 3)};
    return LittleEndian32(bytes);
}

std::string BlockView::Text(size_t at, size_t n) const {
    if (at >= count_) return {};
    return std::string(reinterpret_cast<const char*>(Data()) + at, std::min(n, count_ - at));
}

std::string BlockView::ZText(size_t at) const {
    if (at >= count_) return {};
    const auto* begin = reinterpret_cast<const char*>(Data()) + at;
    const size_t n = ::strnlen(begin, std::min<size_t>(256, count_ - at));
    return std::string(begin, n);
}

BlockView BlockReader::ReadBlock(uint64_t offset, uint64_t count) {
    count = std::min<uint64_t>(count, kReadBufferSize);
    // Even an empty read makes older views stale.
    ++serial_;
    if (count == 0) return BlockView(buffer_.data(), 0, &serial_);
    if (source_)
        source_->Read(offset, count, buffer_.data());
    else
        std::memset(buffer_.data(), 0, count);
    return BlockView(buffer_.data(), static_cast<size_t>(count), &serial_);
}

int64_t BlockReader::GetArchiveSize() { return source_ ? source_->Size() : -1; }

void BlockReader::ReadAhead(uint64_t offset, uint64_t count) {
    if (source_) source_->ReadAhead(offset, count);
}

}  // namespace skiffrail
