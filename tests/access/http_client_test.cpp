// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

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

}  // namespace
}  // namespace skiffrail
