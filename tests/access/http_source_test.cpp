#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "access/block_reader.h"
#include "access/http_source.h"
#include "core/listing_state.h"
#include "support/scripted_server.h"

namespace skiffrail {
namespace {

using test::HttpAnswer;
using test::ScriptedServer;

std::string Archive(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

class HttpSourceTest : public testing::Test {
protected:
    // A new source for a new listing of address.
    void UseAddress(const std::string& address, const std::string& login = "", const std::string& password = "") {
        thread_.ResetOutcome();
        source_ = std::make_unique<HttpSource>(HttpTarget{address, login, password}, false, thread_);
        reader_ = std::make_unique<BlockReader>(buffer_, source_.get());
    }
    void Use(const ScriptedServer& server, const std::string& path = "/dir/a.zip") { UseAddress(server.Url(path)); }
    void ProbeHttp() { probe_ = source_->Probe(); }
    void ReadBlock(uint64_t offset, uint64_t count) { reader_->ReadBlock(offset, count); }
    int64_t GetArchiveSize() { return reader_->GetArchiveSize(); }
    std::string Buffer(size_t n) { return std::string(reinterpret_cast<const char*>(buffer_.data()), n); }

    TThreadInfo thread_;
    BlockBuffer buffer_{};
    HttpProbe probe_;
    std::unique_ptr<HttpSource> source_;
    std::unique_ptr<BlockReader> reader_;
};

const std::string kAccept = "Accept: text/html, */*\r\n";
const std::string kAgent = "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

TEST_F(HttpSourceTest, RequestLinesComeInTheirOrder) {
    const std::string archive = Archive(300);
    ScriptedServer server([&](const std::string& head) { return test::RangeAnswer(archive, head); });
    UseAddress(server.Url("/dir/a.zip"), "ann", "pw");
    ProbeHttp();
    ReadBlock(4, 256);
    source_->SetCredentials("", "ignored");
    ReadBlock(0, 4);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], "HEAD /dir/a.zip HTTP/1.0\r\nHost: 127.0.0.1\r\n" + kAccept + kAgent +
                               "Authorization: Basic YW5uOnB3\r\n\r\n");
    EXPECT_EQ(requests[1], "GET /dir/a.zip HTTP/1.0\r\nHost: 127.0.0.1\r\n" + kAccept + kAgent +
                               "Range: bytes=4-259\r\nAuthorization: Basic YW5uOnB3\r\n\r\n");
    EXPECT_EQ(requests[2], "GET /dir/a.zip HTTP/1.0\r\nHost: 127.0.0.1\r\n" + kAccept + kAgent +
                               "Range: bytes=0-3\r\n\r\n")
        << "no Authorization line without a login";
    EXPECT_EQ(probe_.code, 200);
    EXPECT_EQ(probe_.text, "200 OK");
}

TEST_F(HttpSourceTest, OneBlockCacheServesReadsInsideTheLastBlock) {
    const std::string archive = Archive(5000);
    ScriptedServer server([&](const std::string& head) { return test::RangeAnswer(archive, head); });
    Use(server);
    struct Step {
        uint64_t offset, count;
        bool request;
    };
    const Step steps[] = {
        {4, 256, true},    {30, 10, false},  {4, 256, false},  {258, 4, true},
        {0, 3000, true},   {2040, 12, false}, {2050, 10, true}, {0, 4, true},
    };
    size_t expected_requests = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.count << " at " << s.offset);
        ReadBlock(s.offset, s.count);
        expected_requests += s.request;
        EXPECT_EQ(server.Requests().size(), expected_requests);
        EXPECT_EQ(Buffer(s.count), archive.substr(s.offset, s.count));
    }
    // The cache holds the last block, up to its size.
    ReadBlock(1, 3);
    EXPECT_EQ(server.Requests().size(), expected_requests);
    ReadBlock(0, 3000);
    ReadBlock(HttpSource::kCacheSize - 4, 4);
    EXPECT_EQ(server.Requests().size(), expected_requests + 1);
    ReadBlock(HttpSource::kCacheSize - 3, 4);
    EXPECT_EQ(server.Requests().size(), expected_requests + 2);

    Use(server);  // a new listing never takes the last one's bytes
    const size_t before = server.Requests().size();
    ReadBlock(HttpSource::kCacheSize - 3, 4);
    EXPECT_EQ(server.Requests().size(), before + 1);
    EXPECT_EQ(thread_.Outcome, OutcomeCode::Done);
}

// A server that ignores Range costs one download of a small archive, read from memory after;
// a large one, or one of unknown size, is refused at its first answer.
TEST_F(HttpSourceTest, ServerThatIgnoresRangeIsDownloadedAtMostOnce) {
    const std::string archive = Archive(4 << 20);
    ScriptedServer server([&](const std::string&) { return ScriptedServer::Answer{HttpAnswer("200 OK", archive)}; });
    Use(server);
    ReadBlock(1000, 256);
    EXPECT_EQ(Buffer(256), archive.substr(1000, 256));
    for (uint64_t offset = 0; offset < archive.size(); offset += 100000) {
        ReadBlock(offset, 300);
        ASSERT_EQ(Buffer(300), archive.substr(offset, 300)) << "at " << offset;
    }
    ReadBlock(archive.size() - 4, 8);
    EXPECT_EQ(Buffer(8), archive.substr(archive.size() - 4) + std::string(4, '\0'));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_LE(server.BytesSent(), archive.size() + 200) << "one download";
    EXPECT_EQ(thread_.Outcome, OutcomeCode::Done);

    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\n";
    const std::pair<const char*, std::string> refused[] = {
        {"over the limit", head + archive},
        {"of unknown size", HttpAnswer("200 OK", archive, "", false)},
    };
    for (const auto& [what, answer] : refused) {
        SCOPED_TRACE(what);
        ScriptedServer big([&](const std::string&) { return ScriptedServer::Answer{answer}; });
        Use(big);
        buffer_.fill(0xEE);
        ReadBlock(1000, 256);
        EXPECT_EQ(Buffer(256), std::string(256, '\0'));
        EXPECT_EQ(thread_.OutcomeText(), "Error: The server does not support byte ranges");
        EXPECT_LT(big.BytesSent(), archive.size()) << "not downloaded";
    }
}

// Reads end by their deadline when a body trickles in, and when the server falls silent.
TEST_F(HttpSourceTest, SlowBodiesEndByTheirDeadline) {
    ::setenv("SKIFFRAIL_HTTP_CONNECT_TIMEOUT", "1", 1);
    ::setenv("SKIFFRAIL_HTTP_IDLE_TIMEOUT", "2", 1);
    const std::string body(256, 'b');
    const std::pair<const char*, ScriptedServer::Answer> answers[] = {
        {"a byte a second", {HttpAnswer("206 Partial Content", body), false, std::chrono::milliseconds(1000)}},
        {"silent after the head", {HttpAnswer("206 Partial Content", body), false, std::chrono::hours(1)}},
    };
    for (const auto& [what, answer] : answers) {
        SCOPED_TRACE(what);
        ScriptedServer server([&](const std::string&) { return answer; });
        Use(server);
        const auto start = std::chrono::steady_clock::now();
        ReadBlock(0, 256);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "bounded, not 256 s";
        EXPECT_EQ(thread_.Outcome, OutcomeCode::Aborted);
        EXPECT_EQ(thread_.EndText(), "Error: Socket error");
    }
    ::unsetenv("SKIFFRAIL_HTTP_CONNECT_TIMEOUT");
    ::unsetenv("SKIFFRAIL_HTTP_IDLE_TIMEOUT");
}

struct AnswerCase {
    const char* name;
    std::string answer;
    std::string delivered;  // what ReadBlock(0, 8) leaves in the buffer
    OutcomeCode outcome;
    std::string failure = "";  // the text the source ended the listing with
};

TEST_F(HttpSourceTest, BlockReadAnswers) {
    const std::string zeros(8, '\0');
    const AnswerCase cases[] = {
        {"short 206 body", HttpAnswer("206 Partial Content", "PK\x03"), std::string("PK\x03") + std::string(5, '\0'),
         OutcomeCode::Done},
        {"chunked 206 body",
         "HTTP/1.1 206 Partial Content\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nPK\x03\r\n5\r\n\x04"
         "abcd\r\n0\r\n\r\n",
         "PK\x03\x04" "abcd", OutcomeCode::Done},
        {"206 without length, until close", HttpAnswer("206 Partial Content", "PK\x03\x04xyzw", "", false),
         "PK\x03\x04xyzw", OutcomeCode::Done},
        {"206 with the range asked for", HttpAnswer("206 Partial Content", "PK\x03\x04" "abcd", "Content-Range: bytes 0-7/100\r\n"),
         "PK\x03\x04" "abcd", OutcomeCode::Done},
        {"an interim 100 Continue first",
         "HTTP/1.1 100 Continue\r\n\r\n" + HttpAnswer("206 Partial Content", "PK\x03\x04" "abcd"), "PK\x03\x04" "abcd",
         OutcomeCode::Done},
        {"other success status: nothing delivered", HttpAnswer("204 No Content", ""), zeros, OutcomeCode::Aborted,
         "Error: 204 No Content"},
        {"401 in the middle of a walk", HttpAnswer("401 Unauthorized", "no"), zeros, OutcomeCode::Aborted,
         "Error: 401 Unauthorized"},
        {"416 past the end", HttpAnswer("416 Range Not Satisfiable", ""), zeros, OutcomeCode::Aborted,
         "Error: 416 Range Not Satisfiable"},
        {"301 not followed", HttpAnswer("301 Moved Permanently", "", "Location: /b.zip\r\n"), zeros, OutcomeCode::Aborted,
         "Error: 301 Moved Permanently"},
        {"connection closed without an answer", "", zeros, OutcomeCode::Aborted, "Error: Socket error"},
        {"body shorter than its length", "HTTP/1.1 206 Partial Content\r\nContent-Length: 8\r\n\r\nPK", zeros,
         OutcomeCode::Aborted, "Error: Socket error"},
        {"no status line", "garbage\r\n\r\n", zeros, OutcomeCode::Failed, "Error: Invalid HTTP response"},
        {"206 from another offset", HttpAnswer("206 Partial Content", "MSCF" "abcd", "Content-Range: bytes 8-15/100\r\n"),
         zeros, OutcomeCode::Failed, "Error: Invalid HTTP response"},
        {"gzip-encoded 206", HttpAnswer("206 Partial Content", "\x1F\x8B\x08\x00" "abcd", "Content-Encoding: gzip\r\n"),
         zeros, OutcomeCode::Failed, "Error: Invalid HTTP response"},
        {"unreadable Content-Range", HttpAnswer("206 Partial Content", "PK\x03\x04" "abcd", "Content-Range: 0-7\r\n"), zeros,
         OutcomeCode::Failed, "Error: Invalid HTTP response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](const std::string&) { return ScriptedServer::Answer{c.answer}; });
        Use(server);
        buffer_.fill(0xEE);
        ReadBlock(0, 8);
        EXPECT_EQ(Buffer(8), c.delivered);
        EXPECT_EQ(thread_.Outcome, c.outcome);
        EXPECT_EQ(thread_.EndText(), c.failure);
        EXPECT_EQ(server.Requests().size(), 1u);
    }
    EXPECT_EQ(thread_.OutcomeText(), "Error: Invalid HTTP response");
}

struct ProbeCase {
    const char* name;
    std::string answer;
    int32_t code;
    std::string text;
    int64_t size;
    OutcomeCode size_outcome;
};

TEST_F(HttpSourceTest, ProbeAndSizeQuery) {
    const ProbeCase cases[] = {
        {"size", HttpAnswer("200 OK", "", "Content-Length: 5000\r\n", false), 200, "200 OK", 5000, OutcomeCode::Done},
        {"after an interim 100 Continue",
         "HTTP/1.1 100 Continue\r\nX-Note: interim\r\n\r\n" + HttpAnswer("200 OK", "", "Content-Length: 5000\r\n", false),
         200, "200 OK", 5000, OutcomeCode::Done},
        {"no Content-Length", HttpAnswer("200 OK", "", "", false), 200, "200 OK", -1, OutcomeCode::Done},
        // The HTTP library refuses such an answer as a whole.
        {"unreadable Content-Length", HttpAnswer("200 OK", "", "Content-Length: lots\r\n", false), 0,
         "Invalid HTTP response", -1, OutcomeCode::Failed},
        {"redirect", HttpAnswer("301 Moved Permanently", "", "Location: http://127.0.0.1:1/\r\n"), 301,
         "301 Moved Permanently", -1, OutcomeCode::Aborted},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", 404, "404 Not Found", -1, OutcomeCode::Aborted},
        {"past 4 GiB", HttpAnswer("200 OK", "", "Content-Length: 5000000000\r\n", false), 200, "200 OK",
         5000000000, OutcomeCode::Done},
        {"past 64 bits: unknown", HttpAnswer("200 OK", "", "Content-Length: 99999999999999999999\r\n", false), 200,
         "200 OK", -1, OutcomeCode::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](const std::string&) { return ScriptedServer::Answer{c.answer}; });
        Use(server);
        ProbeHttp();
        EXPECT_EQ(probe_.code, c.code);
        EXPECT_EQ(probe_.text, c.text);
        EXPECT_EQ(GetArchiveSize(), c.size);
        EXPECT_EQ(thread_.Outcome, c.size_outcome);
        EXPECT_EQ(server.Requests().size(), 2u) << "one request each, no redirect followed";
    }
}

TEST_F(HttpSourceTest, ConnectionFailuresAreSocketErrors) {
    int port;
    {
        ScriptedServer gone([](const std::string&) { return ScriptedServer::Answer{}; });
        port = gone.Port();
    }
    UseAddress("http://127.0.0.1:" + std::to_string(port) + "/a.zip");
    ProbeHttp();
    EXPECT_EQ(probe_.code, 0);
    EXPECT_EQ(probe_.text, "Socket error");
    buffer_.fill(0xEE);
    ReadBlock(0, 4);
    EXPECT_EQ(Buffer(4), std::string(4, '\0'));
    EXPECT_EQ(thread_.Outcome, OutcomeCode::Aborted);

    ::setenv("SKIFFRAIL_HTTP_IDLE_TIMEOUT", "1", 1);
    ScriptedServer silent([](const std::string&) { return ScriptedServer::Answer{"", true}; });
    Use(silent);
    ProbeHttp();
    ::unsetenv("SKIFFRAIL_HTTP_IDLE_TIMEOUT");
    EXPECT_EQ(probe_.code, 0);
    EXPECT_EQ(probe_.text, "Socket error");
}

}  // namespace
}  // namespace skiffrail
