#include "access/http_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "access/http_client.h"

namespace skiffrail {

namespace {

bool Succeeded(const HttpResponse& r) { return r.failure == HttpFailure::None && r.code >= 200 && r.code <= 299; }

}  // namespace

HttpSource::HttpSource(HttpTarget target, bool fast, TThreadInfo& listing)
    : target_(std::move(target)), listing_(listing) {
    if (fast) connection_ = std::make_unique<HttpConnection>();
}

HttpSource::~HttpSource() = default;

void HttpSource::SetCredentials(std::string login, std::string password) {
    target_.login = std::move(login);
    target_.password = std::move(password);
}

HttpResponse HttpSource::Perform(bool head, uint64_t offset, uint64_t count) {
    HttpRequest r;
    r.url = target_.address;
    r.head = head;
    r.login = target_.login;
    r.password = target_.password;
    r.offset = offset;
    r.count = count;
    r.stop = [this] {
        const OutcomeCode code = listing_.Outcome.load();
        return code == OutcomeCode::Aborted || code == OutcomeCode::Closing;
    };
    return PerformHttpRequest(r, connection_.get());
}

// A failed request of a running listing. An error status, a broken connection and an answer that
// carries nothing (another success status) abort the listing; an unusable answer fails it with
// its own text; a stop has ended it already.
void HttpSource::Fail(const HttpResponse& r) {
    failed_ = true;
    switch (r.failure) {
        case HttpFailure::Stopped: break;
        case HttpFailure::None:
        case HttpFailure::Socket:
            listing_.EndListing(
                OutcomeCode::Aborted,
                "Error: " + (r.failure == HttpFailure::None ? r.status_text : HttpFailureText(r.failure)));
            break;
        default: listing_.EndListing(OutcomeCode::Failed, "Error: " + HttpFailureText(r.failure)); break;
    }
}

void HttpSource::ReadAhead(uint64_t offset, uint64_t count) {
    ahead_start_ = offset;
    ahead_end_ = offset + count;
}

void HttpSource::ReadThroughWindow(uint64_t offset, uint64_t count, uint8_t* out) {
    if (window_.Serve(offset, count, out) || head_.Serve(offset, count, out)) return;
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
        const bool near = !window_.bytes.empty() && offset >= window_.start &&
                          offset <= window_.start + window_.bytes.size() + kNearSkip;
        window_span_ = near ? std::min(window_span_ * 2, kWindow) : kNearSkip;
        last = offset + std::max(count, window_span_);
        if (size_ >= 0 && last > static_cast<uint64_t>(size_)) {
            last = std::max(static_cast<uint64_t>(size_), offset + count);
            first = std::min(offset, last > window_span_ ? last - window_span_ : 0);
        }
    }
    std::optional<HttpResponse> r = RequestRange(first, last - first);
    if (!r) {
        if (whole_) whole_->Read(offset, count, out);
        return;
    }
    if (r->range_total >= 0) size_ = r->range_total;
    window_.bytes = std::move(r->body);
    window_.start = first;
    window_.Deliver(offset, count, out);
    if (first == 0 && head_.bytes.empty()) head_.bytes = window_.bytes.substr(0, kNearSkip);
}

void HttpSource::Read(uint64_t offset, uint64_t count, uint8_t* out) {
    if (count == 0) return;
    if (whole_) {
        // The server ignored Range once and sent the whole archive, kept for the rest of the listing.
        whole_->Read(offset, count, out);
        return;
    }
    if (connection_) {
        ReadThroughWindow(offset, count, out);
        return;
    }
    if (cache_.Serve(offset, count, out)) return;
    std::memset(out, 0, count);
    // Nothing of a supported archive lies beyond the reach.
    if (offset > static_cast<uint64_t>(kArchiveReach)) return;

    std::optional<HttpResponse> r = RequestRange(offset, count);
    if (!r) {
        if (whole_) whole_->Read(offset, count, out);
        return;
    }
    std::memcpy(out, r->body.data(), r->body.size());
    r->body.resize(std::min<size_t>(r->body.size(), kCacheSize));
    cache_.bytes = std::move(r->body);
    cache_.start = offset;
}

std::optional<HttpResponse> HttpSource::RequestRange(uint64_t first, uint64_t count) {
    HttpResponse r = Perform(false, first, count);
    if (!Succeeded(r) || !IsArchiveAnswer(r.code)) {
        Fail(r);
        return std::nullopt;
    }
    if (r.whole) {
        whole_bytes_ = std::move(r.body);
        whole_.emplace(reinterpret_cast<const uint8_t*>(whole_bytes_.data()), whole_bytes_.size(), true);
        return std::nullopt;
    }
    return r;
}

int64_t HttpSource::Size() {
    if (connection_ && size_ >= 0) return size_;
    const HttpResponse r = Perform(true);
    if (!Succeeded(r)) {
        Fail(r);
        return -1;
    }
    if (connection_ && r.content_length > 0) size_ = r.content_length;
    return r.content_length > 0 ? r.content_length : -1;
}

HttpProbe HttpSource::Probe() {
    const HttpResponse r = Perform(true);
    if (r.failure != HttpFailure::None) return {0, HttpFailureText(r.failure)};
    return {r.code, r.status_text};
}

}  // namespace skiffrail
