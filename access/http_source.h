#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "access/archive_source.h"
#include "access/memory_source.h"
#include "access/read_window.h"
#include "core/listing_state.h"

namespace skiffrail {

struct HttpResponse;
class HttpConnection;

// The archive a source reads: its address (without credentials) and the credentials to send.
struct HttpTarget {
    std::string address;
    std::string login;
    std::string password;
};

// What a HEAD request for the archive answered: the status code and the status line without its
// first word, or code 0 and the failure's text ("Socket error") when no answer came.
struct HttpProbe {
    int code = 0;
    std::string text;
};

// The archive on a web server, read by ranged GET requests. Keeps the last block fetched, so
// that a name inside a header block just read costs no second request; a new source (one per
// listing) starts empty. A server that ignores Range is asked once: a small archive is kept
// whole and read from memory, a large one fails the listing. A failed request ends the listing
// (TThreadInfo::EndListing); the listing's stop or close request ends a request at once.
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

    HttpSource(HttpTarget target, bool fast, TThreadInfo& listing);
    ~HttpSource() override;

    void Read(uint64_t offset, uint64_t count, uint8_t* out) override;
    int64_t Size() override;
    bool ReadFailed() const override { return failed_; }
    bool PrefersFewReads() const override { return connection_ != nullptr; }
    void ReadAhead(uint64_t offset, uint64_t count) override;
    bool Holds(uint64_t offset, uint64_t count) const override {
        return whole_ || window_.Holds(offset, count) || head_.Holds(offset, count) || cache_.Holds(offset, count);
    }

    // A HEAD request for the archive, on the source's connection when it keeps one. Ends nothing:
    // the caller judges the answer.
    HttpProbe Probe();
    // The credentials for the requests from now on (after a login question).
    void SetCredentials(std::string login, std::string password);

private:
    HttpResponse Perform(bool head, uint64_t offset = 0, uint64_t count = 0);
    void Fail(const HttpResponse& r);
    void ReadThroughWindow(uint64_t offset, uint64_t count, uint8_t* out);
    // A ranged GET for count bytes from first. Nothing when the read failed (reported) or when
    // the server sent the whole archive instead (then kept in whole_).
    std::optional<HttpResponse> RequestRange(uint64_t first, uint64_t count);

    HttpTarget target_;
    TThreadInfo& listing_;
    bool failed_ = false;
    ReadWindow cache_;  // at most kCacheSize bytes of the last block
    std::string whole_bytes_;
    std::optional<MemorySource> whole_;  // over whole_bytes_, once a server sent the whole archive

    std::unique_ptr<HttpConnection> connection_;  // a fast source's only
    ReadWindow window_;
    ReadWindow head_;  // the archive's first bytes, where its first header lies, kept after windows move on
    uint64_t window_span_ = kNearSkip;          // the size of the next window
    uint64_t ahead_start_ = 0, ahead_end_ = 0;  // the range announced by ReadAhead
    int64_t size_ = -1;                         // known from an answer, else -1
};

}  // namespace skiffrail
