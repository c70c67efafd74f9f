// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list against a real nginx on loopback: archives list over HTTP exactly as they list
// from the disk, credentials work and stay private, and the requests stay few.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/lister_run.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ListerRun;
using test::RunCommand;
using test::ShellQuote;

ListerRun List(const std::string& address, const std::string& env = "") {
    return test::RunLister(ShellQuote(address), env);
}

// The archives, made by the real tools, and one nginx serving them, shared by the tests here.
class HttpListing : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        root_ = dir_->Path() + "/www";
        const std::string src = dir_->Path() + "/src";
        const std::string script =
            "set -e; mkdir -p " + ShellQuote(root_ + "/private") + " " + ShellQuote(src + "/docs/sub") + "; cd " +
            ShellQuote(src) +
            "; printf 'hello, world\\n' > hello.txt; seq 1 2000 > docs/numbers.txt; printf 'x' > docs/sub/x.c;"
            " zip -qr " +
            ShellQuote(root_ + "/a.zip") +
            " hello.txt docs;"
            " gcab -c " +
            ShellQuote(root_ + "/a.cab") +
            " hello.txt docs/numbers.txt docs/sub/x.c;"
            " arj a -y " +
            ShellQuote(root_ + "/a.arj") +
            " hello.txt docs/numbers.txt docs/sub/x.c >/dev/null;"
            " 7zz a -bd " +
            ShellQuote(root_ + "/a.7z") +
            " hello.txt docs >/dev/null;"
            " cp " SKIFFRAIL_FIXTURES "/rar/rar_unicode.rar " +
            ShellQuote(root_ + "/a.rar") +
            ";"
            " cp " SKIFFRAIL_FIXTURES "/rar/rar5_win32.rar " +
            ShellQuote(root_ + "/a5.rar") +
            ";"
            " cp " +
            ShellQuote(root_ + "/a.zip") + " " + ShellQuote(root_ + "/private/a.zip") +
            ";"
            " cp " +
            ShellQuote(root_ + "/a.zip") + " " + ShellQuote(root_ + "/my file.zip") +
            ";"
            " cp " +
            ShellQuote(root_ + "/a.zip") + " " + ShellQuote(root_ + "/\xc3\xa9.zip") +
            ";"
            " mkdir many; cd many; for i in $(seq 1 1000); do echo $i > m$i.txt; done;"
            " zip -q " +
            ShellQuote(root_ + "/many.zip") +
            " m*.txt;"
            // A test authority and a certificate it signed for 127.0.0.1.
            " cd " +
            ShellQuote(dir_->Path()) +
            ";"
            " openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=SkiffrailTestCA -keyout ca.key"
            " -out ca.crt 2>/dev/null;"
            " openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr 2>/dev/null;"
            " printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext;"
            " openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2"
            " -extfile san.ext -out server.crt 2>/dev/null; chmod 644 server.key";
        ASSERT_EQ(RunCommand("sh -c " + ShellQuote(script)), 0);
        ::chmod(dir_->Path().c_str(), 0755);
        server_ = new test::NginxServer(root_, dir_->Path(), "ann", "s3cret", dir_->Path() + "/server.crt",
                                        dir_->Path() + "/server.key");
        ASSERT_TRUE(server_->Running()) << "nginx did not start";
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
    }

    static size_t RequestsFor(const std::string& uri) {
        const std::string log = server_->AccessLog();
        size_t n = 0;
        for (size_t pos = 0; (pos = log.find(" " + uri + " ", pos)) != std::string::npos; ++pos) ++n;
        return n;
    }

    static test::TempDir* dir_;
    static std::string root_;
    static test::NginxServer* server_;
};

test::TempDir* HttpListing::dir_ = nullptr;
std::string HttpListing::root_;
test::NginxServer* HttpListing::server_ = nullptr;

TEST_F(HttpListing, ArchivesListOverHttpAsTheyListFromDisk) {
    for (const char* name : {"a.zip", "a.cab", "a.arj", "many.zip", "a.7z", "a.rar", "a5.rar"}) {
        SCOPED_TRACE(name);
        const ListerRun local = List(root_ + "/" + name);
        const ListerRun web = List(server_->Url(std::string("/") + name));
        EXPECT_EQ(local.status, 0) << local.err;
        EXPECT_EQ(web.status, 0) << web.err;
        EXPECT_EQ(web.out, local.out);
        EXPECT_EQ(web.err.rfind("Response: 200 OK\n", 0), 0u) << web.err;
        EXPECT_EQ(web.err.substr(web.err.find('\n') + 1), local.err) << "same outcome and totals";
    }
}

TEST_F(HttpListing, AddressesWithSpacesAndNonAsciiLettersReachTheFile) {
    const std::string expected = List(root_ + "/a.zip").out;
    for (const char* path : {"/my file.zip", "/my%20file.zip", "/\xc3\xa9.zip", "/%C3%A9.zip"}) {
        SCOPED_TRACE(path);
        const ListerRun web = List(server_->Url(path));
        EXPECT_EQ(web.status, 0) << web.err;
        EXPECT_EQ(web.out, expected);
    }
}

TEST_F(HttpListing, RequestsStayFewPerMember) {
    const size_t before = RequestsFor("/many.zip");
    const ListerRun web = List(server_->Url("/many.zip"));
    ASSERT_EQ(web.status, 0) << web.err;
    const size_t requests = RequestsFor("/many.zip") - before;
    EXPECT_LE(requests, 2u * 1000u + 10u);
}

TEST_F(HttpListing, CredentialsInTheAddressListTheProtectedFileAndStayPrivate) {
    const std::string address = "http://ann:s3cret@127.0.0.1:" + std::to_string(server_->Port()) + "/private/a.zip";
    const ListerRun web = List(address);
    EXPECT_EQ(web.status, 0) << web.err;
    EXPECT_EQ(web.out, List(root_ + "/a.zip").out);
    EXPECT_EQ(web.err.find("s3cret"), std::string::npos);
    EXPECT_EQ(web.out.find("s3cret"), std::string::npos);
}

TEST_F(HttpListing, LoginQuestionIsAskedOnATerminal) {
    // script(1) gives the lister a terminal; the answers are typed ahead.
    std::string out;
    const std::string command = std::string(SKIFFRAIL_LIST_PATH) + " " + ShellQuote(server_->Url("/private/a.zip"));
    const int status = RunCommand("printf 'ann\\ns3cret\\n' | script -qec " + ShellQuote(command) + " /dev/null", &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Resource: " + server_->Url("/private/a.zip")), std::string::npos) << out;
    EXPECT_NE(out.find("Realm: Skiffrail test"), std::string::npos) << out;
    EXPECT_NE(out.find("Response: 200 OK"), std::string::npos) << out;
    EXPECT_NE(out.find("hello.txt"), std::string::npos) << out;
}

TEST_F(HttpListing, HttpsChecksTheServersCertificate) {
    const std::string url = server_->TlsUrl("/a.zip");
    const ListerRun trusted = List(url, "SKIFFRAIL_HTTP_CA_FILE=" + ShellQuote(dir_->Path() + "/ca.crt"));
    EXPECT_EQ(trusted.status, 0) << trusted.err;
    EXPECT_EQ(trusted.out, List(root_ + "/a.zip").out);

    const ListerRun untrusted = List(url);
    EXPECT_EQ(untrusted.status, 2);
    EXPECT_EQ(untrusted.err, "Error: Certificate not trusted\n");
}

TEST_F(HttpListing, ErrorStatusesEndTheListing) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://ann:wrong@127.0.0.1:" + std::to_string(server_->Port()) + "/private/a.zip",
         "Error: 401 Unauthorized\n"},
        {server_->Url("/private/a.zip"), "Error: 401 Unauthorized\n"},
        {server_->Url("/missing.zip"), "Error: 404 Not Found\n"},
    };
    for (const auto& [address, err] : cases) {
        SCOPED_TRACE(address);
        const ListerRun web = List(address);
        EXPECT_EQ(web.status, 2);
        EXPECT_EQ(web.err, err) << "a login question off a terminal is answered with Cancel";
    }
}

}  // namespace
}  // namespace skiffrail
