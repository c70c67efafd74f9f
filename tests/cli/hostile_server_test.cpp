// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list against a scripted server whose answers do not add up: the listing ends with
// the server's fault and exit status 2, never "Done" on bytes that did not arrive, in both modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "support/lister_run.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::HttpAnswer;
using test::ListerRun;
using test::RunCommand;
using test::ScriptedServer;
using test::ShellQuote;

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A 206 for the archive's bytes from first: its Content-Range names claimed bytes and the size
// given after "/", its body holds the first sent of them.
std::string Partial(const std::string& archive, size_t first, size_t claimed, size_t sent, size_t size) {
    return HttpAnswer("206 Partial Content", archive.substr(first, sent),
                      "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + claimed - 1) +
                          "/" + std::to_string(size) + "\r\n");
}

struct Fault {
    const char* name;
    // The answer to a ranged GET for [first, last] of archive.
    std::function<std::string(const std::string& archive, size_t first, size_t last)> answer;
    int64_t head_extra;  // added to the archive's size in HEAD's answer
    std::string error;   // a pattern of the error line
};

class HostileServer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        std::string script = "set -e; cd " + ShellQuote(dir_->Path()) + "; mkdir t;";
        for (int i = 1; i <= 9; ++i)
            script += " seq 1 " + std::to_string(i * 300) + " > t/m" + std::to_string(i) + ".txt;";
        script += " gcab -c t.cab t/*; arj a -y -m0 t.arj t >/dev/null";
        ASSERT_EQ(RunCommand("sh -c " + ShellQuote(script)), 0);
    }
    static void TearDownTestSuite() { delete dir_; }

    static test::TempDir* dir_;
};

test::TempDir* HostileServer::dir_ = nullptr;

TEST_F(HostileServer, AnswersThatDoNotAddUpEndTheListing) {
    const Fault faults[] = {
        {"10 bytes of every range, said so",
         [](const std::string& a, size_t first, size_t) { return Partial(a, first, 10, 10, a.size()); }, 0,
         "Error: Invalid HTTP response: the server sent 10 of the \\d+ bytes asked for at offset \\d+\n"},
        {"half the bytes",
         [](const std::string& a, size_t first, size_t last) {
             const size_t n = std::min(last + 1, a.size()) - first;
             return Partial(a, first, n, n / 2, a.size());
         },
         0, "Error: Invalid HTTP response: the server sent \\d+ of the \\d+ bytes asked for at offset \\d+\n"},
        {"Content-Length: 0",
         [](const std::string& a, size_t first, size_t last) {
             return Partial(a, first, std::min(last + 1, a.size()) - first, 0, a.size());
         },
         0, "Error: Invalid HTTP response: the server sent 0 of the \\d+ bytes asked for at offset \\d+\n"},
        {"HEAD's size larger",
         [](const std::string& a, size_t first, size_t last) {
             const size_t n = std::min(last + 1, a.size()) - first;
             return Partial(a, first, n, n, a.size());
         },
         100000, "Error: The server gives two sizes for the archive: \\d+ and \\d+\n"},
    };
    for (const char* file : {"t.cab", "t.arj"}) {
        const std::string archive = FileBytes(dir_->Path() + "/" + file);
        ASSERT_GT(archive.size(), 10000u);
        for (const Fault& f : faults) {
            ScriptedServer server([&](const std::string& head) {
                if (head.rfind("HEAD ", 0) == 0)
                    return ScriptedServer::Answer{
                        HttpAnswer("200 OK", "",
                                   "Content-Length: " + std::to_string(archive.size() + f.head_extra) + "\r\n", false)};
                std::smatch m;
                if (!std::regex_search(head, m, std::regex("Range: bytes=(\\d+)-(\\d+)\r\n")))
                    return ScriptedServer::Answer{HttpAnswer("400 Bad Request", "")};
                return ScriptedServer::Answer{f.answer(archive, std::stoul(m[1]), std::stoul(m[2]))};
            });
            for (const bool fast : {false, true}) {
                SCOPED_TRACE(std::string(file) + ", " + f.name + (fast ? ", fast" : ", default"));
                const ListerRun r =
                    test::RunLister(ShellQuote(server.Url(std::string("/") + file)) + (fast ? " --fast" : ""));
                EXPECT_EQ(r.status, 2);
                // The probe's answer, the server's fault, and no "Done".
                EXPECT_TRUE(std::regex_match(r.err, std::regex("Response: 200 OK\n" + f.error + "(Total: \n)?")))
                    << r.err;
                EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "no rows:\n" << r.out;
            }
        }
    }
}

}  // namespace
}  // namespace skiffrail
