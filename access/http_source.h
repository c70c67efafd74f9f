#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "access/archive_source.h"

namespace skiffrail {

struct HttpResponse;
class HttpConnection;

// The archive on a web server at FileInfo.Address, read by ranged GET requests with FileInfo's
// credentials. Keeps the last block fetched, so that a name inside a header block just read
// costs no second request; a new source (one per listing) starts empty. A server that ignores
// Range is asked once: a small archive is kept whole and read from memory, a large one fails
// the listing.
//
// A fast source keeps one HTTP/1.1 connection for the listing and reads through large windows
// instead: kNearSkip to kWindow bytes from a read, or up to kLargestRequest of a range announced
// by ReadAhead; it learns the archive's size from the answers' Content-Range.
class HttpSource : public ArchiveSource {
public:
    static constexpr uint32_t kCacheSize = 2052;
    static constexpr uint64_t kWindow = 256 * 1024;
    static constexpr uint64_t kNearSkip = 16 * 1024;
    static constexpr uint64_t kLargestRequest = 16 << 20;

    HttpSource();
    explicit HttpSource(bool fast);
    ~HttpSource() override;

    void Read(uint64_t offset, uint64_t count, uint8_t* out) override;
    int32_t Size() override;
    std::string FailureText() const override;
    bool PrefersFewReads() const override { return connection_ != nullptr; }
    void ReadAhead(uint64_t offset, uint64_t count) override;
    // ProbeHttp, on the source's connection when it keeps one.
    void Probe();

private:
    void Fail(const HttpResponse& r);
    void ReadThroughWindow(uint64_t offset, uint64_t count, uint8_t* out);
    // A ranged GET for count bytes from first. Nothing when the read failed (reported) or when
    // the server sent the whole archive instead (then kept in whole_).
    std::optional<HttpResponse> RequestRange(uint64_t first, uint64_t count);

    uint32_t cache_start_ = 0;
    uint32_t cache_count_ = 0;
    std::array<uint8_t, kCacheSize> cache_bytes_{};
    std::optional<std::string> whole_;
    std::string failure_text_;

    std::unique_ptr<HttpConnection> connection_;  // a fast source's only
    std::string window_;
    uint64_t window_start_ = 0;
    uint64_t window_span_ = kNearSkip;  // the size of the next window
    uint64_t ahead_start_ = 0, ahead_end_ = 0;  // the range announced by ReadAhead
    int32_t size_ = -1;                         // known from an answer, else -1
};

// HEAD request for FileInfo.Address: sets FileInfo.ResponseCode and ResponseText.
void ProbeHttp(HttpConnection* connection = nullptr);

}  // namespace skiffrail
