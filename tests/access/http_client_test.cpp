#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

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

}  // namespace
}  // namespace skiffrail
