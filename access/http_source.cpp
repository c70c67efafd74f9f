#include "access/http_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
    r.stop = [] {
        const int32_t outcome = ThreadInfo.Outcome;
        return outcome == kOutcomeAborted || outcome == kOutcomeClosing;
    };
    return r;
}

bool Succeeded(const HttpResponse& r) { return r.failure == HttpFailure::None && r.code >= 200 && r.code <= 299; }

}  // namespace

// A failed request of a running listing. An error status, a broken connection and an answer that
// carries nothing (another success status) abort the listing; an unusable answer fails it with
// its own text; a stop has set the outcome already.
void HttpSource::Fail(const HttpResponse& r) {
    std::string text;
    switch (r.failure) {
        case HttpFailure::Stopped:
            text = HttpFailureText(r.failure);
            break;
        case HttpFailure::None:
        case HttpFailure::Socket:
            text = "Error: " + (r.failure == HttpFailure::None ? r.status_text : HttpFailureText(r.failure));
            ThreadInfo.Outcome = kOutcomeAborted;
            break;
        default:
            text = "Error: " + HttpFailureText(r.failure);
            ReportFailure(text);
            break;
    }
    if (failure_text_.empty()) failure_text_ = text;
}

HttpSource::HttpSource() = default;

HttpSource::HttpSource(bool fast) {
    if (fast) connection_ = std::make_unique<HttpConnection>();
}

HttpSource::~HttpSource() = default;

std::string HttpSource::FailureText() const { return failure_text_; }

void HttpSource::ReadAhead(uint64_t offset, uint64_t count) {
    ahead_start_ = offset;
    ahead_end_ = offset + count;
}

void HttpSource::ReadThroughWindow(uint64_t offset, uint64_t count, uint8_t* out) {
    if (!window_.empty() && window_start_ <= offset && offset + count <= window_start_ + window_.size()) {
        std::memcpy(out, window_.data() + (offset - window_start_), count);
        return;
    }
    std::memset(out, 0, count);
    if (offset > static_cast<uint64_t>(kArchiveReach)) return;

    // An announced range comes in as few requests as its size allows. Any other read brings a
    // window: reads that follow one another closely (the records of a cabinet, the headers of
    // small members) double it up to kWindow; a jump past more than kNearSkip bytes starts it
    // again at kNearSkip, so that the data of a large member costs at most that much. A window
    // ends at the archive's end rather than run past it.
    uint64_t first = offset;
    uint64_t last = 0;
    if (offset >= ahead_start_ && offset < ahead_end_) {
        last = offset + std::max(count, std::min(kLargestRequest, ahead_end_ - offset));
    } else {
        const bool near = !window_.empty() && offset >= window_start_ &&
                          offset <= window_start_ + window_.size() + kNearSkip;
        window_span_ = near ? std::min(window_span_ * 2, kWindow) : kNearSkip;
        last = offset + std::max(count, window_span_);
        if (size_ >= 0 && last > static_cast<uint64_t>(size_)) {
            last = std::max(static_cast<uint64_t>(size_), offset + count);
            first = std::min(offset, last > window_span_ ? last - window_span_ : 0);
        }
    }
    std::optional<HttpResponse> r = RequestRange(first, last - first);
    if (!r) {
        if (whole_) Read(offset, count, out);
        return;
    }
    if (r->range_total >= 0 && r->range_total <= kArchiveReach) size_ = static_cast<int32_t>(r->range_total);
    window_ = std::move(r->body);
    window_start_ = first;
    const uint64_t skip = offset - first;
    if (window_.size() > skip) std::memcpy(out, window_.data() + skip, std::min<uint64_t>(count, window_.size() - skip));
}

void HttpSource::Read(uint64_t offset, uint64_t count, uint8_t* out) {
    if (count == 0) return;
    if (whole_) {
        // The server ignored Range once and sent the whole archive, kept for the rest of the listing.
        const uint64_t n = offset < whole_->size() ? std::min<uint64_t>(count, whole_->size() - offset) : 0;
        if (n) std::memcpy(out, whole_->data() + offset, n);
        std::memset(out + n, 0, count - n);
        return;
    }
    if (connection_) {
        ReadThroughWindow(offset, count, out);
        return;
    }
    if (cache_count_ > 0 && cache_start_ <= offset && offset + count <= uint64_t{cache_start_} + cache_count_) {
        std::memcpy(out, cache_bytes_.data() + (offset - cache_start_), count);
        return;
    }
    std::memset(out, 0, count);
    // Nothing of a supported archive lies beyond the reach.
    if (offset > static_cast<uint64_t>(kArchiveReach)) return;

    const std::optional<HttpResponse> r = RequestRange(offset, count);
    if (!r) {
        if (whole_) Read(offset, count, out);
        return;
    }
    const size_t k = r->body.size();
    std::memcpy(out, r->body.data(), k);
    cache_start_ = static_cast<uint32_t>(offset);
    cache_count_ = static_cast<uint32_t>(std::min<size_t>(k, kCacheSize));
    std::memcpy(cache_bytes_.data(), r->body.data(), cache_count_);
}

std::optional<HttpResponse> HttpSource::RequestRange(uint64_t first, uint64_t count) {
    HttpRequest request = RequestFor(false);
    request.offset = first;
    request.count = count;
    HttpResponse r = PerformHttpRequest(request, connection_.get());
    if (!Succeeded(r) || !IsArchiveAnswer(r.code)) {
        Fail(r);
        return std::nullopt;
    }
    if (r.whole) {
        whole_ = std::move(r.body);
        return std::nullopt;
    }
    return r;
}

int32_t HttpSource::Size() {
    if (connection_ && size_ >= 0) return size_;
    const HttpResponse r = PerformHttpRequest(RequestFor(true), connection_.get());
    if (!Succeeded(r)) {
        Fail(r);
        return -1;
    }
    if (r.length_kind == ContentLength::TooLarge) {
        ReportFailure(kArchiveTooLargeText);
        return -1;
    }
    if (connection_ && r.content_length > 0) size_ = r.content_length;
    return r.content_length > 0 ? r.content_length : -1;
}

void HttpSource::Probe() { ProbeHttp(connection_.get()); }

void ProbeHttp(HttpConnection* connection) {
    FileInfo.ResponseCode = 0;
    FileInfo.ResponseText.clear();
    const HttpResponse r = PerformHttpRequest(RequestFor(true), connection);
    if (r.failure != HttpFailure::None) {
        FileInfo.ResponseText = HttpFailureText(r.failure);
        return;
    }
    FileInfo.ResponseCode = r.code;
    FileInfo.ResponseText = r.status_text;
}

}  // namespace skiffrail
