// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "access/archive_source.h"
#include "access/memory_source.h"
#include "access/read_window.h"
#include "access/web_source.h"
#include "core/listing_state.h"

namespace skiffrail {

struct HttpResponse;
class HttpConnection;

// The archive on a web server, read by ranged GET requests. Keeps the last block fetched, so
// that a name inside a header block just read costs no second request; a new source (one per
// listing) starts empty. A server that ignores Range is asked once: a small archive is kept
// whole and read from memory, a large one fails the listing. A failed request ends the listing
// (TThreadInfo::EndListing) as Failed, with the failure's own text; the listing's stop or close
// request ends a request at once. So does an answer that does not add up: a size other than the
// one known (HEAD's, or the first ranged answer's), or a 206 with fewer bytes than the archive
// holds in the range asked for (or than asked for, the size unknown).
//
// A fast source keeps one connection for the listing (HTTP/1.1, or HTTP/2 over TLS) and reads
// through large windows instead: kNearSkip to kWindow bytes from a read, or of a range announced
// by ReadAhead, kWindow at first and twice as much with each further request up to
// kLargestRequest; it learns the archive's size from the answers' Content-Range. It also
// follows redirects (up to kMaxRedirects; credentials go only to the server they were given for,
// and never from https to http), then reads from where they led; learns the size from a ranged
// GET when HEAD is refused or gives none; goes through the proxy that the environment names; and
// sends the first answer's validator (ETag, else Last-Modified) as If-Range, so that an archive
// changed on the server ends the listing instead of mixing two versions.
//
// A source for an extraction is given the version its listing read (HttpTarget::listed), and
// takes it as its first answer in either mode: a fast source sends the listed validator as
// If-Range from its first request on, and an answer of another validator or size, or a whole
// archive where the listing was served ranges, ends the extraction as an archive changed since
// it was listed.
class HttpSource : public WebSource {
public:
    static constexpr uint32_t kCacheSize = 2052;
    static constexpr uint64_t kWindow = 256 * 1024;
    static constexpr uint64_t kNearSkip = 16 * 1024;
    static constexpr uint64_t kLargestRequest = 16 << 20;
    static constexpr int kMaxRedirects = 10;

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
    // the caller judges the answer. A fast source starts from the address given, follows its
    // redirects, and asks for the first window by a ranged GET when HEAD is refused (403, 405,
    // 501), breaks, or gives no size; that window then serves the first reads.
    HttpProbe Probe() override;
    // Where the requests go: the address given, or where its redirects led (fast source).
    const std::string& Address() const override { return address_; }
    // The credentials for the requests from now on (after a login question), for the server of
    // Address(), which asked for them.
    void SetCredentials(std::string login, std::string password) override;
    ArchiveVersion Version() const override;

private:
    // One request, with the credentials when it goes to their server; on a fast source, with the
    // redirects followed from Address() (or from the address given) and Address() moved to where
    // they led.
    HttpResponse Perform(bool head, uint64_t offset = 0, uint64_t count = 0, bool from_given = false);
    HttpResponse Send(const std::string& url, bool head, uint64_t offset, uint64_t count);
    void Fail(const HttpResponse& r);
    // Fast source: the probe, or the size query without one; forgets what an earlier probe learnt.
    HttpResponse Learn(bool from_given);
    // Back to what the listing read (an extraction's source), or to knowing nothing.
    void ForgetAnswers();
    // Keeps what an answer tells of the archive: the first validators, and whether ranges are served.
    void KeepAnswer(const HttpResponse& r);
    // Whether answers are compared with the first one (or the listed one): a fast source's and an
    // extraction's are; a default listing's requests stay as they always were.
    bool Compares() const { return connection_ || target_.listed; }
    // The failure of an answer from another archive than the first answer (or the listing) read.
    HttpResponse ChangedFailure() const;
    // Whether an answer comes from another archive than the first answer (or the listing) did.
    // Keeps the size the 206 answers give.
    bool ArchiveChanged(const HttpResponse& r);
    // A HEAD's answer, or a failure when it describes another archive or another size.
    HttpResponse JudgedHead(HttpResponse r);
    void ReadThroughWindow(uint64_t offset, uint64_t count, uint8_t* out);
    // The answer to a ranged GET for count bytes from first, or a failure when the archive changed,
    // when its size differs from the one known, or when fewer bytes came than the archive holds
    // there. Keeps the size the answer gives.
    HttpResponse Judged(HttpResponse r, uint64_t first, uint64_t count);
    // Keeps size as the archive's; false when another size is known already.
    bool TakeSize(int64_t size);
    // Keeps the size a successful HEAD gives; false when another size is known already.
    bool TakeHeadSize(const HttpResponse& r);
    // A ranged GET for count bytes from first. Nothing when the read failed (reported) or when
    // the server sent the whole archive instead (then kept in whole_).
    std::optional<HttpResponse> RequestRange(uint64_t first, uint64_t count);

    HttpTarget target_;
    std::string address_;  // Address()
    // The credentials by the server they were given for (ServerOf): the target's, and those of a
    // login question after a redirect.
    std::map<std::string, std::pair<std::string, std::string>> credentials_;
    TThreadInfo& listing_;
    bool failed_ = false;
    bool sent_login_ = false;  // the last request carried credentials
    ReadWindow cache_;         // at most kCacheSize bytes of the last block
    std::string whole_bytes_;
    std::optional<MemorySource> whole_;  // over whole_bytes_, once a server sent the whole archive

    std::unique_ptr<HttpConnection> connection_;  // a fast source's only
    ReadWindow window_;
    ReadWindow head_;  // the archive's first bytes, where its first header lies, kept after windows move on
    uint64_t window_span_ = kNearSkip;          // the size of the next window
    uint64_t ahead_start_ = 0, ahead_end_ = 0;  // the range announced by ReadAhead
    uint64_t ahead_span_ = kWindow;             // the size of the next request inside it
    int64_t size_ = -1;                         // known from the first answer that gave it, else -1
    bool learned_ = false;  // Learn() ran, or the listing knew the size: size_ is all that can be known
    // The first answer's validators, kept from the first answer that had them (or the listing's).
    std::string etag_, last_modified_;
    std::string if_range_;      // a strong ETag, else the Last-Modified date
    bool ranged_ = false;       // the server has answered a ranged GET with 206
    int64_t range_total_ = -1;  // the size the last 206 gave
};

}  // namespace skiffrail
