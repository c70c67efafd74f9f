#include "access/http_source.h"

#include <algorithm>
#include <cstring>

#include "access/http_client.h"
#include "core/listing_state.h"

namespace skiffrail {

namespace {

HttpRequest RequestFor(bool head) {
    HttpRequest r;
    r.url = FileInfo.Address;
    r.head = head;
    r.login = FileInfo.Login;
    r.password = FileInfo.Password;
    return r;
}

bool Succeeded(const HttpResponse& r) { return r.failure == HttpFailure::None && r.code >= 200 && r.code <= 299; }

// A failed request of a running listing: an unusable answer gets its own text; an error status
// or a broken connection aborts the listing.
void FailListing(const HttpResponse& r) {
    if (r.failure == HttpFailure::None || r.failure == HttpFailure::Socket)
        ThreadInfo.Outcome = kOutcomeAborted;
    else
        ReportFailure("Error: " + HttpFailureText(r.failure));
}

}  // namespace

void HttpSource::Read(uint64_t offset, uint64_t count, uint8_t* out) {
    if (count == 0) return;
    if (cache_count_ > 0 && cache_start_ <= offset && offset + count <= uint64_t{cache_start_} + cache_count_) {
        std::memcpy(out, cache_bytes_.data() + (offset - cache_start_), count);
        return;
    }
    std::memset(out, 0, count);
    // Nothing of a supported archive lies beyond the reach.
    if (offset > static_cast<uint64_t>(kArchiveReach)) return;

    HttpRequest request = RequestFor(false);
    request.offset = offset;
    request.count = count;
    const HttpResponse r = PerformHttpRequest(request);
    if (!Succeeded(r)) {
        FailListing(r);
        return;
    }
    if (!IsArchiveAnswer(r.code)) return;
    const size_t k = r.body.size();
    std::memcpy(out, r.body.data(), k);
    cache_start_ = static_cast<uint32_t>(offset);
    cache_count_ = static_cast<uint32_t>(std::min<size_t>(k, kCacheSize));
    std::memcpy(cache_bytes_.data(), r.body.data(), cache_count_);
}

int32_t HttpSource::Size() {
    const HttpResponse r = PerformHttpRequest(RequestFor(true));
    if (!Succeeded(r)) {
        FailListing(r);
        return -1;
    }
    if (r.length_kind == ContentLength::TooLarge) {
        ReportFailure(kArchiveTooLargeText);
        return -1;
    }
    return r.content_length > 0 ? r.content_length : -1;
}

void ProbeHttp() {
    FileInfo.ResponseCode = 0;
    FileInfo.ResponseText.clear();
    const HttpResponse r = PerformHttpRequest(RequestFor(true));
    if (r.failure != HttpFailure::None) {
        FileInfo.ResponseText = HttpFailureText(r.failure);
        return;
    }
    FileInfo.ResponseCode = r.code;
    FileInfo.ResponseText = r.status_text;
}

}  // namespace skiffrail
