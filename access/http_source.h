#pragma once

#include <array>
#include <cstdint>

#include "access/archive_source.h"

namespace skiffrail {

// The archive on a web server at FileInfo.Address, read by ranged GET requests with FileInfo's
// credentials. Keeps the last block fetched, so that a name inside a header block just read
// costs no second request; ResetListingState empties it.
class HttpSource : public ArchiveSource {
public:
    static constexpr uint32_t kCacheSize = 2052;

    HttpSource();
    ~HttpSource() override;
    HttpSource(const HttpSource&) = delete;
    HttpSource& operator=(const HttpSource&) = delete;

    void Read(uint64_t offset, uint64_t count, uint8_t* out) override;
    int32_t Size() override;

    void EmptyCache() { CacheCount = 0; }

    uint32_t CacheStart = 0;
    uint32_t CacheCount = 0;
    std::array<uint8_t, kCacheSize> CacheBytes{};

private:
    int reset_hook_;
};

// The program's HTTP source, behind SourceKind "HTTP" unless SetHttpSource names another.
HttpSource& DefaultHttpSource();

// HEAD request for FileInfo.Address: sets FileInfo.ResponseCode and ResponseText.
void ProbeHttp();

}  // namespace skiffrail
