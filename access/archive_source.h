// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace skiffrail {

// The farthest byte a source reads: offsets are 64-bit signed on every source (no file is
// larger); reads past it give zeros.
inline constexpr int64_t kArchiveReach = INT64_MAX;

// A place the block reader takes archive bytes from. One source serves one listing; a source
// whose reads can fail is made with the listing's TThreadInfo and ends the listing itself.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    // Fills out[0, count) with the archive's bytes from offset; zero where none were delivered.
    virtual void Read(uint64_t offset, uint64_t count, uint8_t* out) = 0;
    // The archive's size in bytes, or -1 when not known.
    virtual int64_t Size() = 0;
    // Whether a read or size query has failed: the listing was told why (ended through its
    // TThreadInfo), and the positions of a failed read hold zeros, not archive bytes. A source
    // whose reads cannot fail never has.
    virtual bool ReadFailed() const { return false; }
    // Whether each request costs a round trip, so that a reader had better read a few large
    // blocks (a ZIP's central directory) than many small ones (every member's header).
    virtual bool PrefersFewReads() const { return false; }
    // Tells the source that [offset, offset + count) will be read next, in order, so that it may
    // fetch it in a few large requests; a count of 0 withdraws the announcement.
    virtual void ReadAhead(uint64_t /*offset*/, uint64_t /*count*/) {}
    // Whether [offset, offset + count) is at hand, so that reading it costs no request.
    virtual bool Holds(uint64_t /*offset*/, uint64_t /*count*/) const { return false; }
};

}  // namespace skiffrail
