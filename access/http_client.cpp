#include "access/http_client.h"

#include <charconv>
#include <cstdlib>
#include <curl/curl.h>
#include <limits>
#include <memory>
#include <mutex>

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

struct Transfer {
    CURL* curl = nullptr;
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    bool status_seen = false;
    uint64_t skipped = 0;
    bool stopped_on_purpose = false;
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!t->status_seen) {
        t->status_seen = true;
        const size_t blank = line.find(' ');
        t->response->status_text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        return size * n;
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos && AsciiLower(line.substr(0, colon)) == "content-length") {
        size_t first = colon + 1;
        while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
        int64_t value = 0;
        const char* begin = line.data() + first;
        const char* end = line.data() + line.size();
        const auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc::result_out_of_range || (ec == std::errc() && ptr == end && value > kArchiveReach)) {
            t->response->length_kind = ContentLength::TooLarge;
            t->response->content_length = 0;
        } else if (ec == std::errc() && ptr == end && begin != end) {
            t->response->length_kind = ContentLength::Value;
            t->response->content_length = static_cast<int32_t>(value);
        } else {
            t->response->length_kind = ContentLength::Missing;
            t->response->content_length = 0;
        }
    }
    return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t total = size * n;
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    const uint64_t wanted = t->request->count;
    std::string& body = t->response->body;
    if (IsArchiveAnswer(static_cast<int>(code))) {
        size_t from = 0;
        if (code == 200 && t->skipped < t->request->offset) {
            // A server that ignores Range sends the archive from its first byte.
            const uint64_t skip = std::min<uint64_t>(total, t->request->offset - t->skipped);
            t->skipped += skip;
            from = static_cast<size_t>(skip);
        }
        const size_t take = static_cast<size_t>(std::min<uint64_t>(total - from, wanted - body.size()));
        body.append(data + from, take);
        if (body.size() < wanted) return total;
    }
    // Everything wanted has arrived, or the answer carries nothing wanted: close the connection.
    t->stopped_on_purpose = true;
    return 0;
}

HttpFailure FailureOf(CURLcode rc) {
    switch (rc) {
        case CURLE_OK: return HttpFailure::None;
        case CURLE_URL_MALFORMAT:
            return HttpFailure::Address;
        case CURLE_UNSUPPORTED_PROTOCOL:  // also an answer without a status line
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2:
        case CURLE_RANGE_ERROR:
            return HttpFailure::Invalid;
        case CURLE_PEER_FAILED_VERIFICATION:
            return HttpFailure::Certificate;
        default:
            return HttpFailure::Socket;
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
    }
    return {};
}

HttpResponse PerformHttpRequest(const HttpRequest& request) {
    GlobalInit();
    HttpResponse response;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        response.failure = HttpFailure::Socket;
        return response;
    }
    CURL* c = curl.get();
    Transfer t{c, &request, &response};

    // Host without the port, then the fixed lines; libcurl keeps this order for headers it is given.
    std::string host = "Host: " + HostPortOf(request.url).host;
    curl_slist* raw = nullptr;
    auto add = [&raw](const std::string& line) { raw = curl_slist_append(raw, line.c_str()); };
    add(host);
    add(kAccept);
    add(kUserAgent);
    if (!request.head)
        add("Range: bytes=" + std::to_string(request.offset) + "-" + std::to_string(request.offset + request.count - 1));
    if (!request.login.empty()) add("Authorization: Basic " + Base64(request.login + ":" + request.password));
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw, curl_slist_free_all);

    // libcurl gets no user part (it would send an Authorization line of its own) and no byte
    // that it refuses in a URL.
    const std::string url = RequestUrl(request.url);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, SecondsFromEnv("SKIFFRAIL_HTTP_CONNECT_TIMEOUT", 15));
    // A transfer that receives nothing for this long has stalled.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, SecondsFromEnv("SKIFFRAIL_HTTP_IDLE_TIMEOUT", 30));
    if (const char* ca = std::getenv("SKIFFRAIL_HTTP_CA_FILE"); ca && *ca) {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca);
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (request.head) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);

    const CURLcode rc = curl_easy_perform(c);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    response.code = static_cast<int>(code);
    if (rc == CURLE_WRITE_ERROR && t.stopped_on_purpose) return response;
    response.failure = FailureOf(rc);
    if (response.failure != HttpFailure::None) {
        response.code = 0;
        response.status_text.clear();
        response.body.clear();
    }
    return response;
}

}  // namespace skiffrail
