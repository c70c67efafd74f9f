#pragma once

#include <cstdint>
#include <string>

#include "access/archive_source.h"

namespace skiffrail {

// Puts count bytes of the archive from offset into ReadBuffer[0, count); zero where the source
// delivered nothing. Counts above the buffer's size are cut to it. Never reports a failure.
void ReadBlock(uint64_t offset, uint64_t count);

// The archive's size in bytes, or -1 when not known.
int32_t GetArchiveSize();

// Names the format from ReadBuffer[0, 4): "ARJ", "ZIP", "MSCAB" or empty; kept in FileInfo.Format.
std::string DetectFormat();

// Little-endian fields and texts of ReadBuffer; positions past the buffer read as zero.
uint32_t BufferUInt32(size_t offset);
uint16_t BufferUInt16(size_t offset);
std::string BufferZText();            // up to the first zero byte, at most 256 bytes
std::string BufferText(size_t count);  // zero bytes kept as characters

// Puts another source behind SourceKind "HTTP" (tests, fuzzing); null restores the web server.
void SetHttpSource(ArchiveSource* source);

}  // namespace skiffrail
