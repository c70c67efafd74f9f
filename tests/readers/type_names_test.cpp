// SPDX-License-Identifier: GPL-3.0-or-later
// Every listed member gets the type name of its own extension, however many members share one.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "readers/type_names.h"
#include "support/lister_run.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::RunCommand;
using test::ShellQuote;

// Packs small files into a real archive, runs the lister on it and reads the type column back from
// its tab-separated output.
TEST(TypeNames, EachMemberGetsTheTypeOfItsExtension) {
    test::TempDir dir;
    // The lookup takes two steps: .txt names the class txtfile, and that class holds the text
    // shown. Nothing is registered for .dat, so those members get the quoted fallback.
    dir.Write("classes.reg",
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\.txt]\r\n@=\"txtfile\"\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\txtfile]\r\n@=\"Text Document\"\r\n");
    const char* names[] = {"a.txt",
                           "b.TXT",
                           "c.dat",
                           "README",
                           "d.txt",
                           "e.DAT",
                           "f.dat",
                           "g.",
                           "pip-23.0.1.dist-info/METADATA",
                           "release-1.2/Makefile",
                           "release-1.2/notes.txt"};
    ASSERT_EQ(RunCommand("mkdir " + ShellQuote(dir.Path() + "/pip-23.0.1.dist-info") + " " +
                         ShellQuote(dir.Path() + "/release-1.2")),
              0);
    std::string files;
    for (const char* n : names) {
        dir.Write(n, "x");
        // The names go into the shell command unquoted, so a new one must hold no spaces or shell
        // characters.
        files += std::string(" ") + n;
    }
    // Running zip inside the directory stores relative names, which are the keys expected below.
    ASSERT_EQ(RunCommand("cd " + ShellQuote(dir.Path()) + " && zip -q a.zip" + files), 0);

    const auto run = test::RunLister(ShellQuote(dir.Path() + "/a.zip"),
                                     "SKIFFRAIL_NO_MIME=1 SKIFFRAIL_REGISTRY_DIR=" + ShellQuote(dir.Path()));
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> types;
    std::istringstream rows(run.out);
    std::string line;
    std::getline(rows, line);  // captions
    while (std::getline(rows, line)) {
        const size_t tab = line.find('\t');
        // The type is the text between the first two tabs. For "a.txt", a tab, "Text Document" and
        // another tab, the tabs are at 5 and 19, so 19 - 5 - 1 = 13 characters are taken from
        // position 6.
        types[line.substr(0, tab)] = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    }
    const std::map<std::string, std::string> expected = {
        {"a.txt", "Text Document"},
        {"b.TXT", "Text Document"},  // key names match in any case
        {"c.dat", "\"dat\" File"},
        {"README", "File"},
        {"d.txt", "Text Document"},
        {"e.DAT", "\"DAT\" File"},  // the extension as stored
        {"f.dat", "\"dat\" File"},
        {"g.", "\"\" File"},
        // The extension is the last part's, not one that runs across a folder's name.
        {"pip-23.0.1.dist-info/METADATA", "File"},
        {"release-1.2/Makefile", "File"},
        {"release-1.2/notes.txt", "Text Document"},
    };
    // Comparing whole maps also catches a member that is missing from the output or listed under
    // another name.
    EXPECT_EQ(types, expected);
}

// The extension keeps its dot, which tells "g." (".") from "README" (""). That is why the listing
// above shows an empty quoted extension for the first and plain "File" for the second. A name
// ending in a slash has an empty last part, hence no extension.
TEST(TypeNames, TheExtensionIsWhatFollowsTheLastDotOfTheLastPart) {
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {
        {"a.txt", ".txt"},
        {"archive.tar.gz", ".gz"},
        {"README", ""},
        {"g.", "."},
        {".profile", ".profile"},
        {"pip-23.0.1.dist-info/METADATA", ""},
        {"release-1.2/Makefile", ""},
        {"release-1.2\\Makefile", ""},  // the backslash of names from DOS
        {"release-1.2/src.d\\main.c", ".c"},
        {"a.b/c.d/", ""},
        {"dir/.hidden", ".hidden"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtensionOf(c.name), c.extension) << c.name;
}

}  // namespace
}  // namespace skiffrail
