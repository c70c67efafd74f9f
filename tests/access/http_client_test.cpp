#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "access/http_client.h"
#include "support/scripted_server.h"

namespace skiffrail {
namespace {

using test::ScriptedServer;

// A server that takes the request and then says nothing would hold the transfer for the whole
// idle time; the request's stop ends it long before, on its own handles and on a kept connection.
TEST(HttpClientTest, StopEndsATransferToASilentServer) {
    ::setenv("SKIFFRAIL_HTTP_IDLE_TIMEOUT", "60", 1);
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept connection" : "own connection");
        ScriptedServer server([](const std::string&) { return ScriptedServer::Answer{"", true}; });
        const auto connection = kept ? std::make_unique<HttpConnection>() : nullptr;
        HttpRequest request;
        request.url = server.Url("/a.zip");
        request.head = false;
        request.count = 64;
        // Stops once the request has reached the server, so that the stop cuts a running transfer.
        request.stop = [&server] { return !server.Requests().empty(); };

        const auto start = std::chrono::steady_clock::now();
        const HttpResponse r = PerformHttpRequest(request, connection.get());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "not the idle time";
        EXPECT_EQ(r.failure, HttpFailure::Stopped);
        EXPECT_EQ(HttpFailureText(r.failure), "Aborted");
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.body.empty());
        EXPECT_EQ(server.Requests().size(), 1u);
    }
    ::unsetenv("SKIFFRAIL_HTTP_IDLE_TIMEOUT");
}

// The realm a login question names, from what servers send in WWW-Authenticate.
TEST(HttpClientTest, RealmOfAChallenge) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(Basic realm="Staff only")", "Staff only"},
        {R"(Basic realm="Staff only", charset="UTF-8")", "Staff only"},
        {R"(Basic charset="UTF-8", REALM = "x")", "x"},
        {"Basic realm=bare, charset=UTF-8", "bare"},
        {R"(Basic realm="say \"hi\" \\ there")", R"(say "hi" \ there)"},
        {R"(Digest nonce="realm=not-this", realm="this")", "this"},
        {R"(Basic myrealm="no", realm="yes")", "yes"},
        {"Basic realm=\"a\x01\tb\x7f\"", "ab"},
        {"Negotiate", ""},
        {R"(Basic realm="unterminated)", "unterminated"},
        {"Basic realm=\"" + std::string(300, 'r') + "\"", std::string(kLongestRealm, 'r')},
        // Cut before a character whose bytes would be split.
        {"Basic realm=\"" + std::string(kLongestRealm - 1, 'r') + "\xD0\x96\"", std::string(kLongestRealm - 1, 'r')},
    };
    for (const auto& [challenge, realm] : cases) EXPECT_EQ(RealmOf(challenge), realm) << challenge;
}

struct ProxyCase {
    const char* url;
    std::vector<std::pair<const char*, const char*>> env;
    std::string proxy;
};

// The proxy variables as curl reads them.
TEST(HttpClientTest, ProxyForAnAddress) {
    const char* const kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                  "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    const ProxyCase cases[] = {
        {"http://example.com/a.zip", {}, ""},
        {"http://example.com/a.zip", {{"http_proxy", "http://p:3128"}}, "http://p:3128"},
        {"http://example.com/a.zip", {{"HTTP_PROXY", "http://p:3128"}}, ""},
        {"https://example.com/a.zip", {{"http_proxy", "http://p:3128"}}, ""},
        {"https://example.com/a.zip", {{"HTTPS_PROXY", "http://u:pw@s:8080"}}, "http://u:pw@s:8080"},
        {"https://example.com/a.zip", {{"https_proxy", "s1"}, {"HTTPS_PROXY", "s2"}}, "s1"},
        {"http://example.com/a.zip", {{"ALL_PROXY", "socks5://a:1080"}}, "socks5://a:1080"},
        {"http://example.com/a.zip", {{"http_proxy", "h"}, {"all_proxy", "a"}}, "h"},
        {"http://www.example.com/a.zip", {{"http_proxy", "h"}, {"no_proxy", "example.com"}}, ""},
        {"http://example.com/a.zip", {{"http_proxy", "h"}, {"NO_PROXY", " other.org, .example.com"}}, ""},
        {"http://notexample.com/a.zip", {{"http_proxy", "h"}, {"no_proxy", "example.com"}}, "h"},
        {"http://EXAMPLE.com:8080/a.zip", {{"http_proxy", "h"}, {"no_proxy", "example.COM"}}, ""},
        {"http://10.1.2.3/a.zip", {{"http_proxy", "h"}, {"no_proxy", "10.0.0.0/8"}}, ""},
        {"http://11.1.2.3/a.zip", {{"http_proxy", "h"}, {"no_proxy", "10.0.0.0/8"}}, "h"},
        {"http://[::1]:8080/a.zip", {{"http_proxy", "h"}, {"no_proxy", "::1"}}, ""},
        {"http://example.com/a.zip", {{"http_proxy", "h"}, {"no_proxy", "*"}}, ""},
    };
    for (const auto& c : cases) {
        for (const char* name : kNames) ::unsetenv(name);
        std::string trace = c.url;
        for (const auto& [name, value] : c.env) {
            ::setenv(name, value, 1);
            trace += std::string(" ") + name + "=" + value;
        }
        EXPECT_EQ(ProxyFor(c.url), c.proxy) << trace;
    }
    for (const char* name : kNames) ::unsetenv(name);
}

}  // namespace
}  // namespace skiffrail
