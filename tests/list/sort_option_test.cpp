// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/lister_run.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ListerRun;
using test::RunLister;
using test::ShellQuote;

// The names of the printed rows, in order.
std::vector<std::string> Names(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);  // captions
    std::vector<std::string> names;
    while (std::getline(lines, line)) names.push_back(line.substr(0, line.find('\t')));
    return names;
}

TEST(SortOption, SortsAfterTheListingWithTheAlternationOfTheMarks) {
    test::TempDir dir;
    dir.Write("a.txt", "55555");
    dir.Write("B.txt", "333");
    dir.Write("c.txt", "55555");
    ASSERT_EQ(test::RunCommand("cd " + ShellQuote(dir.Path()) + " && zip -q -0 t.zip a.txt B.txt c.txt"), 0);
    const std::string zip = ShellQuote(dir.Path() + "/t.zip");
    struct Case {
        std::string options;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"", {"a.txt", "B.txt", "c.txt"}},
        {"--sort Size", {"B.txt", "c.txt", "a.txt"}},
        {"--sort size --sort 4", {"c.txt", "a.txt", "B.txt"}},
        {"--sort SIZE --sort Size --sort 4", {"B.txt", "a.txt", "c.txt"}},
        {"--sort Name", {"a.txt", "B.txt", "c.txt"}},
        {"--sort Name --sort name", {"c.txt", "B.txt", "a.txt"}},
        {"--sort Size --sort Name", {"a.txt", "B.txt", "c.txt"}},
        {"--sort '#' --sort '#'", {"c.txt", "B.txt", "a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const ListerRun r = RunLister(c.options + " " + zip);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Names(r.out), c.names);
    }
    // Options may also follow the address.
    EXPECT_EQ(Names(RunLister(zip + " --sort Size --sort Size").out),
              (std::vector<std::string>{"c.txt", "a.txt", "B.txt"}));
}

TEST(SortOption, UnknownOrMissingKeyIsAUsageErrorBeforeAnythingIsRead) {
    for (const char* args :
         {"--sort Date /nonexistent.zip", "--sort 11 /nonexistent.zip", "/nonexistent.zip --sort", "--sort Size"}) {
        SCOPED_TRACE(args);
        const ListerRun r = RunLister(args);
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: skiffrail-list"), std::string::npos);
        EXPECT_EQ(r.err.find("Error"), std::string::npos);
    }
}

}  // namespace
}  // namespace skiffrail
