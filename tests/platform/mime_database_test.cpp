// SPDX-License-Identifier: GPL-3.0-or-later
// The shared MIME database as read here against QMimeDatabase on the same files: the window
// showed Qt's answers before the lister stopped loading Qt, and both must show the same.

#include <QMimeDatabase>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mime_database.h"

namespace skiffrail {
namespace {

const char kMimeFolder[] = "/usr/share/mime";

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A name that a glob pattern takes: "*" as "x", "?" as "q", a [set] as its first member.
std::string NameOfPattern(const std::string& pattern) {
    std::string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '*') {
            name += 'x';
        } else if (pattern[i] == '?') {
            name += 'q';
        } else if (pattern[i] == '[' && i + 1 < pattern.size()) {
            name += pattern[i + 1];
            i = pattern.find(']', i);
            if (i == std::string::npos) break;
        } else {
            name += pattern[i];
        }
    }
    return name;
}

// File names around every glob of the database: the name a pattern stands for, in other cases,
// with a member name in front of a suffix, as the type lookup asks ("a.EXT").
std::vector<std::string> NamesToAsk(const std::string& folder) {
    std::vector<std::string> names{"a.txt", "a.tar.gz", "a.C", "a.c", "README", "a.", "a", ".bashrc", "a.TXT.gz"};
    for (const std::string& line : Lines(folder + "/globs2")) {
        const size_t c1 = line.find(':'), c2 = line.find(':', c1 + 1);
        const std::string pattern = line.substr(c2 + 1, line.find(':', c2 + 1) - c2 - 1);
        const std::string name = NameOfPattern(pattern);
        for (const std::string& n : {name, Upper(name), "a" + name.substr(1), "A" + Upper(name.substr(1))})
            names.push_back(n);
        if (const size_t dot = name.rfind('.'); dot != std::string::npos) names.push_back("a" + name.substr(dot));
    }
    return names;
}

std::vector<std::string> TypesToAsk(const std::string& folder) {
    std::vector<std::string> types = Lines(folder + "/types");
    for (const std::string& line : Lines(folder + "/aliases")) types.push_back(line.substr(0, line.find(' ')));
    for (const std::string& t : std::vector<std::string>(types)) types.push_back(Upper(t));
    types.insert(types.end(), {"text/x-no-such-type", "text", "", "application/vnd.ms-excel.sheet.macroenabled.12"});
    return types;
}

// One reader's answers over the globs and types of the database in folder, in this process's
// languages: one line a question, "question\tanswer", in the order asked.
std::string Answers(const std::string& folder, bool qtReader) {
    std::string out;
    const QMimeDatabase db;
    auto answer = [&out](const std::string& question, const std::string& text) {
        out += question + "\t" + text + "\n";
    };
    for (const std::string& name : NamesToAsk(folder)) {
        std::string type = "(none)";
        if (qtReader) {
            const QList<QMimeType> qt = db.mimeTypesForFileName(QString::fromStdString(name));
            if (!qt.isEmpty()) type = qt.first().name().toStdString();
        } else {
            type = MimeTypeOfFileName(name).value_or("(none)");
        }
        answer("type of \"" + name + "\"", type);
    }
    for (const std::string& name : TypesToAsk(folder)) {
        std::optional<std::string> type, comment, icon;
        if (qtReader) {
            if (const QMimeType qt = db.mimeTypeForName(QString::fromStdString(name)); qt.isValid()) {
                type = qt.name().toStdString();
                comment = qt.comment().toStdString();
                icon = qt.genericIconName().toStdString();
            }
        } else if ((type = MimeTypeNamed(name))) {
            comment = MimeTypeComment(*type);
            icon = MimeTypeGenericIcon(*type);
        }
        answer("type named \"" + name + "\"", type.value_or("(none)"));
        if (!type) continue;
        answer("comment of " + name, "\"" + *comment + "\"");
        answer("icon of " + name, *icon);
    }
    return out;
}

struct Languages {
    const char* language;  // LANGUAGE
    const char* lang;      // LANG
};

// One reader's answers, asked in a process of its own (both readers keep the languages and the
// files they first see) with the languages and data folders given; dataDirs and dataHome empty:
// the process's own.
std::string AnswersInChild(const std::string& folder, bool qtReader, const Languages& languages,
                           const std::string& dataDirs, const std::string& dataHome) {
    int pipes[2];
    if (::pipe(pipes) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(pipes[0]);
        ::setenv("LANGUAGE", languages.language, 1);
        ::setenv("LANG", languages.lang, 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        if (!dataDirs.empty()) ::setenv("XDG_DATA_DIRS", dataDirs.c_str(), 1);
        if (!dataHome.empty()) ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        const std::string report = Answers(folder, qtReader);
        for (size_t at = 0; at < report.size();) {
            const ssize_t n = ::write(pipes[1], report.data() + at, report.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipes[1]);
    std::string report;
    char buf[65536];
    for (ssize_t n; (n = ::read(pipes[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    ::close(pipes[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "the child failed\n";
    return report;
}

// Where the readers answer differently, one line each ("" when they agree): ours with the
// languages given, Qt's with the languages that gettext takes from them. Qt follows LANGUAGE
// under the C locale too; gettext, and the lister with it, keeps the untranslated texts there.
std::string Differences(const std::string& folder, const Languages& languages, const std::string& dataDirs = "",
                        const std::string& dataHome = "") {
    const std::string lang = languages.lang;
    const bool plainLocale = lang.empty() || lang == "C" || lang == "POSIX";
    const Languages gettexts{plainLocale ? "" : languages.language, languages.lang};
    std::istringstream ours(AnswersInChild(folder, false, languages, dataDirs, dataHome));
    std::istringstream qts(AnswersInChild(folder, true, gettexts, dataDirs, dataHome));
    std::string report;
    int count = 0;
    for (std::string our, qt;;) {
        const bool moreOurs = static_cast<bool>(std::getline(ours, our)),
                   moreQts = static_cast<bool>(std::getline(qts, qt));
        if (!moreOurs && !moreQts) break;
        if (!moreOurs) our = "(nothing)";
        if (!moreQts) qt = "(nothing)";
        if (our != qt && ++count <= 20) report += our + " | Qt " + qt + "\n";
    }
    if (count > 20) report += "... " + std::to_string(count) + " in all\n";
    return report;
}

// LANGUAGE counts only where the locale is not C or POSIX, as for gettext.
const Languages kLanguages[] = {
    {"", "C"},           {"", "de_DE.UTF-8"}, {"", "pt_BR.UTF-8"}, {"", "en_GB.UTF-8"}, {"fr:de", "en_US.UTF-8"},
    {"", "zh_TW.UTF-8"}, {"", "sr_RS@latin"}, {"nl", "C"},         {"nl:de", "POSIX"},  {"zh_TW", "de_DE.UTF-8"}};

TEST(MimeDatabaseTest, AnswersAsQtForEveryGlobAndTypeInEachLanguage) {
    if (access((std::string(kMimeFolder) + "/globs2").c_str(), R_OK) != 0) GTEST_SKIP() << "no shared MIME database";
    for (const Languages& c : kLanguages)
        EXPECT_EQ(Differences(kMimeFolder, c), "") << "LANGUAGE=" << c.language << " LANG=" << c.lang;
}

// A type that two packages define, as a desktop's file manager adds to the shared database's own
// (its comments in some languages replaced, one added, a glob repeated): both readers see the
// database that update-mime-database merges, and answer alike in every language.
TEST(MimeDatabaseTest, ATypeDefinedByTwoPackagesReadsAsQtReadsIt) {
    const std::string root = testing::TempDir() + "/mime-merged", home = root + "-home";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/mime/packages");
    std::filesystem::create_directories(home);
    const char head[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    std::ofstream(root + "/mime/packages/base.xml")
        << head
        << "<mime-type type=\"text/plain\"><comment>plain text document</comment>"
           "<comment xml:lang=\"de\">Einfaches Textdokument</comment><glob pattern=\"*.txt\"/></mime-type>\n"
           "<mime-type type=\"text/x-csharp\"><comment>C# source code</comment>"
           "<comment xml:lang=\"zh_TW\">C# 源碼</comment><comment xml:lang=\"nl\">C#-broncode</comment>"
           "<comment xml:lang=\"de\">C#-Quelltext</comment><sub-class-of type=\"text/plain\"/>"
           "<glob pattern=\"*.cs\"/></mime-type>\n</mime-info>\n";
    std::ofstream(root + "/mime/packages/extra.xml")
        << head
        << "<mime-type type=\"text/plain\"><glob pattern=\"*.ini\"/></mime-type>\n"
           "<mime-type type=\"text/x-csharp\"><comment xml:lang=\"en\">C# source</comment>"
           "<comment xml:lang=\"zh_TW\">C# 程式碼</comment><glob pattern=\"*.cs\"/></mime-type>\n</mime-info>\n";
    if (std::system(("update-mime-database " + root + "/mime >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no update-mime-database";
    for (const Languages& c : kLanguages)
        EXPECT_EQ(Differences(root + "/mime", c, root, home), "") << "LANGUAGE=" << c.language << " LANG=" << c.lang;
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(home);
}

// A user's own cache (in $XDG_DATA_HOME) that is cut short or garbled: lookups go on without
// reading outside it, and the system's folder still answers.
TEST(MimeDatabaseTest, ACutOrGarbledCacheIsReadWithinItsBounds) {
    std::ifstream in(std::string(kMimeFolder) + "/mime.cache", std::ios::binary);
    const std::string cache((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cache.size() < 1000) GTEST_SKIP() << "no shared MIME cache";
    const std::string home = testing::TempDir() + "/mime-home";
    std::filesystem::create_directories(home + "/mime");
    std::string garbled = cache;
    for (size_t at = 40; at < garbled.size(); at += 97) garbled[at] = static_cast<char>(garbled[at] * 31 + 7);
    const std::string cases[] = {cache.substr(0, 41), cache.substr(0, cache.size() / 2),
                                 cache.substr(0, cache.size() - 3), garbled};
    for (const std::string& bytes : cases) {
        std::ofstream(home + "/mime/mime.cache", std::ios::binary | std::ios::trunc) << bytes;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("XDG_DATA_HOME", home.c_str(), 1);
            for (const char* name : {"a.txt", "a.tar.gz", "Makefile", "a.1", "README.md", "x.C"})
                (void)MimeTypeOfFileName(name);
            for (const char* type : {"text/plain", "application/x-gzip", "text/x-no-such-type"})
                if (std::optional<std::string> t = MimeTypeNamed(type)) (void)MimeTypeGenericIcon(*t);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "cache of " << bytes.size() << " bytes";
    }
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace skiffrail
