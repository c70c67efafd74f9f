// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "access/archive_source.h"
#include "core/listing_state.h"

namespace skiffrail {

// What one block read brought: count bytes of the archive, little-endian fields and texts read
// from them. Positions past the count read as zero. A view lives in the listing's read buffer,
// so a newer read replaces its bytes; debug builds stop at a view used after that.
class BlockView {
public:
    BlockView() = default;

    size_t Count() const { return count_; }
    const uint8_t* Data() const;
    // Whether no newer read has replaced this view's bytes.
    bool Current() const { return !serial_ || *serial_ == made_at_; }
    uint8_t U8(size_t at) const { return at < count_ ? Data()[at] : 0; }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
    uint32_t U32(size_t at) const;
    uint64_t U64(size_t at) const { return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32; }
    // The bytes [at, at + n), zero bytes kept as characters; cut at the count.
    std::string Text(size_t at, size_t n) const;
    // From at up to the first zero byte, at most 256 bytes.
    std::string ZText(size_t at = 0) const;

private:
    friend class BlockReader;
    BlockView(const uint8_t* data, size_t count, const uint64_t* serial)
        : data_(data), count_(count), serial_(serial), made_at_(serial ? *serial : 0) {}

    const uint8_t* data_ = nullptr;
    size_t count_ = 0;
    const uint64_t* serial_ = nullptr;  // the reader's count of reads; unchanged while this view holds
    uint64_t made_at_ = 0;
};

// The listing's block reads: each puts the archive's bytes from an offset into the read buffer
// and returns the view of them. A read never fails to its caller; positions the source did not
// deliver hold zero (ReadFailed tells a failed source). One thread at a time.
class BlockReader {
public:
    // Without a source every read gives zeros and the size is unknown.
    BlockReader(BlockBuffer& buffer, ArchiveSource* source) : buffer_(buffer), source_(source) {}

    // Counts above the buffer's size are cut to it.
    BlockView ReadBlock(uint64_t offset, uint64_t count);
    // The archive's size in bytes, or -1 when not known.
    int64_t GetArchiveSize();
    // The source's wish for a few large reads, and the range about to be read in order
    // (ArchiveSource::PrefersFewReads, ReadAhead).
    bool PrefersFewReads() const { return source_ && source_->PrefersFewReads(); }
    void ReadAhead(uint64_t offset, uint64_t count);
    bool Holds(uint64_t offset, uint64_t count) const { return source_ && source_->Holds(offset, count); }
    // Whether a read of the source has failed (its positions hold zeros, not archive bytes).
    bool ReadFailed() const { return source_ && source_->ReadFailed(); }

private:
    BlockBuffer& buffer_;
    ArchiveSource* source_;
    uint64_t serial_ = 0;
};

}  // namespace skiffrail
