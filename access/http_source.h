#pragma once

#include <array>
#include <cstdint>

#include "access/archive_source.h"

namespace skiffrail {

// The archive on a web server at FileInfo.Address, read by ranged GET requests with FileInfo's
// credentials. Keeps the last block fetched, so that a name inside a header block just read
// costs no second request; a new source (one per listing) starts empty.
class HttpSource : public ArchiveSource {
public:
    static constexpr uint32_t kCacheSize = 2052;

    void Read(uint64_t offset, uint64_t count, uint8_t* out) override;
    int32_t Size() override;

private:
    uint32_t cache_start_ = 0;
    uint32_t cache_count_ = 0;
    std::array<uint8_t, kCacheSize> cache_bytes_{};
};

// HEAD request for FileInfo.Address: sets FileInfo.ResponseCode and ResponseText.
void ProbeHttp();

}  // namespace skiffrail
