// The shared MIME database as read here against QMimeDatabase on the same files: the window
// showed Qt's answers before the lister stopped loading Qt, and both must show the same.

#include <QMimeDatabase>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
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
std::vector<std::string> NamesToAsk() {
    std::vector<std::string> names{"a.txt", "a.tar.gz", "a.C", "a.c", "README", "a.", "a", ".bashrc", "a.TXT.gz"};
    for (const std::string& line : Lines(std::string(kMimeFolder) + "/globs2")) {
        const size_t c1 = line.find(':'), c2 = line.find(':', c1 + 1);
        const std::string pattern = line.substr(c2 + 1, line.find(':', c2 + 1) - c2 - 1);
        const std::string name = NameOfPattern(pattern);
        for (const std::string& n : {name, Upper(name), "a" + name.substr(1), "A" + Upper(name.substr(1))})
            names.push_back(n);
        if (const size_t dot = name.rfind('.'); dot != std::string::npos) names.push_back("a" + name.substr(dot));
    }
    return names;
}

std::vector<std::string> TypesToAsk() {
    std::vector<std::string> types = Lines(std::string(kMimeFolder) + "/types");
    for (const std::string& line : Lines(std::string(kMimeFolder) + "/aliases"))
        types.push_back(line.substr(0, line.find(' ')));
    for (const std::string& t : std::vector<std::string>(types)) types.push_back(Upper(t));
    types.insert(types.end(), {"text/x-no-such-type", "text", "", "application/vnd.ms-excel.sheet.macroenabled.12"});
    return types;
}

// Differences between the two readers in this process's languages, one line each.
std::vector<std::string> Differences() {
    std::vector<std::string> out;
    const QMimeDatabase db;
    for (const std::string& name : NamesToAsk()) {
        const QList<QMimeType> qt = db.mimeTypesForFileName(QString::fromStdString(name));
        const std::string expected = qt.isEmpty() ? "(none)" : qt.first().name().toStdString();
        const std::string got = MimeTypeOfFileName(name).value_or("(none)");
        if (got != expected) out.push_back("type of \"" + name + "\": " + got + ", Qt " + expected);
    }
    for (const std::string& name : TypesToAsk()) {
        const QMimeType qt = db.mimeTypeForName(QString::fromStdString(name));
        const std::optional<std::string> type = MimeTypeNamed(name);
        if (type.value_or("(none)") != (qt.isValid() ? qt.name().toStdString() : "(none)")) {
            out.push_back("type named \"" + name + "\": " + type.value_or("(none)") + ", Qt " +
                          qt.name().toStdString());
            continue;
        }
        if (!type) continue;
        if (MimeTypeComment(*type) != qt.comment().toStdString())
            out.push_back("comment of " + *type + ": \"" + MimeTypeComment(*type) + "\", Qt \"" +
                          qt.comment().toStdString() + "\"");
        if (MimeTypeGenericIcon(*type) != qt.genericIconName().toStdString())
            out.push_back("icon of " + *type + ": " + MimeTypeGenericIcon(*type) + ", Qt " +
                          qt.genericIconName().toStdString());
    }
    return out;
}

struct Languages {
    const char* language;  // LANGUAGE
    const char* lang;      // LANG
};

TEST(MimeDatabaseTest, AnswersAsQtForEveryGlobAndTypeInEachLanguage) {
    if (access((std::string(kMimeFolder) + "/globs2").c_str(), R_OK) != 0) GTEST_SKIP() << "no shared MIME database";
    const Languages cases[] = {
        {"", "C"},           {"", "de_DE.UTF-8"}, {"", "pt_BR.UTF-8"}, {"", "en_GB.UTF-8"}, {"fr:de", "en_US.UTF-8"},
        {"", "zh_TW.UTF-8"}, {"", "sr_RS@latin"}, {"nl", "C"}};
    for (const Languages& c : cases) {
        // Both readers keep the languages they first see: each case asks in a process of its own.
        int pipes[2];
        ASSERT_EQ(::pipe(pipes), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipes[0]);
            ::setenv("LANGUAGE", c.language, 1);
            ::setenv("LANG", c.lang, 1);
            ::unsetenv("LC_ALL");
            ::unsetenv("LC_MESSAGES");
            std::string report;
            const std::vector<std::string> differences = Differences();
            for (size_t i = 0; i < differences.size() && i < 20; ++i) report += differences[i] + "\n";
            if (differences.size() > 20) report += "... " + std::to_string(differences.size()) + " in all\n";
            for (size_t at = 0; at < report.size();) {
                const ssize_t n = ::write(pipes[1], report.data() + at, report.size() - at);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            ::_exit(0);
        }
        ::close(pipes[1]);
        std::string report;
        char buf[4096];
        for (ssize_t n; (n = ::read(pipes[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
        ::close(pipes[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(report, "") << "LANGUAGE=" << c.language << " LANG=" << c.lang;
    }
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
