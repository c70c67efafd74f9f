#include "access/block_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/listing_state.h"

namespace skiffrail {

namespace {

std::atomic<ArchiveSource*> g_source{nullptr};

uint32_t ByteAt(size_t offset) { return offset < kReadBufferSize ? ReadBuffer[offset] : 0; }

}  // namespace

void UseSource(ArchiveSource* source) { g_source = source; }

void ReadBlock(uint64_t offset, uint64_t count) {
    if (count == 0) return;
    count = std::min<uint64_t>(count, kReadBufferSize);
    if (ArchiveSource* source = g_source.load())
        source->Read(offset, count, ReadBuffer.data());
    else
        std::memset(ReadBuffer.data(), 0, count);
}

int32_t GetArchiveSize() {
    ArchiveSource* source = g_source.load();
    return source ? source->Size() : -1;
}

bool SourcePrefersFewReads() {
    ArchiveSource* source = g_source.load();
    return source && source->PrefersFewReads();
}

void ReadAhead(uint64_t offset, uint64_t count) {
    if (ArchiveSource* source = g_source.load()) source->ReadAhead(offset, count);
}

bool ReadFailed() {
    ArchiveSource* source = g_source.load();
    return source && !source->FailureText().empty();
}

uint32_t BufferUInt32(size_t offset) {
    return ByteAt(offset) | ByteAt(offset + 1) << 8 | ByteAt(offset + 2) << 16 | ByteAt(offset + 3) << 24;
}

uint16_t BufferUInt16(size_t offset) { return static_cast<uint16_t>(ByteAt(offset) | ByteAt(offset + 1) << 8); }

uint64_t BufferUInt64(size_t offset) {
    return BufferUInt32(offset) | static_cast<uint64_t>(BufferUInt32(offset + 4)) << 32;
}

std::string BufferZText() {
    const auto* begin = reinterpret_cast<const char*>(ReadBuffer.data());
    const size_t n = ::strnlen(begin, 256);
    return std::string(begin, n);
}

std::string BufferText(size_t count) {
    count = std::min(count, kReadBufferSize);
    return std::string(reinterpret_cast<const char*>(ReadBuffer.data()), count);
}

}  // namespace skiffrail
