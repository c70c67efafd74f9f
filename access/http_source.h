#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "access/archive_source.h"

namespace skiffrail {

struct HttpResponse;

// The archive on a web server at FileInfo.Address, read by ranged GET requests with FileInfo's
// credentials. Keeps the last block fetched, so that a name inside a header block just read
// costs no second request; a new source (one per listing) starts empty. A server that ignores
// Range is asked once: a small archive is kept whole and read from memory, a large one fails
// the listing.
class HttpSource : public ArchiveSource {
public:
    static constexpr uint32_t kCacheSize = 2052;

    void Read(uint64_t offset, uint64_t count, uint8_t* out) override;
    int32_t Size() override;
    std::string FailureText() const override;

private:
    void Fail(const HttpResponse& r);

    uint32_t cache_start_ = 0;
    uint32_t cache_count_ = 0;
    std::array<uint8_t, kCacheSize> cache_bytes_{};
    std::optional<std::string> whole_;
    std::string failure_text_;
};

// HEAD request for FileInfo.Address: sets FileInfo.ResponseCode and ResponseText.
void ProbeHttp();

}  // namespace skiffrail
