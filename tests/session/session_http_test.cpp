// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "access/block_reader.h"
#include "access/http_auth.h"
#include "core/listing_state.h"
#include "core/settings_records.h"
#include "session/headless_window.h"
#include "session/listing_session.h"
#include "support/own_listing.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::HttpAnswer;
using test::ScriptedServer;
using namespace std::chrono_literals;

const char kGoodAuth[] = "Authorization: Basic YW5uOnJpZ2h0\r\n";  // ann:right

// A server whose archive is "PK" and two zeros, behind Basic credentials ann:right in the realm
// "Staff only". Every GET
// gets the whole archive as its 206, without Content-Range: the tests read from its start, or
// past its end to count members, where no byte is missing.
ScriptedServer::Answer Protected(const std::string& head) {
    if (head.find(kGoodAuth) == std::string::npos)
        return {HttpAnswer("401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"Staff only\"\r\n")};
    if (head.rfind("HEAD ", 0) == 0) return {HttpAnswer("200 OK", "", "Content-Length: 4\r\n", false)};
    return {HttpAnswer("206 Partial Content", std::string("PK\0\0", 4))};
}

// The same, without credentials, of an end record's signature.
ScriptedServer::Answer Open(const std::string& head) {
    if (head.rfind("HEAD ", 0) == 0) return {HttpAnswer("200 OK", "", "Content-Length: 4\r\n", false)};
    return {HttpAnswer("206 Partial Content", "PK\x05\x06")};
}

void NoMembers(Walk&) {}

// One member per 4-byte block until the source fails.
void BlockPerMember(Walk& walk) {
    for (int i = 0; i < 10; ++i) {
        walk.ReadBlock(4 + 4 * static_cast<uint64_t>(i), 4);
        walk.AppendEntry(TEntry_Rec{});
        if (walk.Stopped()) break;
    }
}

bool HasAuth(const std::string& head) { return head.find("Authorization: ") != std::string::npos; }

// Each test lists into records and settings of its own, which its windows share as a program's
// windows share the program's.
class SessionHttpTest : public testing::Test {
protected:
    // Lists address in a fresh window and returns it; a null reader lists with the real ones.
    std::unique_ptr<HeadlessWindow> ListIn(const std::string& address, std::vector<LoginAnswer> answers = {},
                                           DirectoryReader reader = NoMembers) {
        auto window = std::make_unique<HeadlessWindow>(own_.rows);
        window->address = address;
        window->login_answers = std::move(answers);
        ListingSession session(*window, {.listing = own_.Records(),
                                         .settings = settings_,
                                         .formats = reader ? FormatsWithReader("ZIP", reader) : StandardFormats(),
                                         .webSources = LinkedWebSource});
        session.StartListing();
        window->loop.RunUntil([&session] { return !session.Busy(); }, 10s);
        return window;
    }

    test::OwnListing own_;
    TUserSettings settings_;
};

TEST_F(SessionHttpTest, LoginDialogUntilTheServerAccepts) {
    ScriptedServer server(Protected);
    const std::string url = server.Url("/a.zip");
    auto w = ListIn(url, {{true, "ann", "wrong"}, {true, "ann", "right"}});
    // The second question says that the first answer was refused.
    EXPECT_EQ(w->login_questions, (std::vector<LoginQuestion>{{url, "Staff only", false}, {url, "Staff only", true}}));
    EXPECT_EQ(w->messages.front(), "");
    EXPECT_EQ(w->messages[w->messages.size() - 2], "Response: 200 OK");
    EXPECT_EQ(w->messages.back(), "Done");
    EXPECT_EQ(own_.file.Login, "ann");
    EXPECT_EQ(own_.file.Password, "right");

    // Credentials written into the address, refused: the first question says so.
    auto typed = ListIn("http://ann:wrong@" + url.substr(7));
    EXPECT_EQ(typed->login_questions, (std::vector<LoginQuestion>{{url, "Staff only", true}}));
}

TEST_F(SessionHttpTest, CancelEndsWithTheLastProbesStatus) {
    ScriptedServer server(Protected);
    auto w = ListIn(server.Url("/a.zip"), {{true, "ann", "wrong"}});
    EXPECT_EQ(w->login_questions.size(), 2u) << "asked again after wrong credentials, then Cancel";
    EXPECT_EQ(server.Requests().size(), 3u) << "the probe is repeated after Cancel too";
    EXPECT_EQ(w->messages.back(), "Error: 401 Unauthorized");
    EXPECT_EQ(own_.file.Login, "ann") << "Cancel keeps what was there";
    EXPECT_EQ(own_.thread.ThreadId, 0u);
    EXPECT_TRUE(w->running.empty());
}

TEST_F(SessionHttpTest, CredentialsInTheAddressStayOutOfTitleAndAddress) {
    ScriptedServer server(Protected);
    const std::string plain = server.Url("/a.zip");
    const std::string with = "http://ann:right@" + plain.substr(7);
    auto w = ListIn(with);
    EXPECT_EQ(w->messages.back(), "Done");
    EXPECT_TRUE(w->login_questions.empty());
    EXPECT_EQ(w->title, "Vellomark Skiffrail - " + plain);
    EXPECT_EQ(own_.file.Address, plain);
    EXPECT_EQ(w->address, with) << "the address box keeps what was typed";
    EXPECT_EQ(w->history, std::vector<std::string>{plain}) << "the history gets the address without credentials";
}

TEST_F(SessionHttpTest, CredentialsCarryOverOnlyToTheSameServer) {
    ScriptedServer first(Protected);
    ScriptedServer second(Open);
    const std::string host = "127.0.0.1:" + std::to_string(first.Port());

    ListIn("http://ann:right@" + host + "/a.zip");
    ListIn("http://" + host + "/b.zip");  // same server: the login goes along
    EXPECT_EQ(first.Requests().size(), 6u);
    for (const auto& head : first.Requests()) EXPECT_TRUE(HasAuth(head)) << head;

    ListIn(second.Url("/c.zip"));  // another server: no credentials
    for (const auto& head : second.Requests()) EXPECT_FALSE(HasAuth(head)) << head;

    auto w = ListIn("http://" + host + "/a.zip");  // back again: they were dropped on the way
    EXPECT_EQ(w->messages.back(), "Error: 401 Unauthorized");
    EXPECT_FALSE(HasAuth(first.Requests().back()));
}

// The probe as the server receives it: one request line with the path encoded, the fixed lines
// in their order, and only the Authorization line that the credentials ask for.
TEST_F(SessionHttpTest, AddressesReachTheServerWithTheirCredentialsDecoded) {
    ScriptedServer server(Open);
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    struct Case {
        std::string address, path, auth;  // auth: login:password, or none when empty
    };
    const Case cases[] = {
        {"http://user:pa@ss@" + host + "/a.zip", "/a.zip", "user:pa@ss"},
        {"http://user:pa%40ss@" + host + "/a.zip", "/a.zip", "user:pa@ss"},
        {"http://us%3Aer:pw@" + host + "/a.zip", "/a.zip", "us:er:pw"},
        {"http://@sec@" + host + "/a.zip", "/a.zip", "@sec:"},
        {"http://" + host + "/my file.zip", "/my%20file.zip", ""},
        {"http://" + host + "/my%20file.zip", "/my%20file.zip", ""},
        {"http://" + host + "/\xc3\xa9.zip", "/%C3%A9.zip", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        own_.file.Login.clear();
        own_.file.Password.clear();
        const size_t before = server.Requests().size();
        auto w = ListIn(c.address);
        EXPECT_EQ(w->messages.back(), "Done");
        ASSERT_GT(server.Requests().size(), before);
        const std::string expected = "HEAD " + c.path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: text/html, */*\r\n" +
                                     "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
                                     (c.auth.empty() ? "" : "Authorization: Basic " + Base64(c.auth) + "\r\n") + "\r\n";
        EXPECT_EQ(server.Requests()[before], expected);
    }
}

// Nothing of a password is shown: not in the login question, the title or the listed address,
// while the address box keeps what was typed.
TEST_F(SessionHttpTest, NoPartOfAPasswordIsShown) {
    ScriptedServer server(
        [](const std::string&) { return ScriptedServer::Answer{HttpAnswer("401 Unauthorized", "")}; });
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    const std::string cases[] = {"http://user:s3cr@t@", "http://user:s3cr%40t@", "http://@s3cr@t@"};
    for (const auto& credentials : cases) {
        SCOPED_TRACE(credentials);
        const std::string plain = "http://" + host + "/my file.zip";
        auto w = ListIn(credentials + host + "/my file.zip");
        ASSERT_EQ(w->login_questions.size(), 1u);
        EXPECT_EQ(w->login_questions[0].resource, plain);
        EXPECT_EQ(w->title, "Vellomark Skiffrail - " + plain);
        EXPECT_EQ(own_.file.Address, plain);
        for (const auto& m : w->messages) EXPECT_EQ(m.find("s3cr"), std::string::npos) << m;
    }
}

TEST_F(SessionHttpTest, RejectedCredentialsInTheMiddleOfAWalkEndTheListingWithTheirStatus) {
    for (const int fast : {0, 1}) {
        settings_.FastWebListing = fast;
        SCOPED_TRACE(fast ? "fast web listing" : "a request per header");
        int gets = 0;
        ScriptedServer server([&gets](const std::string& head) {
            if (head.rfind("GET ", 0) == 0 && ++gets > 3)
                return ScriptedServer::Answer{HttpAnswer("401 Unauthorized", "")};
            return Open(head);
        });
        auto w = ListIn(server.Url("/a.zip"), {}, BlockPerMember);
        EXPECT_TRUE(w->login_questions.empty()) << "only the probe asks for a login";
        EXPECT_EQ(w->messages.back(), "Error: 401 Unauthorized") << "a failure, not the user's stop";
        EXPECT_EQ(own_.rows.Count(), 3) << "the member being read is kept, the walk ends after it";
        EXPECT_TRUE(w->history.empty()) << "a failed listing is not kept";
    }
}

// A server that never answers the probe: the window's loop keeps running while it is asked, and
// Stop or close ends the request at once (the idle timeout is 30 s).
TEST_F(SessionHttpTest, StopAndCloseEndAProbeThatGetsNoAnswer) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "stop");
        ScriptedServer server([](const std::string&) { return ScriptedServer::Answer{"", true}; });
        HeadlessWindow window(own_.rows);
        window.address = server.Url("/a.zip");
        ListingSession session(window,
                               {.listing = own_.Records(), .settings = settings_, .webSources = LinkedWebSource});
        const auto started = std::chrono::steady_clock::now();
        session.StartListing();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the start does not wait for the server";
        EXPECT_TRUE(session.Busy());
        bool answered = false;
        window.PostToWindowThread([&answered] { answered = true; });
        ASSERT_TRUE(window.loop.RunUntil([&] { return answered && !server.Requests().empty(); }, 10s))
            << "the loop runs while the server is asked";
        EXPECT_FALSE(window.enabled[SessionControl::GoButton]) << "no second listing starts meanwhile";
        const auto asked = std::chrono::steady_clock::now();
        if (close)
            EXPECT_FALSE(session.CloseQuery());
        else
            session.StopClick();
        ASSERT_TRUE(window.loop.RunUntil([&session] { return !session.Busy(); }, 10s));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "a stopped request ends within 0.1 s";
        EXPECT_EQ(window.close_count, close ? 1 : 0);
        if (!close) {
            EXPECT_EQ(window.messages.back(), "Aborted");
        }
        EXPECT_TRUE(window.enabled[SessionControl::GoButton]);
        EXPECT_TRUE(window.running.empty());
        EXPECT_TRUE(session.CloseQuery()) << "nothing runs any more";
    }
}

TEST_F(SessionHttpTest, RefusedConnectionSaysWhoRefused) {
    int port;
    {
        ScriptedServer gone(Open);
        port = gone.Port();
    }
    for (const int fast : {0, 1}) {
        settings_.FastWebListing = fast;
        auto w = ListIn("http://127.0.0.1:" + std::to_string(port) + "/a.zip");
        EXPECT_EQ(w->messages.back(), "Error: Connection refused by 127.0.0.1:" + std::to_string(port));
        EXPECT_TRUE(w->history.empty()) << "a failed listing is not kept";
    }
}

// The first block read's failure ends the listing with its own text, not "Unknown format".
TEST_F(SessionHttpTest, FirstReadFailuresKeepTheirOwnText) {
    for (const int fast : {0, 1}) {
        settings_.FastWebListing = fast;
        SCOPED_TRACE(fast ? "fast web listing" : "a request per header");
        const std::pair<const char*, std::string> cases[] = {
            {"Error: {server} closed the connection without an answer", ""},
            {"Error: 302 Found", HttpAnswer("302 Found", "")},  // a redirect that names no place
            {"Error: 204 No Content", HttpAnswer("204 No Content", "")},
            {"Error: The connection to {server} broke",
             "HTTP/1.1 206 Partial Content\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nPK\r\n0\r\n\r\n"},
            {"Error: The connection to {server} ended before the answer was complete",
             "HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\n\r\nPK"},
            {"Error: Invalid HTTP response",
             HttpAnswer("206 Partial Content", "PK\x05\x06", "Content-Encoding: gzip\r\n")},
            {"Error: The server does not support byte ranges",
             "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\nPK\x05\x06"},
            {"Done", "HTTP/1.1 100 Continue\r\n\r\n" + HttpAnswer("206 Partial Content", "PK\x05\x06")},
        };
        for (const auto& [text, answer] : cases) {
            SCOPED_TRACE(answer);
            ScriptedServer server([&answer](const std::string& head) {
                return head.rfind("GET ", 0) == 0 ? ScriptedServer::Answer{answer} : Open(head);
            });
            auto w = ListIn(server.Url("/a.zip"));
            std::string expected = text;
            if (const size_t at = expected.find("{server}"); at != std::string::npos)
                expected.replace(at, 8, "127.0.0.1:" + std::to_string(server.Port()));
            EXPECT_EQ(w->messages.back(), expected);
        }
    }
}

// A stop or a close request ends a read that trickles in at once; the stop as "Aborted", the
// close by closing the window.
TEST_F(SessionHttpTest, StopAndCloseInterruptASlowRead) {
    for (const int fast : {0, 1}) {
        settings_.FastWebListing = fast;
        SCOPED_TRACE(fast ? "fast web listing" : "a request per header");
        for (const bool close : {false, true}) {
            SCOPED_TRACE(close ? "close" : "stop");
            int gets = 0;
            ScriptedServer server([&gets](const std::string& head) {
                if (head.rfind("GET ", 0) == 0 && ++gets > 1)
                    return ScriptedServer::Answer{HttpAnswer("206 Partial Content", std::string(30, 'x')), false, 10s};
                return Open(head);
            });
            HeadlessWindow window(own_.rows);
            window.address = server.Url("/a.zip");
            ListingSession session(window, {.listing = own_.Records(),
                                            .settings = settings_,
                                            .formats = FormatsWithReader("ZIP", BlockPerMember),
                                            .webSources = LinkedWebSource});
            session.StartListing();
            // Until the slow GET is under way.
            ASSERT_TRUE(window.loop.RunUntil(
                [&server] {
                    const auto heads = server.Requests();
                    return std::count_if(heads.begin(), heads.end(),
                                         [](const std::string& head) { return head.rfind("GET ", 0) == 0; }) >= 2;
                },
                10s));
            const auto asked = std::chrono::steady_clock::now();
            if (close)
                EXPECT_FALSE(session.CloseQuery());
            else
                session.StopClick();
            ASSERT_TRUE(window.loop.RunUntil([&session] { return !session.Busy(); }, 10s));
            EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "not after the four bytes wanted, 40 s";
            EXPECT_EQ(window.close_count, close ? 1 : 0);
            EXPECT_EQ(window.messages.back(), close ? "Response: 200 OK" : "Aborted");
        }
    }
}

// Archives made by the real tools: eight members each, ZIP, CAB and ARJ.
std::vector<std::pair<std::string, std::string>> ToolArchives() {
    test::TempDir dir;
    std::string names;
    for (int i = 0; i < 8; ++i) {
        dir.Write("m" + std::to_string(i) + ".txt", std::string(300 + 50 * i, static_cast<char>('a' + i)));
        names += " m" + std::to_string(i) + ".txt";
    }
    const std::string cd = "cd " + test::ShellQuote(dir.Path()) + " && ";
    EXPECT_EQ(test::RunCommand(cd + "zip -q a.zip" + names + " && gcab -c a.cab" + names + " && arj a -y a.arj" +
                               names + " >/dev/null"),
              0);
    std::vector<std::pair<std::string, std::string>> archives;
    for (const char* file : {"a.zip", "a.cab", "a.arj"}) {
        std::string bytes;
        EXPECT_EQ(test::RunCommand("cat " + test::ShellQuote(dir.Path() + "/" + file), &bytes), 0);
        archives.emplace_back(file, bytes);
    }
    return archives;
}

std::vector<std::string> ListedNames(EntryTable& table) {
    std::vector<std::string> names;
    table.WithLock([&names](EntryRows& rows) {
        for (const auto& e : rows) names.push_back(e.Name.str());
    });
    return names;
}

// A server that answers every GET with 200 and the whole archive is asked once; the listing is
// the one a server with byte ranges gives.
TEST_F(SessionHttpTest, ServerThatIgnoresRangeIsDownloadedOnce) {
    for (const int fast : {0, 1}) {
        settings_.FastWebListing = fast;
        SCOPED_TRACE(fast ? "fast web listing" : "a request per header");
        for (const auto& [file, bytes] : ToolArchives()) {
            SCOPED_TRACE(file);
            ScriptedServer ranges([&bytes](const std::string& head) { return test::RangeAnswer(bytes, head); });
            auto w = ListIn(ranges.Url("/" + file), {}, nullptr);
            ASSERT_EQ(w->messages.back(), "Done");
            const std::vector<std::string> expected = ListedNames(own_.rows);
            ASSERT_EQ(expected.size(), 8u);

            int gets = 0;
            ScriptedServer whole([&bytes, &gets](const std::string& head) {
                if (head.rfind("GET ", 0) == 0) ++gets;
                return head.rfind("GET ", 0) == 0 ? ScriptedServer::Answer{HttpAnswer("200 OK", bytes)}
                                                  : test::RangeAnswer(bytes, head);
            });
            w = ListIn(whole.Url("/" + file), {}, nullptr);
            EXPECT_EQ(w->messages.back(), "Done");
            EXPECT_EQ(ListedNames(own_.rows), expected);
            EXPECT_EQ(gets, 1);
            EXPECT_LE(whole.BytesSent(), bytes.size() + 1000) << "one download, and the heads";
        }
    }
}

// A read that fails in the middle of a walk (an error status, a dropped connection) lists no
// member of zeros: the rows are those before it, as listed from an intact server.
TEST_F(SessionHttpTest, AFailedReadInTheMiddleOfAWalkInventsNoRow) {
    for (const int fast : {0, 1}) {
        settings_.FastWebListing = fast;
        SCOPED_TRACE(fast ? "fast web listing" : "a request per header");
        for (const auto& [file, bytes] : ToolArchives()) {
            ScriptedServer intact([&bytes](const std::string& head) { return test::RangeAnswer(bytes, head); });
            ListIn(intact.Url("/" + file), {}, nullptr);
            const std::vector<std::string> full = ListedNames(own_.rows);
            int total = 0;
            for (const auto& head : intact.Requests()) total += head.rfind("GET ", 0) == 0;

            // The first GET is the session's; each later one fails in turn, by a 503 or a dropped
            // connection by turns.
            for (int failAt = 2; failAt <= total; ++failAt) {
                const std::string failure = failAt % 2 ? std::string() : HttpAnswer("503 Service Unavailable", "");
                {
                    SCOPED_TRACE(file + ", failing GET " + std::to_string(failAt) +
                                 (failure.empty() ? " (dropped)" : " (503)"));
                    int gets = 0;
                    ScriptedServer server([&](const std::string& head) {
                        if (head.rfind("GET ", 0) == 0 && ++gets == failAt) return ScriptedServer::Answer{failure};
                        return test::RangeAnswer(bytes, head);
                    });
                    auto w = ListIn(server.Url("/" + file), {}, nullptr);
                    EXPECT_EQ(w->messages.back().rfind("Error: ", 0), 0u) << w->messages.back();
                    const std::vector<std::string> names = ListedNames(own_.rows);
                    ASSERT_LE(names.size(), full.size());
                    EXPECT_EQ(names,
                              std::vector<std::string>(full.begin(), full.begin() + static_cast<long>(names.size())));
                }
            }
        }
    }
}

// A redirected address lists from where the redirects led, says so, and keeps the address as
// typed in the box, the title and the history. A login question after a redirect to another host
// names that host's address, and its answer is not kept for the typed address's server.
TEST_F(SessionHttpTest, ARedirectedAddressKeepsItsTypedForm) {
    std::unique_ptr<ScriptedServer> server;
    server = std::make_unique<ScriptedServer>([&server](const std::string& head) {
        const std::string port = std::to_string(server->Port());
        if (head.find(" /a.zip ") != std::string::npos)
            return ScriptedServer::Answer{HttpAnswer("302 Found", "", "Location: /b.zip\r\n")};
        if (head.find(" /b.zip ") != std::string::npos)
            return ScriptedServer::Answer{
                HttpAnswer("307 Temporary Redirect", "", "Location: http://localhost:" + port + "/p.zip\r\n")};
        return head.find(" /p.zip ") != std::string::npos ? Open(head) : Protected(head);
    });
    const std::string typed = server->Url("/a.zip");
    const std::string final = "http://localhost:" + std::to_string(server->Port()) + "/p.zip";
    for (const int fast : {0, 1}) {
        settings_.FastWebListing = fast;
        SCOPED_TRACE(fast ? "fast web listing" : "a request per header");
        auto w = ListIn(typed);
        if (!fast) {
            EXPECT_EQ(w->messages.back(), "Error: 302 Found") << "no redirect followed";
            continue;
        }
        const std::vector<std::string> tail(w->messages.end() - 3, w->messages.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"Redirected to " + final, "Response: 200 OK", "Done"}));
        EXPECT_EQ(w->address, typed);
        EXPECT_EQ(w->title, "Vellomark Skiffrail - " + typed);
        EXPECT_EQ(w->history, std::vector<std::string>{typed});
    }

    // The protected archive behind a redirect to another host.
    server = std::make_unique<ScriptedServer>([&server](const std::string& head) {
        if (head.find(" /a.zip ") != std::string::npos)
            return ScriptedServer::Answer{HttpAnswer(
                "302 Found", "", "Location: http://localhost:" + std::to_string(server->Port()) + "/p.zip\r\n")};
        return Protected(head);
    });
    settings_.FastWebListing = 1;
    const std::string other = "http://localhost:" + std::to_string(server->Port()) + "/p.zip";
    auto w = ListIn("http://typed:secret@" + server->Url("/a.zip").substr(7), {{true, "ann", "right"}});
    EXPECT_EQ(w->login_questions, (std::vector<LoginQuestion>{{other, "Staff only", false}}))
        << "the typed credentials never went to the server that asked";
    EXPECT_EQ(w->messages.back(), "Done");
    EXPECT_EQ(own_.file.Login, "typed") << "the answer was for another server";
    for (const auto& head : server->Requests()) {
        const bool to_localhost = head.find("Host: localhost:") != std::string::npos;
        EXPECT_EQ(head.find("dHlwZWQ6c2VjcmV0") == std::string::npos, to_localhost) << head;  // typed:secret
    }
}

}  // namespace
}  // namespace skiffrail
