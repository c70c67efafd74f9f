#include "access/http_client.h"

#include <curl/curl.h>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "access/archive_source.h"
#include "access/http_address.h"
#include "core/ascii_text.h"

namespace skiffrail {

namespace {

const char kAccept[] = "Accept: text/html, */*";
const char kUserAgent[] = "User-Agent: Mozilla/3.0 (compatible; Indy Library)";

long SecondsFromEnv(const char* name, long fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    const long seconds = std::strtol(value, &end, 10);
    return *end == '\0' && seconds > 0 ? seconds : fallback;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// A transfer may take a second for every this many bytes wanted, beyond its connect and idle time.
constexpr uint64_t kSlowestRate = 16 * 1024;

struct Transfer {
    CURL* curl = nullptr;
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    bool expect_status = true;  // the next header line is a status line
    bool interim = false;       // the answer being read is a 1xx one, another follows
    struct {
        std::optional<uint64_t> range_first;  // Content-Range's first byte; nothing when absent
        int64_t range_total = -1;             // Content-Range's size; -1 when absent or "*"
        bool range_unreadable = false;
        bool encoded = false;  // a Content-Encoding other than identity
    } head;
    bool checked = false;  // the answer's headers were judged, at its first body bytes
    bool invalid = false;
    bool ranges_ignored = false;
    bool stopped_on_purpose = false;
    bool keep = false;  // the connection stays open for the next request
    // Timing: any byte received moves last_byte; the deadline grows for a whole archive.
    Clock::time_point start;
    Clock::time_point last_byte;
    bool any_byte = false;
    Clock::time_point deadline;
    std::chrono::seconds connect{0}, idle{0};
};

std::string Trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    return text.substr(first, last - first);
}

void ReadContentLength(const std::string& value, HttpResponse& r) {
    int64_t number = 0;
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    // A length past 64 bits is no file's: unknown, as a missing one.
    const auto [ptr, ec] = std::from_chars(begin, end, number);
    if (ec == std::errc() && ptr == end && begin != end) {
        r.length_kind = ContentLength::Value;
        r.content_length = number;
    } else {
        r.length_kind = ContentLength::Missing;
        r.content_length = 0;
    }
}

// "bytes FIRST-LAST/SIZE": the first byte.
void ReadContentRange(const std::string& value, Transfer& t) {
    const std::string unit = "bytes ";
    uint64_t first = 0;
    const char* begin = value.data() + std::min(unit.size(), value.size());
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(begin, end, first);
    if (AsciiLower(value.substr(0, unit.size())) != unit || ec != std::errc() || ptr == end || *ptr != '-') {
        t.head.range_unreadable = true;
        return;
    }
    t.head.range_first = first;
    const size_t slash = value.find('/');
    int64_t total = 0;
    if (slash != std::string::npos) {
        const auto [end_total, ec_total] = std::from_chars(value.data() + slash + 1, end, total);
        if (ec_total == std::errc() && end_total == end && total >= 0) t.head.range_total = total;
    }
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->last_byte = Clock::now();
    t->any_byte = true;
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    HttpResponse& r = *t->response;
    if (line.empty()) {
        // The end of an answer's head; after an interim 1xx answer the real one follows.
        if (t->interim) {
            t->interim = false;
            t->expect_status = true;
            t->head = {};
            r = HttpResponse{};
        }
        return size * n;
    }
    if (t->expect_status) {
        t->expect_status = false;
        const size_t blank = line.find(' ');
        r.status_text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        t->interim = !r.status_text.empty() && r.status_text[0] == '1';
        return size * n;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return size * n;
    const std::string name = AsciiLower(line.substr(0, colon));
    const std::string value = Trimmed(line.substr(colon + 1));
    if (name == "content-length")
        ReadContentLength(value, r);
    else if (name == "content-range")
        ReadContentRange(value, *t);
    else if (name == "content-encoding" && !value.empty() && AsciiLower(value) != "identity")
        t->head.encoded = true;
    return size * n;
}

// Judges an answer to a GET by its head: a 206 must hold the range asked for, unencoded; a 200
// carries the whole archive when it is small enough to keep.
void CheckAnswer(Transfer& t, long code) {
    if (t.checked || t.request->head) return;
    t.checked = true;
    if (code == 206) {
        const auto& h = t.head;
        t.invalid = h.encoded || h.range_unreadable || (h.range_first && *h.range_first != t.request->offset);
        t.response->range_total = h.range_total;
    } else if (code == 200) {
        const HttpResponse& r = *t.response;
        if (t.head.encoded) {
            t.invalid = true;
        } else if (r.length_kind == ContentLength::Value && r.content_length <= kWholeArchiveLimit) {
            t.response->whole = true;
            t.response->body.reserve(static_cast<size_t>(r.content_length));
            t.deadline += std::chrono::seconds(static_cast<uint64_t>(r.content_length) / kSlowestRate);
        } else {
            t.ranges_ignored = true;
        }
    }
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->last_byte = Clock::now();
    t->any_byte = true;
    const size_t total = size * n;
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    CheckAnswer(*t, code);
    std::string& body = t->response->body;
    if (t->invalid || t->ranges_ignored) return 0;
    if (t->response->whole) {
        body.append(data, total);
        return total;
    }
    if (code == 206) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(total, t->request->count - body.size()));
        body.append(data, take);
        if (body.size() < t->request->count) return total;
        // A kept connection reads the answer to its end, so that it can carry the next request.
        if (t->keep && take == total) return total;
    }
    // Everything wanted has arrived, or the answer carries nothing wanted: close the connection.
    t->stopped_on_purpose = true;
    return 0;
}

// Why a transfer must end now, or None.
HttpFailure Overdue(const Transfer& t) {
    if (t.request->stop && t.request->stop()) return HttpFailure::Stopped;
    const auto now = Clock::now();
    if (now > t.deadline) return HttpFailure::Socket;
    // Silence counts from the last byte, or from the connection (its making has its own limit).
    Clock::time_point quiet_since = t.last_byte;
    if (!t.any_byte) {
        curl_off_t connected = 0;
        curl_easy_getinfo(t.curl, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected <= 0) return HttpFailure::None;
        quiet_since = t.start + std::chrono::microseconds(connected);
    }
    return now - quiet_since > t.idle ? HttpFailure::Socket : HttpFailure::None;
}

HttpFailure FailureOf(CURLcode rc) {
    switch (rc) {
        case CURLE_OK: return HttpFailure::None;
        case CURLE_URL_MALFORMAT: return HttpFailure::Address;
        case CURLE_UNSUPPORTED_PROTOCOL:  // also an answer without a status line
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2:
        case CURLE_RANGE_ERROR: return HttpFailure::Invalid;
        case CURLE_PEER_FAILED_VERIFICATION: return HttpFailure::Certificate;
        default: return HttpFailure::Socket;
    }
}

// The handles a request runs on: the kept connection's, or its own for this request only.
struct Handles {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> own_curl{nullptr, curl_easy_cleanup};
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> own_multi{nullptr, curl_multi_cleanup};
    CURL* curl = nullptr;
    CURLM* multi = nullptr;
};

Handles KeptHandles(void* curl, void* multi) {
    Handles h;
    h.curl = static_cast<CURL*>(curl);
    h.multi = static_cast<CURLM*>(multi);
    // The options start afresh; the open connection stays in the multi handle's cache.
    if (h.curl) curl_easy_reset(h.curl);
    return h;
}

Handles OwnHandles() {
    Handles h;
    h.own_curl.reset(curl_easy_init());
    h.own_multi.reset(curl_multi_init());
    h.curl = h.own_curl.get();
    h.multi = h.own_multi.get();
    return h;
}

// The limits come from the environment on every request, so that a test may shorten them.
void StartTransfer(Transfer& t, CURL* c, const HttpRequest& request, HttpResponse& response, bool keep) {
    t.curl = c;
    t.request = &request;
    t.keep = keep;
    t.response = &response;
    t.connect = std::chrono::seconds(SecondsFromEnv("SKIFFRAIL_HTTP_CONNECT_TIMEOUT", 15));
    t.idle = std::chrono::seconds(SecondsFromEnv("SKIFFRAIL_HTTP_IDLE_TIMEOUT", 30));
    t.start = t.last_byte = Clock::now();
    t.deadline = t.start + t.connect + t.idle + std::chrono::seconds(request.head ? 0 : request.count / kSlowestRate);
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Host (with a port that is not the default only on a kept connection), then the fixed lines;
// libcurl keeps this order for headers it is given.
HeaderList RequestHeaders(const HttpRequest& request, bool keep) {
    const HostPort host_port = HostPortOf(request.url);
    std::string host = "Host: " + host_port.host;
    if (keep && host_port.port >= 0) {
        const int default_port = AsciiLower(request.url.substr(0, 8)) == "https://" ? 443 : 80;
        if (host_port.port != default_port) host += ":" + std::to_string(host_port.port);
    }
    curl_slist* raw = nullptr;
    auto add = [&raw](const std::string& line) { raw = curl_slist_append(raw, line.c_str()); };
    add(host);
    add(kAccept);
    add(kUserAgent);
    if (!request.head)
        add("Range: bytes=" + std::to_string(request.offset) + "-" +
            std::to_string(request.offset + request.count - 1));
    if (!request.login.empty()) add("Authorization: Basic " + Base64(request.login + ":" + request.password));
    return HeaderList(raw, curl_slist_free_all);
}

// No redirects and no proxy; a request without a kept connection is HTTP/1.0 on a connection of
// its own. The headers must outlive the transfer.
void SetOptions(Transfer& t, curl_slist* headers) {
    CURL* c = t.curl;
    const HttpRequest& request = *t.request;
    // libcurl gets no user part (it would send an Authorization line of its own) and no byte
    // that it refuses in a URL.
    const std::string url = RequestUrl(request.url);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION,
                     static_cast<long>(t.keep ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    if (!t.keep) {
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    }
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(t.connect.count()));
    if (const char* ca = std::getenv("SKIFFRAIL_HTTP_CA_FILE"); ca && *ca) {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca);
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (request.head) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
}

// How a transfer ended: libcurl's result, or why it was cut short (then rc says nothing).
struct Ending {
    CURLcode rc = CURLE_OK;
    HttpFailure overdue = HttpFailure::None;
};

// The transfer runs in short steps, so that silence, the deadline and a stop are seen at once.
Ending RunTransfer(CURLM* multi, const Transfer& t) {
    Ending e;
    curl_multi_add_handle(multi, t.curl);
    for (int running = 1; running;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            e.rc = CURLE_RECV_ERROR;
            break;
        }
        if (!running) {
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &left))
                if (m->msg == CURLMSG_DONE) e.rc = m->data.result;
            break;
        }
        if ((e.overdue = Overdue(t)) != HttpFailure::None) break;
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(multi, t.curl);
    return e;
}

// The failure, if any, of a finished transfer. A body refused on purpose, once everything wanted
// had arrived, is no failure.
HttpFailure Classify(const Ending& e, Transfer& t, long code) {
    if (e.overdue != HttpFailure::None) return e.overdue;
    // An answer without body bytes is judged here, by its head alone.
    if (e.rc == CURLE_OK || e.rc == CURLE_WRITE_ERROR) CheckAnswer(t, code);
    if (t.invalid) return HttpFailure::Invalid;
    if (t.ranges_ignored) return HttpFailure::RangesIgnored;
    if (e.rc == CURLE_WRITE_ERROR && t.stopped_on_purpose) return HttpFailure::None;
    return FailureOf(e.rc);
}

// A failed answer keeps its length fields and range size but no status and no bytes.
void Finish(const Ending& e, Transfer& t, HttpResponse& response) {
    long code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    response.code = static_cast<int>(code);
    response.failure = Classify(e, t, code);
    if (response.failure != HttpFailure::None) {
        response.code = 0;
        response.status_text.clear();
        response.body.clear();
        response.whole = false;
    }
}

}  // namespace

std::string Base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string HttpFailureText(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::None: return {};
        case HttpFailure::Socket: return "Socket error";
        case HttpFailure::Invalid: return "Invalid HTTP response";
        case HttpFailure::Certificate: return "Certificate not trusted";
        case HttpFailure::Address: return "Invalid address";
        case HttpFailure::RangesIgnored: return "The server does not support byte ranges";
        case HttpFailure::Stopped: return "Aborted";
    }
    return {};
}

HttpConnection::HttpConnection() {
    GlobalInit();
    curl_ = curl_easy_init();
    multi_ = curl_multi_init();
}

HttpConnection::~HttpConnection() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpResponse PerformHttpRequest(const HttpRequest& request, HttpConnection* connection) {
    GlobalInit();
    HttpResponse response;
    const Handles h = connection ? KeptHandles(connection->curl_, connection->multi_) : OwnHandles();
    if (!h.curl || !h.multi) {
        response.failure = HttpFailure::Socket;
        return response;
    }
    Transfer t;
    StartTransfer(t, h.curl, request, response, connection != nullptr);
    const HeaderList headers = RequestHeaders(request, t.keep);
    SetOptions(t, headers.get());
    Finish(RunTransfer(h.multi, t), t, response);
    return response;
}

}  // namespace skiffrail
