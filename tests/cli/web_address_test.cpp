// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list against nginx on loopback for addresses as they come from release pages and
// storage consoles: redirect chains, links signed for GET only, proxies from the environment,
// HTTP/2 over TLS, and the texts and exit status of network failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sstream>

#include "access/http_auth.h"
#include "support/lister_run.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ListerRun;
using test::RunCommand;
using test::ScriptedServer;
using test::ShellQuote;

// Redirects of every kind nginx makes (relative Locations, as absolute_redirect is off), and a
// folder whose files answer HEAD with 403, as a link signed for GET does.
const char kLocations[] =
    "    absolute_redirect off;\n"
    "    location = /r1.zip { return 302 /r2.zip; }\n"
    "    location = /r2.zip { return 301 http://localhost:{port}/r3.zip; }\n"
    "    location = /r3.zip { return 307 /a.zip; }\n"
    "    location = /same.zip { return 302 /private/a.zip; }\n"
    "    location = /other.zip { return 302 http://localhost:{port}/private/a.zip; }\n"
    "    location = /down.zip { return 302 http://127.0.0.1:{port}/a.zip; }\n"
    "    location /getonly/ { if ($request_method = HEAD) { return 403; } }\n";

class WebAddresses : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        root_ = dir_->Path() + "/www";
        const std::string script =
            "set -e; mkdir -p " + ShellQuote(root_ + "/private") + " " + ShellQuote(root_ + "/getonly") + "; cd " +
            ShellQuote(dir_->Path()) +
            "; printf 'hello, world\\n' > hello.txt; seq 1 2000 > numbers.txt;"
            " zip -q www/a.zip hello.txt numbers.txt; cp www/a.zip www/private/a.zip; cp www/a.zip www/getonly/a.zip;"
            " openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=SkiffrailTestCA -keyout ca.key"
            " -out ca.crt 2>/dev/null;"
            " openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr 2>/dev/null;"
            " printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext;"
            " openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2"
            " -extfile san.ext -out server.crt 2>/dev/null; chmod 644 server.key";
        ASSERT_EQ(RunCommand("sh -c " + ShellQuote(script)), 0);
        ::chmod(dir_->Path().c_str(), 0755);
        server_ = new test::NginxServer(root_, dir_->Path(), "ann", "s3cret", dir_->Path() + "/server.crt",
                                        dir_->Path() + "/server.key", kLocations);
        ASSERT_TRUE(server_->Running()) << "nginx did not start";
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
    }

    static ListerRun List(const std::string& address, bool fast, const std::string& env = "") {
        return test::RunLister(ShellQuote(address) + (fast ? " --fast" : ""), env);
    }
    static std::string Ca() { return "SKIFFRAIL_HTTP_CA_FILE=" + ShellQuote(dir_->Path() + "/ca.crt"); }
    static std::string Rows() { return List(root_ + "/a.zip", false).out; }
    static std::string Local(const std::string& path) {
        return "http://localhost:" + std::to_string(server_->Port()) + path;
    }

    // The access log's lines for uri written while run() ran, as their fields.
    static std::vector<std::vector<std::string>> LogOf(const std::string& uri, const std::function<void()>& run) {
        std::vector<std::vector<std::string>> lines;
        for (const std::string& line : server_->AccessLogDuring(run)) {
            std::istringstream in(line);
            std::vector<std::string> fields;
            for (std::string word; in >> word;) fields.push_back(word);
            if (fields.size() == 9 && fields[1] == uri) lines.push_back(fields);
        }
        return lines;
    }

    static test::TempDir* dir_;
    static std::string root_;
    static test::NginxServer* server_;
};

test::TempDir* WebAddresses::dir_ = nullptr;
std::string WebAddresses::root_;
test::NginxServer* WebAddresses::server_ = nullptr;

constexpr int kUser = 8;      // the log field with the Basic credentials' user name
constexpr int kProtocol = 7;  // and the one with the protocol

TEST_F(WebAddresses, ARedirectChainListsFromWhereItLeads) {
    const std::string url = server_->Url("/r1.zip");
    const ListerRun plain = List(url, false);
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.err, "Error: 302 Moved Temporarily\n") << "no redirect followed without --fast";

    ListerRun fast;
    const auto reads = LogOf("/a.zip", [&] { fast = List(url, true); });
    EXPECT_EQ(fast.status, 0) << fast.err;
    EXPECT_EQ(fast.out, Rows());
    EXPECT_EQ(fast.err.rfind("Redirected to " + Local("/a.zip") + "\nResponse: 200 OK\nDone\n", 0), 0u) << fast.err;
    for (const auto& line : reads) EXPECT_EQ(line[6], "localhost:" + std::to_string(server_->Port()));
}

TEST_F(WebAddresses, CredentialsStayWithTheirHost) {
    const std::string with = "http://ann:s3cret@127.0.0.1:" + std::to_string(server_->Port());
    ListerRun same;
    const auto kept = LogOf("/private/a.zip", [&] { same = List(with + "/same.zip", true); });
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, Rows());
    ASSERT_FALSE(kept.empty());
    for (const auto& line : kept) EXPECT_EQ(line[kUser], "ann");

    ListerRun other;
    const auto dropped = LogOf("/private/a.zip", [&] { other = List(with + "/other.zip", true); });
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err, "Redirected to " + Local("/private/a.zip") + "\nError: 401 Unauthorized\n")
        << "the login question off a terminal is answered with Cancel";
    ASSERT_FALSE(dropped.empty());
    for (const auto& line : dropped) EXPECT_EQ(line[kUser], "-") << "nothing sent to localhost";
}

TEST_F(WebAddresses, HttpsNeverContinuesOverHttp) {
    const ListerRun r = List(server_->TlsUrl("/down.zip"), true, Ca());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Error: Redirect from https to http refused: " + server_->Url("/a.zip") + "\n");
}

TEST_F(WebAddresses, ALinkForGetOnlyListsInFastMode) {
    const std::string url = server_->Url("/getonly/a.zip");
    const ListerRun plain = List(url, false);
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.err, "Error: 403 Forbidden\n");

    ListerRun fast;
    const auto lines = LogOf("/getonly/a.zip", [&] { fast = List(url, true); });
    EXPECT_EQ(fast.status, 0) << fast.err;
    EXPECT_EQ(fast.out, Rows());
    EXPECT_EQ(fast.err.rfind("Response: 206 Partial Content\n", 0), 0u) << fast.err;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0][0] + " " + lines[0][2], "HEAD 403");
    EXPECT_EQ(lines[1][0] + " " + lines[1][2] + " " + lines[1][4], "GET 206 bytes=0-16383");
}

TEST_F(WebAddresses, TlsCarriesHttp2InFastMode) {
    struct Case {
        std::string url;
        bool fast;
        const char* protocol;
    };
    const Case cases[] = {
        {server_->TlsUrl("/a.zip"), true, "HTTP/2.0"},
        {server_->TlsUrl("/a.zip"), false, "HTTP/1.0"},
        {server_->Url("/a.zip"), true, "HTTP/1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + (c.fast ? " --fast" : ""));
        ListerRun r;
        const auto lines = LogOf("/a.zip", [&] { r = List(c.url, c.fast, Ca()); });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Rows());
        ASSERT_FALSE(lines.empty());
        for (const auto& line : lines) EXPECT_EQ(line[kProtocol], c.protocol);
    }
}

// A proxy that forwards and records: plain requests in absolute form, https through CONNECT.
TEST_F(WebAddresses, ProxiesComeFromTheEnvironment) {
    ScriptedServer proxy(test::ProxyAnswer);
    const std::string at = "127.0.0.1:" + std::to_string(proxy.Port());
    const std::string secret = "pr0xyS3cret";
    struct Case {
        std::string url, env;
        bool fast, through;
    };
    const Case cases[] = {
        {server_->Url("/a.zip"), "http_proxy=http://" + at, true, true},
        {server_->Url("/a.zip"), "http_proxy=http://" + at, false, false},
        {server_->Url("/a.zip"), "http_proxy=http://" + at + " no_proxy=localhost,127.0.0.1", true, false},
        {server_->Url("/a.zip"), "ALL_PROXY=" + at + " NO_PROXY=127.0.0.0/8", true, false},
        {server_->TlsUrl("/a.zip"), "https_proxy=http://pu:" + secret + "@" + at + " " + Ca(), true, true},
        {server_->TlsUrl("/a.zip"), "HTTPS_PROXY=http://" + at + " " + Ca(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env + (c.fast ? " --fast" : ""));
        const size_t before = proxy.Requests().size();
        const size_t relayed = proxy.Relayed().size();
        ListerRun r;
        const auto lines = LogOf("/a.zip", [&] { r = List(c.url, c.fast, c.env); });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Rows());
        const auto requests = proxy.Requests();
        EXPECT_EQ(requests.size() > before, c.through);
        if (!c.through) continue;
        const std::string target = c.url.substr(c.url.find("//") + 2, c.url.find("/a.zip") - c.url.find("//") - 2);
        if (c.url.rfind("https", 0) == 0) {
            EXPECT_EQ(requests[before].rfind("CONNECT " + target + " HTTP/1.1\r\n", 0), 0u) << requests[before];
            EXPECT_NE(requests[before].find("Proxy-Authorization: Basic " + Base64("pu:" + secret)), std::string::npos);
            for (const auto& line : lines) EXPECT_EQ(line[kProtocol], "HTTP/2.0") << "HTTP/2 inside the tunnel";
        } else {
            const std::string forwarded = proxy.Relayed().substr(relayed);
            EXPECT_EQ(forwarded.rfind("HEAD http://" + target + "/a.zip HTTP/1.1\r\n", 0), 0u) << forwarded;
            EXPECT_NE(forwarded.find("GET http://" + target + "/a.zip HTTP/1.1\r\n"), std::string::npos);
        }
    }

    int gone;
    {
        ScriptedServer closed([](const std::string&) { return ScriptedServer::Answer{}; });
        gone = closed.Port();
    }
    const ListerRun dead =
        List(server_->Url("/a.zip"), true, "http_proxy=http://pu:" + secret + "@127.0.0.1:" + std::to_string(gone));
    EXPECT_EQ(dead.status, 2);
    EXPECT_EQ(dead.err, "Error: Connection refused by the proxy 127.0.0.1:" + std::to_string(gone) + "\n");
}

// Failures the user did not cause exit with 2 and say what happened, in both modes.
TEST_F(WebAddresses, NetworkFailuresExitWithTwo) {
    int gone;
    {
        ScriptedServer closed([](const std::string&) { return ScriptedServer::Answer{}; });
        gone = closed.Port();
    }
    const std::string port = std::to_string(server_->Port());
    const std::pair<std::string, std::string> cases[] = {
        {"http://127.0.0.1:" + std::to_string(gone) + "/a.zip",
         "Error: Connection refused by 127.0.0.1:" + std::to_string(gone) + "\n"},
        {"http://nothing.invalid/a.zip", "Error: Host not found: nothing.invalid\n"},
        {"https://127.0.0.1:" + port + "/a.zip",
         "Error: TLS handshake failed: 127.0.0.1:" + port + " does not answer in TLS (an http:// port?)\n"},
    };
    for (const auto& [url, err] : cases) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(url + (fast ? " --fast" : ""));
            const ListerRun r = List(url, fast);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, err);
        }
    }
    const ListerRun no_ca = List(server_->TlsUrl("/a.zip"), true, "SKIFFRAIL_HTTP_CA_FILE=/nonexistent/ca.pem");
    EXPECT_EQ(no_ca.status, 2);
    EXPECT_EQ(no_ca.err, "Error: The certificate file /nonexistent/ca.pem cannot be read\n");
}

}  // namespace
}  // namespace skiffrail
