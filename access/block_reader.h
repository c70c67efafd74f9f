#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "access/archive_source.h"

namespace skiffrail {

// Names the source of the listing's block reads; null for none (every read gives zeros). Set
// while no walk runs; the source must outlive the walk.
void UseSource(ArchiveSource* source);

// Puts count bytes of the archive from offset into ReadBuffer[0, count); zero where the source
// delivered nothing. Counts above the buffer's size are cut to it. Never reports a failure.
void ReadBlock(uint64_t offset, uint64_t count);

// The archive's size in bytes, or -1 when not known.
int32_t GetArchiveSize();

// The source's wish for a few large reads, and the range about to be read in order
// (ArchiveSource::PrefersFewReads, ReadAhead).
bool SourcePrefersFewReads();
void ReadAhead(uint64_t offset, uint64_t count);

// Whether a read of this listing's source has failed (its positions hold zeros, not archive
// bytes). A reader lists no member whose reads failed.
bool ReadFailed();

// Little-endian fields and texts of ReadBuffer; positions past the buffer read as zero.
uint32_t BufferUInt32(size_t offset);
uint16_t BufferUInt16(size_t offset);
uint64_t BufferUInt64(size_t offset);
std::string BufferZText();             // up to the first zero byte, at most 256 bytes
std::string BufferText(size_t count);  // zero bytes kept as characters

}  // namespace skiffrail
