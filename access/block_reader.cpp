#include "access/block_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "access/http_source.h"
#include "access/local_source.h"
#include "core/listing_state.h"

namespace skiffrail {

namespace {

std::atomic<ArchiveSource*> g_http_source{nullptr};

// The source that FileInfo names, or null for none. Case matters in the kind.
template <typename Fn>
void WithSource(Fn&& fn) {
    if (FileInfo.SourceKind == "FILE") {
        LocalSource local(FileInfo.Address);
        fn(&local);
    } else if (FileInfo.SourceKind == "HTTP") {
        ArchiveSource* http = g_http_source.load();
        fn(http ? http : &DefaultHttpSource());
    } else {
        fn(nullptr);
    }
}

}  // namespace

void SetHttpSource(ArchiveSource* source) { g_http_source = source; }

void ReadBlock(uint64_t offset, uint64_t count) {
    if (count == 0) return;
    count = std::min<uint64_t>(count, kReadBufferSize);
    WithSource([&](ArchiveSource* source) {
        if (source)
            source->Read(offset, count, ReadBuffer.data());
        else
            std::memset(ReadBuffer.data(), 0, count);
    });
}

int32_t GetArchiveSize() {
    int32_t size = -1;
    WithSource([&](ArchiveSource* source) {
        if (source) size = source->Size();
    });
    return size;
}

std::string DetectFormat() {
    const uint8_t* b = ReadBuffer.data();
    std::string tag;
    if (b[0] == 0x60 && b[1] == 0xEA)
        tag = "ARJ";
    else if (b[0] == 'P' && b[1] == 'K')
        tag = "ZIP";
    else if (std::memcmp(b, "MSCF", 4) == 0)
        tag = "MSCAB";
    FileInfo.Format = tag;
    return tag;
}

namespace {

uint32_t ByteAt(size_t offset) { return offset < kReadBufferSize ? ReadBuffer[offset] : 0; }

}  // namespace

uint32_t BufferUInt32(size_t offset) {
    return ByteAt(offset) | ByteAt(offset + 1) << 8 | ByteAt(offset + 2) << 16 | ByteAt(offset + 3) << 24;
}

uint16_t BufferUInt16(size_t offset) { return static_cast<uint16_t>(ByteAt(offset) | ByteAt(offset + 1) << 8); }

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
