// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/http_source.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "access/http_address.h"
#include "access/http_client.h"

namespace skiffrail {

namespace {

bool Succeeded(const HttpResponse& r) { return r.failure == HttpFailure::None && r.code >= 200 && r.code <= 299; }

HttpResponse Failure(HttpFailure failure, std::string text) {
    HttpResponse r;
    r.failure = failure;
    r.failure_text = std::move(text);
    return r;
}

// The server's answers disagree on the archive's size: which one to believe is anyone's guess,
// and reading by either could show another archive's members, or damage that is not there.
HttpResponse TwoSizes(int64_t first, int64_t second) {
    return Failure(HttpFailure::Invalid, "The server gives two sizes for the archive: " + std::to_string(first) +
                                             " and " + std::to_string(second));
}

// A HEAD that a ranged GET may stand in for: refused as a method, broken, or without a size.
bool HeadTellsTooLittle(const HttpResponse& r) {
    if (r.failure == HttpFailure::Socket || r.failure == HttpFailure::Invalid) return true;
    if (r.failure != HttpFailure::None) return false;
    if (r.code == 403 || r.code == 405 || r.code == 501) return true;
    return IsArchiveAnswer(r.code) && r.length_kind == ContentLength::Missing;
}

// The archive's size that an answer gives: a whole archive's bytes, a 206's Content-Range, a
// HEAD's Content-Length; -1 when it gives none.
int64_t SizeGiven(const HttpResponse& r) {
    if (r.whole) return static_cast<int64_t>(r.body.size());
    if (r.code == 206) return r.range_total;
    if (r.code == 200 && r.length_kind == ContentLength::Value && r.content_length > 0) return r.content_length;
    return -1;
}

// If-Range takes a strong ETag only, else the date.
std::string IfRangeOf(const std::string& etag, const std::string& last_modified) {
    return !etag.empty() && etag.rfind("W/", 0) != 0 ? etag : last_modified;
}

}  // namespace

HttpSource::HttpSource(HttpTarget target, bool fast, TThreadInfo& listing)
    : target_(std::move(target)),
      address_(target_.address),
      credentials_{{ServerOf(target_.address), {target_.login, target_.password}}},
      listing_(listing) {
    if (fast) connection_ = std::make_unique<HttpConnection>();
    ForgetAnswers();
    learned_ = size_ >= 0;
}

HttpSource::~HttpSource() = default;

void HttpSource::SetCredentials(std::string login, std::string password) {
    credentials_[ServerOf(address_)] = {std::move(login), std::move(password)};
}

HttpResponse HttpSource::Send(const std::string& url, bool head, uint64_t offset, uint64_t count) {
    HttpRequest r;
    r.url = url;
    r.head = head;
    if (const auto found = credentials_.find(ServerOf(url)); found != credentials_.end()) {
        r.login = found->second.first;
        r.password = found->second.second;
    }
    sent_login_ = !r.login.empty();
    r.offset = offset;
    r.count = count;
    if (connection_) r.if_range = if_range_;
    r.stop = [this] { return listing_.StopRequested(); };
    return PerformHttpRequest(r, connection_.get());
}

HttpResponse HttpSource::Perform(bool head, uint64_t offset, uint64_t count, bool from_given) {
    std::string url = from_given ? target_.address : address_;
    if (!connection_) return Send(url, head, offset, count);
    // A redirect costs its round trip once: the reads go to where it led.
    std::set<std::string> visited{RequestUrl(url)};
    bool secure = IsHttpsAddress(url);
    for (int hops = 0;; ++hops) {
        HttpResponse r = Send(url, head, offset, count);
        address_ = url;
        if (r.failure != HttpFailure::None || !IsRedirect(r.code) || r.location.empty()) return r;
        const std::string next = ResolveLocation(url, r.location);
        if (!IsWebAddress(next))
            return Failure(HttpFailure::Redirect,
                           next.empty() ? "The server redirected to an address that cannot be read"
                                        : "The server redirected to an address that is not http or https: " + next);
        if (secure && !IsHttpsAddress(next))
            return Failure(HttpFailure::Redirect, "Redirect from https to http refused: " + next);
        if (!visited.insert(next).second)
            return Failure(HttpFailure::Redirect, "The server redirects in a loop: " + next);
        if (hops == kMaxRedirects)
            return Failure(HttpFailure::Redirect,
                           "More than " + std::to_string(kMaxRedirects) + " redirects, the last to " + next);
        secure = secure || IsHttpsAddress(next);
        url = next;
    }
}

// A failed request of a running listing ends it with the failure's text, or the status when the
// answer carries nothing (an error status, another success status); a stop has ended it already.
void HttpSource::Fail(const HttpResponse& r) {
    failed_ = true;
    if (r.failure == HttpFailure::Stopped) return;
    listing_.EndListing(OutcomeCode::Failed,
                        "Error: " + (r.failure == HttpFailure::None ? r.status_text : FailureText(r)));
}

void HttpSource::ReadAhead(uint64_t offset, uint64_t count) {
    ahead_start_ = count ? offset : 0;
    ahead_end_ = count ? offset + count : 0;
    ahead_span_ = kWindow;
}

void HttpSource::ReadThroughWindow(uint64_t offset, uint64_t count, uint8_t* out) {
    if (window_.Serve(offset, count, out) || head_.Serve(offset, count, out)) return;
    std::memset(out, 0, count);
    if (offset > static_cast<uint64_t>(kArchiveReach)) return;

    // An announced range comes in requests that start at kWindow and double up to
    // kLargestRequest, so that a large directory takes a few requests, and one that a reader
    // rejects at its first record (an end record can claim any range) costs little. Any other
    // read brings a window: reads that follow one another closely (the records of a cabinet, the
    // headers of small members) double it up to kWindow; a jump past more than kNearSkip bytes
    // starts it again at kNearSkip, so that the data of a large member costs at most that much. A
    // window ends at the archive's end rather than run past it.
    uint64_t first = offset;
    uint64_t last = 0;
    if (offset >= ahead_start_ && offset < ahead_end_) {
        last = offset + std::max(count, std::min(ahead_span_, ahead_end_ - offset));
        ahead_span_ = std::min(ahead_span_ * 2, kLargestRequest);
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

bool HttpSource::ArchiveChanged(const HttpResponse& r) {
    // A 200 to a ranged GET: a server that ignores Range, or one whose archive no longer matches
    // If-Range.
    const bool whole = r.whole || r.failure == HttpFailure::RangesIgnored;
    if (!whole && !Succeeded(r)) return false;
    if (whole && ranged_) return true;
    if (!etag_.empty() && !r.etag.empty() && r.etag != etag_) return true;
    if (etag_.empty() && !last_modified_.empty() && !r.last_modified.empty() && r.last_modified != last_modified_)
        return true;
    // After the listing, an archive of another size is another archive, however an answer gives it.
    if (target_.listed && size_ >= 0 && SizeGiven(r) >= 0 && SizeGiven(r) != size_) return true;
    if (r.code == 206 && r.range_total >= 0) {
        if (range_total_ >= 0 && r.range_total != range_total_) return true;
        range_total_ = r.range_total;
    }
    return false;
}

HttpResponse HttpSource::ChangedFailure() const {
    const HttpFailure kind = target_.listed ? HttpFailure::Replaced : HttpFailure::Changed;
    return Failure(kind, HttpFailureText(kind));
}

bool HttpSource::TakeSize(int64_t size) {
    if (size_ >= 0 && size != size_) return false;
    size_ = size;
    return true;
}

HttpResponse HttpSource::Judged(HttpResponse r, uint64_t first, uint64_t count) {
    if (Compares() && ArchiveChanged(r)) return ChangedFailure();
    if (!Succeeded(r) || !IsArchiveAnswer(r.code)) return r;
    KeepAnswer(r);
    const int64_t earlier = size_;
    const int64_t size = r.whole ? static_cast<int64_t>(r.body.size()) : r.range_total;
    if (size >= 0 && !TakeSize(size)) return TwoSizes(earlier, size);
    // Fewer bytes than asked for are the archive's end only where the size says so; short of it,
    // or with the size unknown, the rest did not arrive and must not be read as zeros.
    if (r.whole) return r;
    const uint64_t existing =
        size_ < 0 ? count : std::min<uint64_t>(count, static_cast<uint64_t>(size_) - std::min<uint64_t>(first, size_));
    if (r.body.size() < existing)
        return Failure(HttpFailure::Invalid, HttpFailureText(HttpFailure::Invalid) + ": the server sent " +
                                                 std::to_string(r.body.size()) + " of the " + std::to_string(existing) +
                                                 " bytes asked for at offset " + std::to_string(first));
    return r;
}

std::optional<HttpResponse> HttpSource::RequestRange(uint64_t first, uint64_t count) {
    HttpResponse r = Judged(Perform(false, first, count), first, count);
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

void HttpSource::KeepAnswer(const HttpResponse& r) {
    ranged_ = ranged_ || r.code == 206;
    if (etag_.empty() && last_modified_.empty()) {
        etag_ = r.etag;
        last_modified_ = r.last_modified;
        if_range_ = IfRangeOf(etag_, last_modified_);
    }
}

void HttpSource::ForgetAnswers() {
    const ArchiveVersion listed = target_.listed.value_or(ArchiveVersion{});
    size_ = listed.size;
    etag_ = listed.etag;
    last_modified_ = listed.last_modified;
    if_range_ = IfRangeOf(etag_, last_modified_);
    ranged_ = listed.ranged;
    range_total_ = -1;
}

ArchiveVersion HttpSource::Version() const {
    return {whole_ ? static_cast<int64_t>(whole_bytes_.size()) : size_, etag_, last_modified_, ranged_};
}

HttpResponse HttpSource::JudgedHead(HttpResponse r) {
    if (!Succeeded(r)) return r;
    if (Compares() && ArchiveChanged(r)) return ChangedFailure();
    KeepAnswer(r);
    const int64_t earlier = size_;
    if (!TakeHeadSize(r)) return TwoSizes(earlier, r.content_length);
    return r;
}

HttpResponse HttpSource::Learn(bool from_given) {
    window_ = {};
    whole_.reset();
    whole_bytes_.clear();
    head_ = {};
    ForgetAnswers();
    learned_ = true;

    HttpResponse r = Perform(true, 0, 0, from_given);
    if (!HeadTellsTooLittle(r)) return JudgedHead(std::move(r));
    // The first window tells the size by its Content-Range, and serves the first reads; its
    // validators and size are kept, as the first ranged answer's.
    r = Judged(Perform(false, 0, kNearSkip, from_given), 0, kNearSkip);
    if (!Succeeded(r)) return r;
    if (r.whole) {
        whole_bytes_ = std::move(r.body);
        whole_.emplace(reinterpret_cast<const uint8_t*>(whole_bytes_.data()), whole_bytes_.size(), true);
    } else if (r.code == 206) {
        window_.bytes = std::move(r.body);
        window_.start = 0;
        head_ = window_;
    }
    return r;
}

int64_t HttpSource::Size() {
    if (connection_) {
        // The probe has learnt what there is to learn; a source without one asks now.
        if (!learned_) {
            const HttpResponse r = Learn(false);
            if (!Succeeded(r)) {
                Fail(r);
                return -1;
            }
        }
        return whole_ ? static_cast<int64_t>(whole_bytes_.size()) : size_;
    }
    const HttpResponse r = JudgedHead(Perform(true));
    if (!Succeeded(r)) {
        Fail(r);
        return -1;
    }
    return r.content_length > 0 ? r.content_length : -1;
}

bool HttpSource::TakeHeadSize(const HttpResponse& r) {
    return r.code != 200 || r.length_kind != ContentLength::Value || r.content_length <= 0 ||
           TakeSize(r.content_length);
}

HttpProbe HttpSource::Probe() {
    const HttpResponse r = connection_ ? Learn(true) : JudgedHead(Perform(true));
    if (r.failure != HttpFailure::None) return {0, FailureText(r), {}, false};
    return {r.code, r.status_text, r.realm, r.code == 401 && sent_login_};
}

}  // namespace skiffrail
