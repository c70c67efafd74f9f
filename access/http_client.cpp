// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/http_client.h"

#include <curl/curl.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "access/archive_source.h"
#include "access/http_address.h"
#include "access/http_auth.h"
#include "access/http_proxy.h"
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

// On a kept connection, an answer that carries no archive (a redirect, an error page) is read
// to its end, so that the connection can carry the next request, unless it is longer than this.
constexpr size_t kSkippedBodyLimit = 64 * 1024;

// The most header bytes a request takes, interim answers and trailers included: a server that
// sends headers without end gets no memory for them.
constexpr size_t kHeadLimit = 256 * 1024;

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
        bool chunked = false;  // Transfer-Encoding: chunked
    } head;
    size_t head_bytes = 0;  // every header line so far, against kHeadLimit
    size_t skipped = 0;     // body bytes of an answer that carries no archive, read and dropped
    bool checked = false;   // the answer's headers were judged, at its first body bytes
    bool invalid = false;
    std::string invalid_reason;  // what makes the answer invalid, when more can be said than that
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
    t->head_bytes += size * n;
    if (t->head_bytes > kHeadLimit) {
        t->invalid = true;
        t->invalid_reason = "its head is longer than " + std::to_string(kHeadLimit / 1024) + " KiB";
        return 0;
    }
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
        r.status_text = blank == std::string::npos ? std::string() : TrimmedBlanks(line.substr(blank + 1));
        t->interim = !r.status_text.empty() && r.status_text[0] == '1';
        return size * n;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return size * n;
    const std::string name = AsciiLower(line.substr(0, colon));
    const std::string value = TrimmedBlanks(line.substr(colon + 1));
    if (name == "content-length")
        ReadContentLength(value, r);
    else if (name == "content-range")
        ReadContentRange(value, *t);
    else if (name == "content-encoding" && !value.empty() && AsciiLower(value) != "identity")
        t->head.encoded = true;
    else if (name == "transfer-encoding" && AsciiLower(value).find("chunked") != std::string::npos)
        t->head.chunked = true;
    else if (name == "location")
        r.location = value;
    else if (name == "etag")
        r.etag = value;
    else if (name == "last-modified")
        r.last_modified = value;
    else if (name == "www-authenticate" && r.realm.empty())
        r.realm = RealmOf(value);
    return size * n;
}

// Judges an answer to a GET by its head: a 206 must hold the range asked for, unencoded; a 200
// carries the whole archive when it is small enough to keep. Neither may give both a length and a
// chunked body: which of the two ends it is anyone's guess (the library believes the chunks, so
// a 200 that says 1000 bytes could send them without end).
void CheckAnswer(Transfer& t, long code) {
    if (t.checked || t.request->head || t.invalid) return;
    t.checked = true;
    if (IsArchiveAnswer(static_cast<int>(code)) && t.head.chunked && t.response->length_kind == ContentLength::Value) {
        t.invalid = true;
        t.invalid_reason = "it gives both a Content-Length and a chunked body";
        return;
    }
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
        // The whole archive is kept up to its length, whatever the server goes on sending.
        if (body.size() + total > static_cast<uint64_t>(t->response->content_length)) {
            t->invalid = true;
            t->invalid_reason = "more bytes than its Content-Length";
            return 0;
        }
        body.append(data, total);
        return total;
    }
    if (code == 206) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(total, t->request->count - body.size()));
        body.append(data, take);
        if (body.size() < t->request->count) return total;
        // A kept connection reads the answer to its end, so that it can carry the next request;
        // but an answer that only the server's close can end is not waited on, and as the
        // transfer ends early, its connection is closed, not used again.
        const bool close_delimited = t->response->length_kind == ContentLength::Missing && !t->head.chunked;
        if (t->keep && take == total && !close_delimited) return total;
    } else if (t->keep && t->skipped + total <= kSkippedBodyLimit) {
        t->skipped += total;
        return total;
    }
    // Everything wanted has arrived, or the answer carries nothing wanted: close the connection.
    t->stopped_on_purpose = true;
    return 0;
}

// How a transfer was cut short: a stop, or a limit passed (then the limit, in seconds).
struct Cut {
    HttpFailure failure = HttpFailure::None;
    long seconds = 0;
};

// Why a transfer must end now, or None.
Cut Overdue(const Transfer& t) {
    if (t.request->stop && t.request->stop()) return {HttpFailure::Stopped};
    const auto now = Clock::now();
    if (now > t.deadline)
        return {HttpFailure::Timeout,
                static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(t.deadline - t.start).count())};
    // Silence counts from the last byte, or from the connection (its making has its own limit).
    Clock::time_point quiet_since = t.last_byte;
    if (!t.any_byte) {
        curl_off_t connected = 0;
        curl_easy_getinfo(t.curl, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected <= 0) return {};
        quiet_since = t.start + std::chrono::microseconds(connected);
    }
    if (now - quiet_since > t.idle) return {HttpFailure::Timeout, static_cast<long>(t.idle.count())};
    return {};
}

HttpFailure FailureOf(CURLcode rc) {
    switch (rc) {
        case CURLE_OK: return HttpFailure::None;
        case CURLE_URL_MALFORMAT: return HttpFailure::Address;
        case CURLE_UNSUPPORTED_PROTOCOL:  // also an answer without a status line
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_RANGE_ERROR: return HttpFailure::Invalid;
        case CURLE_PEER_FAILED_VERIFICATION: return HttpFailure::Certificate;
        case CURLE_COULDNT_CONNECT: return HttpFailure::Connect;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return HttpFailure::HostNotFound;
        case CURLE_OPERATION_TIMEDOUT: return HttpFailure::Timeout;
        case CURLE_SSL_CONNECT_ERROR: return HttpFailure::Tls;
        case CURLE_SSL_CACERT_BADFILE: return HttpFailure::CaFile;
        default: return HttpFailure::Socket;
    }
}

// The end of the connection that a request reaches first: the proxy's, or the server's.
struct Peer {
    std::string host;
    int port = 0;
    bool proxy = false;
    std::string Text() const { return host + ":" + std::to_string(port); }
};

Peer PeerOf(const std::string& url, const std::string& proxy) {
    Peer p;
    if (proxy.empty()) {
        const HostPort hp = HostPortOf(url);
        p.host = hp.host;
        p.port = hp.port >= 0 ? hp.port : IsHttpsAddress(url) ? 443 : 80;
        return p;
    }
    const HostPort hp = HostPortOfProxy(proxy);
    p.host = hp.host;
    p.port = hp.port;
    p.proxy = true;
    return p;
}

// libcurl's reason for a TLS failure, said plainly where it has a usual cause.
std::string TlsReason(const std::string& library_text, const Peer& server) {
    if (library_text.find("wrong version number") != std::string::npos ||
        library_text.find("packet length too long") != std::string::npos)
        return server.Text() + " does not answer in TLS (an http:// port?)";
    return library_text.empty() ? "no reason given" : library_text;
}

// What went wrong, in the user's words: the host and port reached, the time waited, the file
// named. Never the proxy's credentials: the proxy is named by host and port alone.
std::string FailureTextOf(HttpFailure failure, CURLcode rc, long seconds, const Transfer& t, const std::string& proxy,
                          const char* library_text) {
    const Peer peer = PeerOf(t.request->url, proxy);
    const Peer server = PeerOf(t.request->url, "");
    const std::string via = peer.proxy ? "the proxy " : "";
    switch (failure) {
        case HttpFailure::Connect: {
            long os_errno = 0;
            curl_easy_getinfo(t.curl, CURLINFO_OS_ERRNO, &os_errno);
            if (os_errno == ECONNREFUSED) return "Connection refused by " + via + peer.Text();
            return "No connection to " + via + peer.Text() +
                   (os_errno ? ": " + std::string(std::strerror(static_cast<int>(os_errno))) : "");
        }
        case HttpFailure::HostNotFound:
            return rc == CURLE_COULDNT_RESOLVE_PROXY ? "Proxy host not found: " + peer.host
                                                     : "Host not found: " + server.host;
        case HttpFailure::Timeout: return "No answer from " + peer.host + " within " + std::to_string(seconds) + " s";
        case HttpFailure::Tls: return "TLS handshake failed: " + TlsReason(library_text, server);
        case HttpFailure::CaFile: {
            const char* ca = std::getenv("SKIFFRAIL_HTTP_CA_FILE");
            return std::string("The certificate file ") + (ca && *ca ? ca : "of the system") + " cannot be read";
        }
        case HttpFailure::Proxy: {
            long code = 0;
            curl_easy_getinfo(t.curl, CURLINFO_HTTP_CONNECTCODE, &code);
            return "The proxy " + peer.Text() + " refused the connection to " + server.Text() + " (" +
                   std::to_string(code) + ")";
        }
        case HttpFailure::Invalid:
            return t.invalid_reason.empty() ? HttpFailureText(failure)
                                            : HttpFailureText(failure) + ": " + t.invalid_reason;
        case HttpFailure::Socket:
            if (rc == CURLE_GOT_NOTHING) return server.Text() + " closed the connection without an answer";
            if (rc == CURLE_PARTIAL_FILE)
                return "The connection to " + server.Text() + " ended before the answer was complete";
            return "The connection to " + via + peer.Text() + " broke";
        default: return HttpFailureText(failure);
    }
}

// The usual reason phrase for a status line that comes without one (HTTP/2 sends none).
std::string ReasonPhrase(int code) {
    static const std::pair<int, const char*> kPhrases[] = {
        {200, "OK"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {407, "Proxy Authentication Required"},
        {410, "Gone"},
        {416, "Range Not Satisfiable"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    for (const auto& [number, phrase] : kPhrases)
        if (number == code) return phrase;
    return {};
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
        if (host_port.port != default_port) (host += ':') += std::to_string(host_port.port);
    }
    curl_slist* raw = nullptr;
    auto add = [&raw](const std::string& line) { raw = curl_slist_append(raw, line.c_str()); };
    add(host);
    add(kAccept);
    add(kUserAgent);
    if (!request.head)
        add("Range: bytes=" + std::to_string(request.offset) + "-" +
            std::to_string(request.offset + request.count - 1));
    if (!request.head && keep && !request.if_range.empty()) add("If-Range: " + request.if_range);
    if (const std::string authorization = AuthorizationLine(request.login, request.password); !authorization.empty())
        add(authorization);
    return HeaderList(raw, curl_slist_free_all);
}

// No redirects; a request without a kept connection is HTTP/1.0 on a connection of its own,
// without a proxy. The headers, the proxy and the error buffer must outlive the transfer.
void SetOptions(Transfer& t, curl_slist* headers, const std::string& proxy, char* error_buffer) {
    CURL* c = t.curl;
    const HttpRequest& request = *t.request;
    // libcurl gets no user part (it would send an Authorization line of its own) and no byte
    // that it refuses in a URL.
    const std::string url = RequestUrl(request.url);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION,
                     static_cast<long>(t.keep ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // The proxy is chosen here (ProxyFor), so libcurl reads no proxy variable of its own.
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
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
    Cut overdue;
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
        if ((e.overdue = Overdue(t)).failure != HttpFailure::None) break;
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(multi, t.curl);
    return e;
}

// The failure, if any, of a finished transfer. A body refused on purpose, once everything wanted
// had arrived, is no failure.
HttpFailure Classify(const Ending& e, Transfer& t, long code) {
    if (e.overdue.failure != HttpFailure::None) return e.overdue.failure;
    // An answer without body bytes is judged here, by its head alone.
    if (e.rc == CURLE_OK || e.rc == CURLE_WRITE_ERROR) CheckAnswer(t, code);
    if (t.invalid) return HttpFailure::Invalid;
    if (t.ranges_ignored) return HttpFailure::RangesIgnored;
    if (e.rc == CURLE_WRITE_ERROR && t.stopped_on_purpose) return HttpFailure::None;
    // A proxy that refuses the tunnel answers CONNECT with an error status.
    long connect_code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    if (e.rc != CURLE_OK && connect_code >= 300) return HttpFailure::Proxy;
    return FailureOf(e.rc);
}

// A failed answer keeps its length fields, range size and validators but no status and no bytes.
void Finish(const Ending& e, Transfer& t, HttpResponse& response, const std::string& proxy, const char* library_text) {
    long code = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
    response.code = static_cast<int>(code);
    response.failure = Classify(e, t, code);
    if (response.failure != HttpFailure::None) {
        response.code = 0;
        response.status_text.clear();
        response.body.clear();
        response.whole = false;
        if (response.failure != HttpFailure::Stopped)
            response.failure_text =
                FailureTextOf(response.failure, e.rc, e.overdue.seconds ? e.overdue.seconds : t.connect.count(), t,
                              proxy, library_text);
    } else if (response.status_text == std::to_string(code)) {
        const std::string phrase = ReasonPhrase(response.code);
        if (!phrase.empty()) response.status_text += " " + phrase;
    }
}

}  // namespace

std::string HttpFailureText(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::None: return {};
        case HttpFailure::Socket: return "Socket error";
        case HttpFailure::Connect: return "No connection";
        case HttpFailure::HostNotFound: return "Host not found";
        case HttpFailure::Timeout: return "No answer in time";
        case HttpFailure::Tls: return "TLS handshake failed";
        case HttpFailure::CaFile: return "The certificate file cannot be read";
        case HttpFailure::Proxy: return "The proxy refused the connection";
        case HttpFailure::Invalid: return "Invalid HTTP response";
        case HttpFailure::Certificate: return "Certificate not trusted";
        case HttpFailure::Address: return "Invalid address";
        case HttpFailure::RangesIgnored: return "The server does not support byte ranges";
        case HttpFailure::Stopped: return "Aborted";
        case HttpFailure::Redirect: return "Redirect not followed";
        case HttpFailure::Changed: return "The archive changed on the server during the listing";
        case HttpFailure::Replaced: return "The archive changed on the server since it was listed";
    }
    return {};
}

std::string FailureText(const HttpResponse& response) {
    return response.failure_text.empty() ? HttpFailureText(response.failure) : response.failure_text;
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
        response.failure_text = "The HTTP library could not start a request";
        return response;
    }
    Transfer t;
    StartTransfer(t, h.curl, request, response, connection != nullptr);
    const HeaderList headers = RequestHeaders(request, t.keep);
    const std::string proxy = t.keep ? ProxyFor(request.url) : std::string();
    char error_buffer[CURL_ERROR_SIZE] = {};
    SetOptions(t, headers.get(), proxy, error_buffer);
    Finish(RunTransfer(h.multi, t), t, response, proxy, error_buffer);
    return response;
}

}  // namespace skiffrail
