// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list loads libcurl only for a web address, through the web module: found in the build
// tree and after `cmake --install`, and when it is missing a web address ends with the reason
// while local archives list as ever.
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

// Runs a lister with the address, standard error apart; env goes before it.
ListerRun List(const std::string& lister, const std::string& address, const std::string& env = "") {
    test::TempDir dir;
    ListerRun r;
    r.status = RunCommand(
        env + " " + ShellQuote(lister) + " " + ShellQuote(address) + " </dev/null 2>" + ShellQuote(dir.Path() + "/err"),
        &r.out);
    RunCommand("cat " + ShellQuote(dir.Path() + "/err"), &r.err);
    return r;
}

// The three places a lister can be: as built, installed, and copied alone (no module beside it
// nor in a library folder).
class WebModule : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const std::string root = dir_->Path() + "/www";
        const std::string script = "set -e; cd " + ShellQuote(dir_->Path()) +
                                   "; mkdir -p www alone; printf 'hello, world\\n' > hello.txt;"
                                   " zip -q www/a.zip hello.txt; cp " +
                                   ShellQuote(SKIFFRAIL_LIST_PATH) + " alone/; " + ShellQuote(SKIFFRAIL_CMAKE) +
                                   " --install " + ShellQuote(SKIFFRAIL_BUILD_DIR) + " --prefix installed >/dev/null";
        ASSERT_EQ(RunCommand("sh -c " + ShellQuote(script)), 0);
        ::chmod(dir_->Path().c_str(), 0755);
        server_ = new test::NginxServer(root, dir_->Path(), "ann", "s3cret");
        ASSERT_TRUE(server_->Running()) << "nginx did not start";
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
    }

    static test::TempDir* dir_;
    static test::NginxServer* server_;
};

test::TempDir* WebModule::dir_ = nullptr;
test::NginxServer* WebModule::server_ = nullptr;

TEST_F(WebModule, WebAddressesListWhereverTheModuleIsFoundAndLocalOnesAlways) {
    const std::string local = dir_->Path() + "/www/a.zip";
    const ListerRun expected = List(SKIFFRAIL_LIST_PATH, local);
    ASSERT_EQ(expected.status, 0) << expected.err;
    ASSERT_NE(expected.out.find("hello.txt"), std::string::npos);
    const struct {
        const char* name;
        std::string lister;
        bool web;
    } cases[] = {
        {"build tree", SKIFFRAIL_LIST_PATH, true},
        {"installed", dir_->Path() + "/installed/bin/skiffrail-list", true},
        {"copied alone", dir_->Path() + "/alone/skiffrail-list", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ListerRun own = List(c.lister, local);
        EXPECT_EQ(own.status, 0) << own.err;
        EXPECT_EQ(own.out, expected.out);
        EXPECT_EQ(own.err, expected.err);

        const ListerRun web = List(c.lister, server_->Url("/a.zip"));
        if (c.web) {
            EXPECT_EQ(web.status, 0) << web.err;
            EXPECT_EQ(web.out, expected.out);
        } else {
            EXPECT_EQ(web.status, 2);
            EXPECT_EQ(web.out.substr(0, web.out.find('\n')), expected.out.substr(0, expected.out.find('\n')))
                << "the captions, and no row";
            EXPECT_EQ(web.out.find("hello.txt"), std::string::npos);
            const std::string folder = c.lister.substr(0, c.lister.rfind('/'));
            EXPECT_EQ(web.err, "Error: Web addresses need libskiffrail_web.so: not found beside the program nor in " +
                                   folder + "/" + SKIFFRAIL_MODULE_FROM_BIN + "\n");
        }
    }
}

TEST_F(WebModule, OnlyAWebAddressMapsLibcurl) {
    const std::string installed = dir_->Path() + "/installed/bin/skiffrail-list";
    const struct {
        std::string lister, address;
        bool curl;
    } cases[] = {
        {SKIFFRAIL_LIST_PATH, dir_->Path() + "/www/a.zip", false},
        {installed, dir_->Path() + "/www/a.zip", false},
        {SKIFFRAIL_LIST_PATH, server_->Url("/a.zip"), true},
        {installed, server_->Url("/a.zip"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lister + " " + c.address);
        // The dynamic loader names every library it opens.
        const ListerRun r = List(c.lister, c.address, "LD_DEBUG=files");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("libcurl") != std::string::npos, c.curl);
    }
}

}  // namespace
}  // namespace skiffrail
