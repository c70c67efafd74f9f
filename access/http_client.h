#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace skiffrail {

// One request: no redirects, no proxy, the request lines in a fixed order (request line, Host,
// Accept, User-Agent, Range, Authorization). Without a connection it is HTTP/1.0 on a fresh
// connection with Host without the port; on an HttpConnection it is HTTP/1.1 on the connection
// kept open from the last request, with the port in Host when it is not the default.
struct HttpRequest {
    std::string url;  // without credentials
    bool head = true;
    std::string login;  // no Authorization line when empty
    std::string password;
    // GET only: the bytes wanted. A 206 body gives its first count bytes, and must be the range
    // from offset on, not encoded. A 200 (a server that ignores Range) gives the whole archive
    // when its Content-Length is at most kWholeArchiveLimit, else fails as RangesIgnored.
    // Reading stops once the bytes wanted have arrived.
    uint64_t offset = 0;
    uint64_t count = 0;
    // True when the listing asks the request to end now. Asked on the calling thread about every
    // tenth of a second while the transfer runs; an empty function never stops.
    std::function<bool()> stop;
};

// The largest archive read whole from a server that ignores Range.
inline constexpr int32_t kWholeArchiveLimit = 16 << 20;

enum class HttpFailure {
    None,
    Socket,         // the connection could not be made, broke, or stayed silent too long
    Invalid,        // an answer that is not HTTP
    Certificate,    // the server's certificate is not trusted
    Address,        // an address the client cannot use
    RangesIgnored,  // a 200 to a ranged GET, and the archive too large or of unknown size
    Stopped,        // the request's stop said to end
};

enum class ContentLength { Missing, Value };

struct HttpResponse {
    HttpFailure failure = HttpFailure::None;
    int code = 0;
    std::string status_text;  // the status line without its first word
    ContentLength length_kind = ContentLength::Missing;
    int64_t content_length = 0;  // a missing or unreadable value reads 0
    std::string body;            // the wanted bytes of a GET (at most count), or the whole archive
    bool whole = false;          // a 200 to a GET: body holds the whole archive
    int64_t range_total = -1;    // the size after "/" in a 206's Content-Range; -1 when not given
};

// A connection kept open from one request to the next; libcurl opens a new one when the server
// has closed it. One thread uses it at a time.
class HttpConnection {
public:
    HttpConnection();
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

private:
    friend HttpResponse PerformHttpRequest(const HttpRequest& request, HttpConnection* connection);
    void* curl_ = nullptr;   // CURL*
    void* multi_ = nullptr;  // CURLM*, which holds the open connection between requests
};

// Whether an answer carries the archive: 206 with the range, or 200 with the whole file.
constexpr bool IsArchiveAnswer(int code) { return code == 200 || code == 206; }

// Sends the request and reads its answer. The transfer ends, as a Socket failure, when nothing
// arrives for the idle time (SKIFFRAIL_HTTP_IDLE_TIMEOUT, after the connect time) or when its
// deadline passes (connect and idle time, and a second for every 16 KiB wanted); and within a
// tenth of a second of the request's stop turning true, as Stopped. An interim 1xx answer is
// skipped.
HttpResponse PerformHttpRequest(const HttpRequest& request, HttpConnection* connection = nullptr);

// The text for a failure that has no status: "Socket error", "Invalid HTTP response", ...
std::string HttpFailureText(HttpFailure failure);

std::string Base64(const std::string& bytes);

}  // namespace skiffrail
