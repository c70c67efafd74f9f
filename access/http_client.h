#pragma once

#include <cstdint>
#include <string>

namespace skiffrail {

// One HTTP/1.0 request on a fresh connection: no redirects, no proxy, the request lines in a
// fixed order (request line, Host without the port, Accept, User-Agent, Range, Authorization).
struct HttpRequest {
    std::string url;  // without credentials
    bool head = true;
    std::string login;  // no Authorization line when empty
    std::string password;
    // GET only: the bytes wanted. A 206 body gives its first count bytes; a 200 body (a server
    // that ignores Range) gives its bytes from offset on. Reading stops once they have arrived.
    uint64_t offset = 0;
    uint64_t count = 0;
};

enum class HttpFailure {
    None,
    Socket,       // the connection could not be made, broke, or stayed silent too long
    Invalid,      // an answer that is not HTTP
    Certificate,  // the server's certificate is not trusted
    Address,      // an address the client cannot use
};

enum class ContentLength { Missing, Value, TooLarge };

struct HttpResponse {
    HttpFailure failure = HttpFailure::None;
    int code = 0;
    std::string status_text;  // the status line without its first word
    ContentLength length_kind = ContentLength::Missing;
    int32_t content_length = 0;  // a missing or unreadable value reads 0
    std::string body;            // the wanted bytes of a GET (at most count)
};

// Whether an answer carries the archive: 206 with the range, or 200 with the whole file.
constexpr bool IsArchiveAnswer(int code) { return code == 200 || code == 206; }

HttpResponse PerformHttpRequest(const HttpRequest& request);

// The text for a failure that has no status: "Socket error", "Invalid HTTP response", ...
std::string HttpFailureText(HttpFailure failure);

std::string Base64(const std::string& bytes);

}  // namespace skiffrail
