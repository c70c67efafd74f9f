// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace skiffrail {

// One request, its redirects not followed: the caller decides where to go next. The request
// lines come in a fixed order (request line, Host, Accept, User-Agent, Range, If-Range,
// Authorization). Without a connection it is HTTP/1.0 on a fresh connection with Host without the
// port, and no proxy. On an HttpConnection it is HTTP/1.1 on the connection kept open from the
// last request (HTTP/2 over TLS when the server offers it), with the port in Host when it is not
// the default, through the proxy that the environment names for the address (ProxyFor, in
// http_proxy.h).
struct HttpRequest {
    std::string url;  // without credentials
    bool head = true;
    std::string login;  // no Authorization line when empty (AuthorizationLine, in http_auth.h)
    std::string password;
    // GET only: the bytes wanted. A 206 body gives its first count bytes, and must be the range
    // from offset on, not encoded. A 200 (a server that ignores Range) gives the whole archive
    // when its Content-Length is at most kWholeArchiveLimit, else fails as RangesIgnored; bytes
    // past that length fail it as Invalid, and so does a 200 or 206 that gives both a length and a
    // chunked body. Reading stops once the bytes wanted have arrived (on a kept connection, at
    // the answer's end, unless only the server's close can end it). A head of more than 256 KiB
    // is Invalid. A 206 may bring fewer bytes: the caller, who knows the size, judges that.
    uint64_t offset = 0;
    uint64_t count = 0;
    // GET on a kept connection only: sent as If-Range, so that a changed archive comes as 200.
    std::string if_range;
    // True when the listing asks the request to end now. Asked on the calling thread about every
    // tenth of a second while the transfer runs; an empty function never stops.
    std::function<bool()> stop;
};

// The largest archive read whole from a server that ignores Range.
inline constexpr int32_t kWholeArchiveLimit = 16 << 20;

enum class HttpFailure {
    None,
    Socket,         // the connection broke, or closed without an answer
    Connect,        // no connection: refused, or the network unreachable
    HostNotFound,   // the server's or the proxy's name does not resolve
    Timeout,        // no connection or no answer within the time allowed
    Tls,            // the TLS handshake failed
    CaFile,         // SKIFFRAIL_HTTP_CA_FILE cannot be read
    Proxy,          // the proxy refused the tunnel
    Invalid,        // an answer that is not HTTP
    Certificate,    // the server's certificate is not trusted
    Address,        // an address the client cannot use
    RangesIgnored,  // a 200 to a ranged GET, and the archive too large or of unknown size
    Stopped,        // the request's stop said to end
    Redirect,       // a redirect that is not followed (a loop, too many, https to http)
    Changed,        // the archive is not the one that the first answer described
    Replaced,       // the archive is not the one that its listing read
};

enum class ContentLength { Missing, Value };

struct HttpResponse {
    HttpFailure failure = HttpFailure::None;
    // What went wrong in the user's words ("Connection refused by 127.0.0.1:8080"), for every
    // failure but Stopped; empty with None.
    std::string failure_text;
    int code = 0;
    std::string status_text;  // the status line without its first word
    ContentLength length_kind = ContentLength::Missing;
    int64_t content_length = 0;  // a missing or unreadable value reads 0
    std::string body;            // the wanted bytes of a GET (at most count), or the whole archive
    bool whole = false;          // a 200 to a GET: body holds the whole archive
    int64_t range_total = -1;    // the size after "/" in a 206's Content-Range; -1 when not given
    // Kept with a failure too.
    std::string location;       // a redirect's Location, as sent
    std::string etag;           // the ETag, as sent (quotes and "W/" included)
    std::string last_modified;  // the Last-Modified date, as sent
    std::string realm;          // the first WWW-Authenticate challenge's realm (RealmOf, in http_auth.h)
};

// A connection kept open from one request to the next (one per server, redirects included);
// libcurl opens a new one when the server has closed it. One thread uses it at a time.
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

// Whether an answer sends the client elsewhere, to its Location.
constexpr bool IsRedirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

// Sends the request and reads its answer. The transfer ends, as a Timeout failure, when nothing
// arrives for the idle time (SKIFFRAIL_HTTP_IDLE_TIMEOUT, after the connect time) or when its
// deadline passes (connect and idle time, and a second for every 16 KiB wanted); and within a
// tenth of a second of the request's stop turning true, as Stopped. An interim 1xx answer is
// skipped. A status line without its reason phrase (HTTP/2 sends none) gets the usual one.
HttpResponse PerformHttpRequest(const HttpRequest& request, HttpConnection* connection = nullptr);

// The text for a kind of failure, without its particulars: "Socket error", "Invalid HTTP
// response", ...
std::string HttpFailureText(HttpFailure failure);
// The response's own failure text, else its kind's.
std::string FailureText(const HttpResponse& response);

}  // namespace skiffrail
