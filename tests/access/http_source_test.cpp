// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <tuple>

#include "access/block_reader.h"
#include "access/http_client.h"
#include "access/http_source.h"
#include "core/listing_state.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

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
        source_ = std::make_unique<HttpSource>(HttpTarget{address, login, password, listed_}, fast_, thread_);
        reader_ = std::make_unique<BlockReader>(buffer_, source_.get());
    }
    void Use(const ScriptedServer& server, const std::string& path = "/dir/a.zip") { UseAddress(server.Url(path)); }
    void ProbeHttp() { probe_ = source_->Probe(); }
    void ReadBlock(uint64_t offset, uint64_t count) { reader_->ReadBlock(offset, count); }
    int64_t GetArchiveSize() { return reader_->GetArchiveSize(); }
    std::string Buffer(size_t n) { return std::string(reinterpret_cast<const char*>(buffer_.data()), n); }

    bool fast_ = false;
    std::optional<ArchiveVersion> listed_;  // an extraction's source: the version its listing read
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
    EXPECT_EQ(requests[2],
              "GET /dir/a.zip HTTP/1.0\r\nHost: 127.0.0.1\r\n" + kAccept + kAgent + "Range: bytes=0-3\r\n\r\n")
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
        {4, 256, true},  {30, 10, false},   {4, 256, false},  {258, 4, true},
        {0, 3000, true}, {2040, 12, false}, {2050, 10, true}, {0, 4, true},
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
    // The deadline: the connect and idle times; the silence: the idle time.
    const std::tuple<const char*, ScriptedServer::Answer, const char*> answers[] = {
        {"a byte a second", {HttpAnswer("206 Partial Content", body), false, std::chrono::milliseconds(1000)}, "3"},
        {"silent after the head", {HttpAnswer("206 Partial Content", body), false, std::chrono::hours(1)}, "2"},
    };
    for (const auto& [what, answer, seconds] : answers) {
        SCOPED_TRACE(what);
        ScriptedServer server([&](const std::string&) { return answer; });
        Use(server);
        const auto start = std::chrono::steady_clock::now();
        ReadBlock(0, 256);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "bounded, not 256 s";
        EXPECT_EQ(thread_.Outcome, OutcomeCode::Failed);
        EXPECT_EQ(thread_.EndText(), std::string("Error: No answer from 127.0.0.1 within ") + seconds + " s");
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
        // Nothing says that the archive ends after these 3 bytes: the other 5 did not arrive, and
        // reading them as zeros would list a damaged archive, or none, from a broken answer.
        {"short 206 body, the size unknown", HttpAnswer("206 Partial Content", "PK\x03"), zeros, OutcomeCode::Failed,
         "Error: Invalid HTTP response: the server sent 3 of the 8 bytes asked for at offset 0"},
        {"chunked 206 body",
         "HTTP/1.1 206 Partial Content\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nPK\x03\r\n5\r\n\x04"
         "abcd\r\n0\r\n\r\n",
         "PK\x03\x04"
         "abcd",
         OutcomeCode::Done},
        {"206 without length, until close", HttpAnswer("206 Partial Content", "PK\x03\x04xyzw", "", false),
         "PK\x03\x04xyzw", OutcomeCode::Done},
        {"206 with the range asked for",
         HttpAnswer("206 Partial Content",
                    "PK\x03\x04"
                    "abcd",
                    "Content-Range: bytes 0-7/100\r\n"),
         "PK\x03\x04"
         "abcd",
         OutcomeCode::Done},
        {"an interim 100 Continue first",
         "HTTP/1.1 100 Continue\r\n\r\n" + HttpAnswer("206 Partial Content",
                                                      "PK\x03\x04"
                                                      "abcd"),
         "PK\x03\x04"
         "abcd",
         OutcomeCode::Done},
        {"other success status: nothing delivered", HttpAnswer("204 No Content", ""), zeros, OutcomeCode::Failed,
         "Error: 204 No Content"},
        {"401 in the middle of a walk", HttpAnswer("401 Unauthorized", "no"), zeros, OutcomeCode::Failed,
         "Error: 401 Unauthorized"},
        {"416 past the end", HttpAnswer("416 Range Not Satisfiable", ""), zeros, OutcomeCode::Failed,
         "Error: 416 Range Not Satisfiable"},
        {"301 not followed", HttpAnswer("301 Moved Permanently", "", "Location: /b.zip\r\n"), zeros,
         OutcomeCode::Failed, "Error: 301 Moved Permanently"},
        {"a status line without its reason", "HTTP/1.1 503\r\nContent-Length: 0\r\n\r\n", zeros, OutcomeCode::Failed,
         "Error: 503 Service Unavailable"},
        {"connection closed without an answer", "", zeros, OutcomeCode::Failed,
         "Error: {server} closed the connection without an answer"},
        {"body shorter than its length", "HTTP/1.1 206 Partial Content\r\nContent-Length: 8\r\n\r\nPK", zeros,
         OutcomeCode::Failed, "Error: The connection to {server} ended before the answer was complete"},
        {"no status line", "garbage\r\n\r\n", zeros, OutcomeCode::Failed, "Error: Invalid HTTP response"},
        {"206 from another offset",
         HttpAnswer("206 Partial Content",
                    "MSCF"
                    "abcd",
                    "Content-Range: bytes 8-15/100\r\n"),
         zeros, OutcomeCode::Failed, "Error: Invalid HTTP response"},
        {"gzip-encoded 206",
         HttpAnswer("206 Partial Content",
                    "\x1F\x8B\x08\x00"
                    "abcd",
                    "Content-Encoding: gzip\r\n"),
         zeros, OutcomeCode::Failed, "Error: Invalid HTTP response"},
        {"unreadable Content-Range",
         HttpAnswer("206 Partial Content",
                    "PK\x03\x04"
                    "abcd",
                    "Content-Range: 0-7\r\n"),
         zeros, OutcomeCode::Failed, "Error: Invalid HTTP response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](const std::string&) { return ScriptedServer::Answer{c.answer}; });
        Use(server);
        buffer_.fill(0xEE);
        ReadBlock(0, 8);
        EXPECT_EQ(Buffer(8), c.delivered);
        EXPECT_EQ(thread_.Outcome, c.outcome);
        EXPECT_EQ(thread_.EndText(), std::regex_replace(c.failure, std::regex("\\{server\\}"),
                                                        "127.0.0.1:" + std::to_string(server.Port())));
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
         "HTTP/1.1 100 Continue\r\nX-Note: interim\r\n\r\n" +
             HttpAnswer("200 OK", "", "Content-Length: 5000\r\n", false),
         200, "200 OK", 5000, OutcomeCode::Done},
        {"no Content-Length", HttpAnswer("200 OK", "", "", false), 200, "200 OK", -1, OutcomeCode::Done},
        // The HTTP library refuses such an answer as a whole.
        {"unreadable Content-Length", HttpAnswer("200 OK", "", "Content-Length: lots\r\n", false), 0,
         "Invalid HTTP response", -1, OutcomeCode::Failed},
        {"redirect", HttpAnswer("301 Moved Permanently", "", "Location: http://127.0.0.1:1/\r\n"), 301,
         "301 Moved Permanently", -1, OutcomeCode::Failed},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", 404, "404 Not Found", -1, OutcomeCode::Failed},
        {"past 4 GiB", HttpAnswer("200 OK", "", "Content-Length: 5000000000\r\n", false), 200, "200 OK", 5000000000,
         OutcomeCode::Done},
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

// The servers of a chain: 127.0.0.1 and localhost name two hosts on one scripted server.
std::string On(const std::string& host, const ScriptedServer& server, const std::string& path) {
    return "http://" + host + ":" + std::to_string(server.Port()) + path;
}

std::string RequestLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

// A fast source follows a chain of redirects (relative and absolute, to another host), drops the
// credentials at the host change and reads from where it led; the default source follows none.
TEST_F(HttpSourceTest, FastSourceFollowsRedirectsAndKeepsCredentialsToTheirHost) {
    const std::string archive = Archive(3000);
    std::unique_ptr<ScriptedServer> server;
    server = std::make_unique<ScriptedServer>([&](const std::string& head) {
        const std::string line = RequestLine(head);
        if (line.find(" /a.zip ") != std::string::npos)
            return ScriptedServer::Answer{HttpAnswer("302 Found", "", "Location: b.zip\r\n")};
        if (line.find(" /b.zip ") != std::string::npos)
            return ScriptedServer::Answer{HttpAnswer("301 Moved Permanently", "moved",
                                                     "Location: " + On("localhost", *server, "/dir/c.zip") + "\r\n")};
        if (line.find(" /dir/c.zip ") != std::string::npos)
            return ScriptedServer::Answer{HttpAnswer("307 Temporary Redirect", "", "Location: ../d%20e.zip\r\n")};
        return test::RangeAnswer(archive, head);
    });
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "default");
        fast_ = fast;
        const size_t before = server->Requests().size();
        UseAddress(On("127.0.0.1", *server, "/a.zip"), "ann", "pw");
        ProbeHttp();
        if (!fast) {
            EXPECT_EQ(probe_.code, 302);
            EXPECT_EQ(probe_.text, "302 Found");
            EXPECT_EQ(source_->Address(), On("127.0.0.1", *server, "/a.zip"));
            EXPECT_EQ(server->Requests().size(), before + 1);
            continue;
        }
        EXPECT_EQ(probe_.code, 200);
        EXPECT_EQ(source_->Address(), On("localhost", *server, "/d%20e.zip"));
        EXPECT_EQ(GetArchiveSize(), 3000);
        ReadBlock(100, 200);
        EXPECT_EQ(Buffer(200), archive.substr(100, 200));
        EXPECT_EQ(thread_.Outcome, OutcomeCode::Done);

        const auto requests = server->Requests();
        const std::string port = std::to_string(server->Port());
        const std::pair<std::string, bool> expected[] = {
            {"HEAD /a.zip HTTP/1.1\r\nHost: 127.0.0.1:" + port, true},
            {"HEAD /b.zip HTTP/1.1\r\nHost: 127.0.0.1:" + port, true},
            {"HEAD /dir/c.zip HTTP/1.1\r\nHost: localhost:" + port, false},
            {"HEAD /d%20e.zip HTTP/1.1\r\nHost: localhost:" + port, false},
            {"GET /d%20e.zip HTTP/1.1\r\nHost: localhost:" + port, false},
        };
        ASSERT_EQ(requests.size(), before + std::size(expected)) << "a round trip per redirect, then the reads";
        for (size_t i = 0; i < std::size(expected); ++i) {
            const std::string& head = requests[before + i];
            EXPECT_EQ(head.rfind(expected[i].first + "\r\n", 0), 0u) << head;
            EXPECT_EQ(head.find("Authorization: Basic YW5uOnB3") != std::string::npos, expected[i].second) << head;
        }
    }
}

struct RedirectCase {
    const char* name;
    std::string location;  // of /r<n>.zip; {n} is n + 1, {port} the server's
    std::string failure;   // the probe's text; empty: the chain ends at the archive
};

TEST_F(HttpSourceTest, RedirectsThatAreNotFollowed) {
    fast_ = true;
    const RedirectCase cases[] = {
        {"ten redirects", "/r{n}.zip", ""},
        {"a loop", "/r{loop}.zip", "The server redirects in a loop: http://127.0.0.1:{port}/r0.zip"},
        {"eleven redirects", "/r{n}.zip", "More than 10 redirects, the last to http://127.0.0.1:{port}/r11.zip"},
        {"another scheme", "ftp://127.0.0.1/a.zip",
         "The server redirected to an address that is not http or https: ftp://127.0.0.1/a.zip"},
    };
    const std::string archive = Archive(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int chain = std::string(c.name) == "ten redirects" ? 10 : 11;
        ScriptedServer server([&](const std::string& head) {
            std::smatch m;
            const std::string line = RequestLine(head);
            if (!std::regex_search(line, m, std::regex(" /r(\\d+)\\.zip ")) || std::stoi(m[1]) >= chain)
                return test::RangeAnswer(archive, head);
            const int n = std::stoi(m[1]);
            std::string location = std::regex_replace(c.location, std::regex("\\{n\\}"), std::to_string(n + 1));
            location = std::regex_replace(location, std::regex("\\{loop\\}"), std::to_string(n == 2 ? 0 : n + 1));
            return ScriptedServer::Answer{HttpAnswer("302 Found", "", "Location: " + location + "\r\n")};
        });
        Use(server, "/r0.zip");
        ProbeHttp();
        if (c.failure.empty()) {
            EXPECT_EQ(probe_.code, 200);
            EXPECT_EQ(server.Requests().size(), 11u);
            continue;
        }
        EXPECT_EQ(probe_.code, 0);
        EXPECT_EQ(probe_.text, std::regex_replace(c.failure, std::regex("\\{port\\}"), std::to_string(server.Port())));
    }
}

// A link signed for GET only: HEAD is refused, and a fast source learns the size from a ranged
// GET whose first window serves the first reads; the default source reports the refusal.
TEST_F(HttpSourceTest, SizeWithoutHead) {
    const std::string archive = Archive(40000);
    const std::tuple<const char*, std::string, int> heads[] = {
        {"403", HttpAnswer("403 Forbidden", ""), 403},
        {"405", HttpAnswer("405 Method Not Allowed", ""), 405},
        {"501", HttpAnswer("501 Not Implemented", ""), 501},
        {"no length", HttpAnswer("200 OK", "", "", false), 200},
        {"closed", "", 0},
    };
    for (const auto& [what, head_answer, head_code] : heads) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(std::string(what) + (fast ? ", fast" : ", default"));
            fast_ = fast;
            ScriptedServer server([&](const std::string& head) {
                if (head.rfind("HEAD ", 0) == 0) return ScriptedServer::Answer{head_answer};
                return test::RangeAnswer(archive, head);
            });
            Use(server);
            ProbeHttp();
            if (!fast) {
                EXPECT_EQ(probe_.code, head_code) << "the HEAD's own answer";
                EXPECT_EQ(server.Requests().size(), 1u);
                continue;
            }
            EXPECT_EQ(probe_.code, 206);
            EXPECT_EQ(probe_.text, "206 Partial Content");
            EXPECT_EQ(GetArchiveSize(), 40000);
            ReadBlock(0, 4);
            ReadBlock(1000, 300);
            EXPECT_EQ(Buffer(300), archive.substr(1000, 300));
            const auto requests = server.Requests();
            ASSERT_EQ(requests.size(), 2u) << "the first window serves the first reads";
            EXPECT_NE(requests[1].find("GET /dir/a.zip HTTP/1.1\r\n"), std::string::npos);
            EXPECT_NE(requests[1].find("Range: bytes=0-16383\r\n"), std::string::npos);
            EXPECT_EQ(thread_.Outcome, OutcomeCode::Done);
        }
    }
}

struct ChangeCase {
    const char* name;
    std::function<std::string(int version, const std::string& head)> answer;  // version 0 first, then 1
    std::string if_range;                                                     // the If-Range line of the reads
    bool changed;
};

// The archive is replaced on the server after the first request: a fast source ends the listing
// instead of reading the new one, whichever way the server shows it.
TEST_F(HttpSourceTest, AChangedArchiveEndsTheListing) {
    fast_ = true;
    const std::string archives[] = {Archive(100000), Archive(100007).substr(7)};
    auto ranged = [&](int version, const std::string& head, const std::string& headers) {
        std::string a = test::RangeAnswer(archives[version], head).bytes;
        return a.insert(a.find("\r\n") + 2, headers);
    };
    const ChangeCase cases[] = {
        {"If-Range honoured",
         [&](int v, const std::string& head) {
             const std::string etag = v ? "\"two\"" : "\"one\"";
             if (v && head.find("If-Range: " + etag) == std::string::npos && head.rfind("GET", 0) == 0)
                 return HttpAnswer("200 OK", archives[v], "ETag: " + etag + "\r\n");
             return ranged(v, head, "ETag: " + etag + "\r\n");
         },
         "If-Range: \"one\"", true},
        {"If-Range ignored, another ETag",
         [&](int v, const std::string& head) { return ranged(v, head, v ? "ETag: \"two\"\r\n" : "ETag: \"one\"\r\n"); },
         "If-Range: \"one\"", true},
        {"Last-Modified only",
         [&](int v, const std::string& head) {
             return ranged(v, head,
                           v ? "Last-Modified: Tue, 02 Jan 2024 00:00:00 GMT\r\n"
                             : "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n");
         },
         "If-Range: Mon, 01 Jan 2024 00:00:00 GMT", true},
        {"a weak ETag: If-Range takes the date",
         [&](int v, const std::string& head) {
             return ranged(v, head,
                           std::string(v ? "ETag: W/\"two\"\r\n" : "ETag: W/\"one\"\r\n") +
                               "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n");
         },
         "If-Range: Mon, 01 Jan 2024 00:00:00 GMT", true},
        {"no validator, another size",
         [&](int v, const std::string& head) {
             std::string a = ranged(v, head, "");
             if (v) a.replace(a.find("/100000"), 7, "/100001");
             return a;
         },
         "", true},
        {"unchanged", [&](int, const std::string& head) { return ranged(0, head, "ETag: \"one\"\r\n"); },
         "If-Range: \"one\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int requests = 0;
        ScriptedServer server(
            [&](const std::string& head) { return ScriptedServer::Answer{c.answer(requests++ < 2 ? 0 : 1, head)}; });
        Use(server);
        ProbeHttp();
        EXPECT_EQ(probe_.code, 200);
        ReadBlock(0, 4);  // the first window, of the first version
        EXPECT_EQ(thread_.Outcome, OutcomeCode::Done);
        buffer_.fill(0xEE);
        ReadBlock(50000, 16);  // past the first window: the second version
        const auto heads = server.Requests();
        ASSERT_EQ(heads.size(), 3u);
        const size_t if_range = heads[2].find("If-Range: ");
        EXPECT_EQ(
            if_range == std::string::npos ? "" : heads[2].substr(if_range, heads[2].find("\r\n", if_range) - if_range),
            c.if_range);
        if (!c.changed) {
            EXPECT_EQ(Buffer(16), archives[0].substr(50000, 16));
            EXPECT_EQ(thread_.Outcome, OutcomeCode::Done);
            continue;
        }
        EXPECT_EQ(Buffer(16), std::string(16, '\0')) << "no byte of the new version";
        EXPECT_EQ(thread_.Outcome, OutcomeCode::Failed);
        EXPECT_EQ(thread_.EndText(), "Error: The archive changed on the server during the listing");
    }
}

struct NetworkCase {
    const char* name;
    std::string address;  // {port}: the scripted server's, {gone}: a port nobody listens on
    std::string env;      // NAME=VALUE set for the case
    std::string text;     // the probe's and, after "Error: ", the read's
};

// Every way a request can fail says what happened, in both modes.
TEST_F(HttpSourceTest, NetworkFailuresSayWhatHappened) {
    int gone;
    {
        ScriptedServer closed([](const std::string&) { return ScriptedServer::Answer{}; });
        gone = closed.Port();
    }
    const NetworkCase cases[] = {
        {"refused", "http://127.0.0.1:{gone}/a.zip", "", "Connection refused by 127.0.0.1:{gone}"},
        {"unknown host", "http://nothing.invalid/a.zip", "", "Host not found: nothing.invalid"},
        {"silent", "http://127.0.0.1:{port}/silent.zip", "SKIFFRAIL_HTTP_IDLE_TIMEOUT=1",
         "No answer from 127.0.0.1 within 1 s"},
        {"TLS to a plain port", "https://127.0.0.1:{port}/a.zip", "",
         "TLS handshake failed: 127.0.0.1:{port} does not answer in TLS (an http:// port?)"},
        {"no certificate file", "https://127.0.0.1:{port}/a.zip", "SKIFFRAIL_HTTP_CA_FILE=/nonexistent/ca.pem",
         "The certificate file /nonexistent/ca.pem cannot be read"},
        {"closed without an answer", "http://127.0.0.1:{port}/closed.zip", "",
         "127.0.0.1:{port} closed the connection without an answer"},
    };
    ScriptedServer server([](const std::string& head) {
        if (head.find("/silent.zip") != std::string::npos) return ScriptedServer::Answer{"", true};
        // A TLS handshake gets what a plain HTTP server answers it.
        if (!head.empty() && !std::isupper(static_cast<unsigned char>(head[0])))
            return ScriptedServer::Answer{HttpAnswer("400 Bad Request", "")};
        return ScriptedServer::Answer{};
    });
    auto fill = [&](std::string text) {
        text = std::regex_replace(text, std::regex("\\{gone\\}"), std::to_string(gone));
        return std::regex_replace(text, std::regex("\\{port\\}"), std::to_string(server.Port()));
    };
    for (const auto& c : cases) {
        const size_t eq = c.env.find('=');
        if (eq != std::string::npos) ::setenv(c.env.substr(0, eq).c_str(), c.env.substr(eq + 1).c_str(), 1);
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fast ? ", fast" : ", default"));
            fast_ = fast;
            UseAddress(fill(c.address));
            ProbeHttp();
            EXPECT_EQ(probe_.code, 0);
            EXPECT_EQ(probe_.text, fill(c.text));
            ReadBlock(0, 4);
            EXPECT_EQ(thread_.Outcome, OutcomeCode::Failed);
            EXPECT_EQ(thread_.EndText(), "Error: " + fill(c.text));
        }
        if (eq != std::string::npos) ::unsetenv(c.env.substr(0, eq).c_str());
    }
}

// nginx honours If-Range: the archive replaced after the first window comes whole, and new,
// which ends the listing.
TEST_F(HttpSourceTest, AnArchiveReplacedOnNginxEndsTheListing) {
    test::TempDir dir;
    const std::string root = dir.Path() + "/www";
    ASSERT_EQ(test::RunCommand("mkdir " + test::ShellQuote(root) + " && head -c 200000 /dev/urandom > " +
                               test::ShellQuote(root + "/a.zip")),
              0);
    test::NginxServer server(root, dir.Path(), "ann", "s3cret");
    ASSERT_TRUE(server.Running());
    fast_ = true;
    UseAddress(server.Url("/a.zip"));
    ProbeHttp();
    ASSERT_EQ(probe_.code, 200);
    ReadBlock(0, 4);
    ASSERT_EQ(thread_.Outcome, OutcomeCode::Done);
    ASSERT_EQ(test::RunCommand("head -c 200001 /dev/urandom > " + test::ShellQuote(root + "/new.zip") + " && mv " +
                               test::ShellQuote(root + "/new.zip") + " " + test::ShellQuote(root + "/a.zip")),
              0);
    ReadBlock(100000, 16);
    EXPECT_EQ(thread_.Outcome, OutcomeCode::Failed);
    EXPECT_EQ(thread_.EndText(), "Error: The archive changed on the server during the listing");
    const std::string log = server.AccessLogWith("GET /a.zip 200 ");
    EXPECT_NE(log.find("GET /a.zip 200 "), std::string::npos) << log;
}

// An answer of archive to a request head: RangeAnswer's, with headers after its status line.
std::string AnswerWith(const std::string& archive, const std::string& head, const std::string& headers) {
    std::string a = test::RangeAnswer(archive, head).bytes;
    return a.insert(a.find("\r\n") + 2, headers);
}

// A listing keeps the version that its answers gave (the validators, the size, whether ranges
// were served), in either mode, for its extractions to ask for again: HEAD gives the size here,
// the ranged answers the validators.
TEST_F(HttpSourceTest, AListingKeepsTheVersionItsAnswersGave) {
    const std::string archive = Archive(30000);
    ScriptedServer server([&](const std::string& head) {
        if (head.rfind("HEAD ", 0) == 0) return test::RangeAnswer(archive, head);
        return ScriptedServer::Answer{
            AnswerWith(archive, head, "ETag: \"one\"\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n")};
    });
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "default");
        fast_ = fast;
        Use(server);
        EXPECT_EQ(source_->Version().size, -1);
        ProbeHttp();
        ReadBlock(0, 4);
        const ArchiveVersion v = source_->Version();
        EXPECT_EQ(v.size, 30000);
        EXPECT_EQ(v.etag, "\"one\"");
        EXPECT_EQ(v.last_modified, "Mon, 01 Jan 2024 00:00:00 GMT");
        EXPECT_TRUE(v.ranged);
        EXPECT_EQ(thread_.Outcome, OutcomeCode::Done);
    }
}

struct ListedCase {
    const char* name;
    ArchiveVersion listed;
    // What the server has now, given the request's head.
    std::function<std::string(const std::string& head)> answer;
    std::string if_range;  // the If-Range line of the first request (fast)
    bool changed;
};

// A source for an extraction, in either mode, takes the listed version as its first answer: its
// first request carries the listed validator, and an answer of another archive ends the read
// with nothing of it, however the server shows it.
TEST_F(HttpSourceTest, AnExtractionReadsOnlyTheVersionItsListingRead) {
    const std::string listed = Archive(100000), other = Archive(100001).substr(1);
    const std::string bigger = Archive(100001);
    const std::string monday = "Mon, 01 Jan 2024 00:00:00 GMT", tuesday = "Tue, 02 Jan 2024 00:00:00 GMT";
    const ArchiveVersion byEtag{100000, "\"one\"", monday, true};
    const ListedCase cases[] = {
        {"If-Range honoured: the new version whole", byEtag,
         [&](const std::string& head) {
             if (head.find("If-Range: \"two\"") == std::string::npos)
                 return HttpAnswer("200 OK", other, "ETag: \"two\"\r\n");
             return AnswerWith(other, head, "ETag: \"two\"\r\n");
         },
         "If-Range: \"one\"", true},
        {"If-Range ignored, another ETag", byEtag,
         [&](const std::string& head) { return AnswerWith(other, head, "ETag: \"two\"\r\n"); }, "If-Range: \"one\"",
         true},
        {"the same ETag, another size", byEtag,
         [&](const std::string& head) { return AnswerWith(bigger, head, "ETag: \"one\"\r\n"); }, "If-Range: \"one\"",
         true},
        {"Last-Modified only, another date",
         {100000, "", monday, true},
         [&](const std::string& head) { return AnswerWith(other, head, "Last-Modified: " + tuesday + "\r\n"); },
         "If-Range: " + monday,
         true},
        {"a weak ETag: If-Range takes the date",
         {100000, "W/\"one\"", monday, true},
         [&](const std::string& head) { return AnswerWith(other, head, "ETag: W/\"two\"\r\n"); },
         "If-Range: " + monday,
         true},
        {"no validator, another size",
         {100000, "", "", true},
         [&](const std::string& head) { return AnswerWith(bigger, head, ""); },
         "",
         true},
        {"the whole file where ranges were served",
         {100000, "", "", true},
         [&](const std::string&) { return HttpAnswer("200 OK", other); },
         "",
         true},
        {"the whole file of another size",
         {100000, "\"one\"", "", false},
         [&](const std::string&) { return HttpAnswer("200 OK", bigger, "ETag: \"one\"\r\n"); },
         "If-Range: \"one\"",
         true},
        {"unchanged", byEtag, [&](const std::string& head) { return AnswerWith(listed, head, "ETag: \"one\"\r\n"); },
         "If-Range: \"one\"", false},
        {"unchanged, the whole file as the listing had it",
         {100000, "\"one\"", "", false},
         [&](const std::string&) { return HttpAnswer("200 OK", listed, "ETag: \"one\"\r\n"); },
         "If-Range: \"one\"",
         false},
    };
    for (const auto& c : cases) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fast ? ", fast" : ", default"));
            ScriptedServer server([&](const std::string& head) { return ScriptedServer::Answer{c.answer(head)}; });
            fast_ = fast;
            listed_ = c.listed;
            Use(server);
            buffer_.fill(0xEE);
            ReadBlock(50000, 16);
            const auto heads = server.Requests();
            ASSERT_EQ(heads.size(), 1u) << "no HEAD: the listing knew the size";
            const size_t if_range = heads[0].find("If-Range: ");
            // HTTP/1.0 requests go without If-Range, as ever; the answers are judged all the same.
            EXPECT_EQ(if_range == std::string::npos
                          ? ""
                          : heads[0].substr(if_range, heads[0].find("\r\n", if_range) - if_range),
                      fast ? c.if_range : "");
            if (!c.changed) {
                EXPECT_EQ(Buffer(16), listed.substr(50000, 16));
                EXPECT_EQ(GetArchiveSize(), 100000);
                EXPECT_EQ(thread_.Outcome, OutcomeCode::Done);
                continue;
            }
            EXPECT_EQ(Buffer(16), std::string(16, '\0')) << "no byte of the new version";
            EXPECT_EQ(thread_.Outcome, OutcomeCode::Failed);
            EXPECT_EQ(thread_.EndText(), "Error: The archive changed on the server since it was listed");
        }
    }
    listed_.reset();
}

// A server's answers of the archive, judged by a hostile handler: HEAD gives the size of
// archive, a ranged GET what answer makes of the range asked for (first and last byte) and of
// the archive, on a connection of its own.
using RangeHandler = std::function<ScriptedServer::Answer(uint64_t first, uint64_t last, const std::string& archive)>;

ScriptedServer::Handler Ranged(const std::string& archive, RangeHandler answer, int64_t head_size = -1) {
    return [archive, answer, head_size](const std::string& head) {
        if (head.rfind("HEAD ", 0) == 0) {
            const size_t size = head_size >= 0 ? static_cast<size_t>(head_size) : archive.size();
            return ScriptedServer::Answer{
                HttpAnswer("200 OK", "", "Content-Length: " + std::to_string(size) + "\r\n", false)};
        }
        std::smatch m;
        if (!std::regex_search(head, m, std::regex("Range: bytes=(\\d+)-(\\d+)\r\n"))) return ScriptedServer::Answer{};
        return answer(std::stoull(m[1]), std::stoull(m[2]), archive);
    };
}

// "bytes FIRST-LAST/SIZE" for the bytes [first, first + n) of archive.
std::string ContentRange(uint64_t first, uint64_t n, const std::string& archive) {
    return "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + n - 1) + "/" +
           std::to_string(archive.size()) + "\r\n";
}

// A watch on one case: its time, and what the server sent, which bounds what the client can
// have kept.
void ExpectBounded(const ScriptedServer& server, std::chrono::steady_clock::time_point start, uint64_t bytes) {
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_LT(server.BytesSent(), bytes) << "the client stopped reading";
}

struct EndlessCase {
    const char* name;
    std::string head;    // sent first to every request
    std::string repeat;  // then again and again, up to 64 MiB
    OutcomeCode outcome;
    std::string text;  // the listing's end
};

// Answers that go on without end cost neither memory nor time beyond a bound, in both modes:
// the whole archive is kept up to its length and never past kWholeArchiveLimit, a head up to its
// limit, a body that carries nothing wanted up to a small one.
TEST_F(HttpSourceTest, AnswersWithoutEndAreCut) {
    const std::string chunk = "1000\r\n" + std::string(4096, 'z') + "\r\n";
    const std::string both = "Error: Invalid HTTP response: it gives both a Content-Length and a chunked body";
    const EndlessCase cases[] = {
        {"200 with a length and endless chunks",
         "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, OutcomeCode::Failed,
         both},
        {"206 with a length and endless chunks",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-7/1000\r\nContent-Length: 8\r\n"
         "Transfer-Encoding: chunked\r\n\r\n",
         chunk, OutcomeCode::Failed, both},
        {"200 with endless chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, OutcomeCode::Failed,
         "Error: The server does not support byte ranges"},
        {"endless headers", "HTTP/1.1 206 Partial Content\r\n", "X-Pad: " + std::string(1000, 'p') + "\r\n",
         OutcomeCode::Failed, "Error: Invalid HTTP response: its head is longer than 256 KiB"},
        {"endless interim answers", "", "HTTP/1.1 100 Continue\r\n\r\n", OutcomeCode::Failed,
         "Error: Invalid HTTP response: its head is longer than 256 KiB"},
        {"endless 404 body", "HTTP/1.1 404 Not Found\r\nContent-Length: 99999999999\r\n\r\n", std::string(4096, 'e'),
         OutcomeCode::Failed, "Error: 404 Not Found"},
        {"endless 206 body", "HTTP/1.1 206 Partial Content\r\nContent-Length: 99999999999\r\n\r\n",
         std::string(4096, 'e'), OutcomeCode::Done, ""},
    };
    for (const auto& c : cases) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fast ? ", fast" : ", default"));
            fast_ = fast;
            ScriptedServer server([&](const std::string&) {
                ScriptedServer::Answer a{c.head};
                a.repeat = c.repeat;
                a.repeat_bytes = 64 << 20;
                return a;
            });
            Use(server);
            const auto start = std::chrono::steady_clock::now();
            ReadBlock(0, 8);
            EXPECT_EQ(thread_.Outcome, c.outcome);
            EXPECT_EQ(thread_.EndText(), c.text);
            ExpectBounded(server, start, kWholeArchiveLimit);
        }
    }
}

struct ShortCase {
    const char* name;
    RangeHandler answer;
};

// A 206 that brings fewer bytes of the archive than asked for, while the archive goes on, ends
// the listing, in both modes: the missing bytes are not read as zeros. A range past the
// archive's end legitimately brings only what there is.
TEST_F(HttpSourceTest, AShort206EndsTheListing) {
    const std::string archive = Archive(100000);
    const ShortCase cases[] = {
        {"10 bytes of every range, said so",
         [](uint64_t first, uint64_t, const std::string& a) {
             return ScriptedServer::Answer{
                 HttpAnswer("206 Partial Content", a.substr(first, 10), ContentRange(first, 10, a))};
         }},
        {"half the bytes, the range claimed whole",
         [](uint64_t first, uint64_t last, const std::string& a) {
             const uint64_t n = std::min<uint64_t>(last + 1, a.size()) - first;
             return ScriptedServer::Answer{
                 HttpAnswer("206 Partial Content", a.substr(first, n / 2), ContentRange(first, n, a))};
         }},
        {"Content-Length: 0",
         [](uint64_t first, uint64_t last, const std::string& a) {
             return ScriptedServer::Answer{
                 HttpAnswer("206 Partial Content", "", ContentRange(first, last - first + 1, a))};
         }},
        {"without Content-Range, ended by the close",
         [](uint64_t first, uint64_t, const std::string& a) {
             return ScriptedServer::Answer{HttpAnswer("206 Partial Content", a.substr(first, 100), "", false)};
         }},
    };
    for (const auto& c : cases) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fast ? ", fast" : ", default"));
            fast_ = fast;
            ScriptedServer server(Ranged(archive, c.answer));
            Use(server);
            ProbeHttp();
            EXPECT_EQ(GetArchiveSize(), 100000);
            const auto start = std::chrono::steady_clock::now();
            buffer_.fill(0xEE);
            ReadBlock(1000, 4000);
            EXPECT_EQ(Buffer(4000), std::string(4000, '\0'));
            EXPECT_TRUE(reader_->ReadFailed());
            EXPECT_EQ(thread_.Outcome, OutcomeCode::Failed);
            EXPECT_TRUE(std::regex_match(
                thread_.EndText(),
                std::regex(
                    "Error: Invalid HTTP response: the server sent \\d+ of the \\d+ bytes asked for at offset 1000")))
                << thread_.EndText();
            ExpectBounded(server, start, 1 << 20);
        }
    }
    // The end of the archive: a block read there asks for more than there is.
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "end, fast" : "end, default");
        fast_ = fast;
        ScriptedServer server([&](const std::string& head) { return test::RangeAnswer(archive, head); });
        Use(server);
        ProbeHttp();
        EXPECT_EQ(GetArchiveSize(), 100000);
        ReadBlock(99990, 64);
        EXPECT_EQ(Buffer(64), archive.substr(99990) + std::string(54, '\0'));
        EXPECT_EQ(thread_.Outcome, OutcomeCode::Done);
    }
}

// A 206 without Content-Length ends with the server's close; once it has brought every byte
// wanted, a fast source does not wait for that close, and does not use the connection again
// (it answers nothing more), even when the server holds it open.
TEST_F(HttpSourceTest, AnAnswerEndedByTheCloseIsNotWaitedFor) {
    ::setenv("SKIFFRAIL_HTTP_IDLE_TIMEOUT", "10", 1);
    const std::string archive = Archive(100000);
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "default");
        fast_ = fast;
        ScriptedServer server(Ranged(archive, [](uint64_t first, uint64_t last, const std::string& a) {
            const uint64_t n = std::min<uint64_t>(last + 1, a.size()) - first;
            ScriptedServer::Answer held{"HTTP/1.1 206 Partial Content\r\n" + ContentRange(first, n, a) + "\r\n" +
                                        a.substr(first, n)};
            held.hold = true;
            return held;
        }));
        Use(server);
        ProbeHttp();
        const auto start = std::chrono::steady_clock::now();
        for (const uint64_t offset : {uint64_t{1000}, uint64_t{60000}}) {
            ReadBlock(offset, 4000);
            EXPECT_EQ(Buffer(4000), archive.substr(offset, 4000));
        }
        EXPECT_EQ(thread_.Outcome, OutcomeCode::Done) << thread_.EndText();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "not the idle time";
        EXPECT_EQ(server.Requests().size(), 3u);
    }
    ::unsetenv("SKIFFRAIL_HTTP_IDLE_TIMEOUT");
}

// HEAD and the ranged answers give different sizes: the server's fault, said as such, in both
// modes, rather than a listing by one size or the other.
TEST_F(HttpSourceTest, TwoSizesForTheArchiveEndTheListing) {
    const std::string archive = Archive(60000);
    const std::pair<int64_t, std::string> cases[] = {
        {50000, "Error: The server gives two sizes for the archive: 50000 and 60000"},
        {70000, "Error: The server gives two sizes for the archive: 70000 and 60000"},
    };
    for (const auto& [head_size, text] : cases) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(std::to_string(head_size) + (fast ? ", fast" : ", default"));
            fast_ = fast;
            ScriptedServer server(Ranged(
                archive,
                [](uint64_t first, uint64_t last, const std::string& a) {
                    const uint64_t n = std::min<uint64_t>(last + 1, a.size()) - first;
                    return ScriptedServer::Answer{
                        HttpAnswer("206 Partial Content", a.substr(first, n), ContentRange(first, n, a))};
                },
                head_size));
            Use(server);
            ProbeHttp();
            EXPECT_EQ(GetArchiveSize(), head_size);
            ReadBlock(100, 8);
            EXPECT_EQ(thread_.Outcome, OutcomeCode::Failed);
            EXPECT_EQ(thread_.EndText(), text);
        }
    }
}

// An announced range comes in requests that grow from kWindow, so that a range a reader drops
// at its first record costs little, and a large one still takes few requests; a count of 0
// withdraws the announcement.
TEST_F(HttpSourceTest, AnnouncedRangesGrow) {
    fast_ = true;
    const std::string archive = Archive(40 << 20);
    ScriptedServer server([&](const std::string& head) { return test::RangeAnswer(archive, head); });
    const uint64_t span = 36 << 20;

    Use(server);
    ProbeHttp();
    source_->ReadAhead(4096, span);
    ReadBlock(4096, 1024);
    source_->ReadAhead(0, 0);
    ReadBlock(4096 + HttpSource::kWindow + 1000, 1024);
    EXPECT_EQ(Buffer(1024), archive.substr(4096 + HttpSource::kWindow + 1000, 1024));
    EXPECT_EQ(server.Requests().size(), 3u);
    EXPECT_LT(server.BytesSent(), HttpSource::kWindow + 2 * HttpSource::kNearSkip + 4096) << "a dropped range";

    Use(server);
    const size_t before = server.Requests().size();
    const uint64_t sent = server.BytesSent();
    source_->ReadAhead(4096, span);
    for (uint64_t at = 4096; at < 4096 + span; at += 65536) {
        ReadBlock(at, 65536);
        ASSERT_EQ(Buffer(64), archive.substr(at, 64)) << at;
    }
    EXPECT_LE(server.Requests().size() - before, 10u) << "36 MiB";
    EXPECT_LT(server.BytesSent() - sent, span + HttpSource::kLargestRequest) << "little past the range";
    EXPECT_EQ(thread_.Outcome, OutcomeCode::Done);
}

}  // namespace
}  // namespace skiffrail
