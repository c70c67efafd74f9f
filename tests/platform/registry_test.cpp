// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/read_file.h"
#include "platform/registry_fixture.h"
#include "platform/replace_file.h"
#include "platform/settings_lock.h"

namespace skiffrail {
namespace {

using test::RegistryTest;

// Runs the registry that lives in .reg files through its public calls, against real files in a
// folder of each test's own. A test writes through a Registry or lays down a file by hand, then
// calls ReloadRegistry() so that the next read comes from the file and not from memory. Later
// tests bring in a second writer, first in the same process and then in a forked one, where the
// lock on the folder decides who goes first. The forked tests pass a byte through a pipe to fix
// the order of events, so that order must stay when they are changed.
const char kKey[] = "SOFTWARE\\Vellomark\\Skiffrail";

TEST_F(RegistryTest, KeysValuesAndTypesFollowTheRegistrysRules) {
    Registry user(RegistryRoot::CurrentUser);
    // The empty name stands for a key's default value. Both values go in with one call, and the
    // keys above B are made along the way.
    user.WriteValues("Software\\A\\B", {{"", RegValue::String("default")}, {"Count", RegValue::Integer(-5)}});

    EXPECT_TRUE(user.KeyExists("SOFTWARE\\a\\b")) << "names match without regard to case";
    EXPECT_TRUE(user.KeyExists("software")) << "parents exist";
    EXPECT_FALSE(user.KeyExists("SOFTWARE\\A\\B\\C"));
    // The literal holds two backslashes in a row, so the path has an empty part between them and
    // matches no key.
    EXPECT_FALSE(user.KeyExists("SOFTWARE\\\\A"));
    EXPECT_EQ(user.ReadString("SOFTWARE\\A\\B", ""), "default");
    // The name was written as Count and is read as COUNT: value names ignore case just as key
    // names do.
    EXPECT_EQ(user.ReadInteger("SOFTWARE\\A\\B", "COUNT"), -5);
    EXPECT_FALSE(user.ReadString("SOFTWARE\\A\\B", "Count")) << "an integer is no string";
    EXPECT_FALSE(user.ReadInteger("SOFTWARE\\A\\B", "")) << "a string is no integer";
    EXPECT_TRUE(user.ValueExists("SOFTWARE\\A\\B", "count"));
    EXPECT_FALSE(user.ValueExists("SOFTWARE\\A\\B", "Other"));
    EXPECT_FALSE(Registry(RegistryRoot::LocalMachine).KeyExists("SOFTWARE\\A")) << "roots are apart";

    // C gives the deletion below something two levels under A, so a delete that took only the key
    // itself or its direct subkeys would show.
    user.WriteInteger("Software\\A\\B\\C", "x", 1);
    EXPECT_TRUE(user.DeleteKey("software\\a"));
    EXPECT_FALSE(user.KeyExists("SOFTWARE\\A\\B\\C")) << "a key goes with its subkeys";
    EXPECT_TRUE(user.KeyExists("SOFTWARE"));
    // The key went with the call before, so a second deletion finds nothing and returns false
    // instead of throwing.
    EXPECT_FALSE(user.DeleteKey("SOFTWARE\\A"));

    // The classes root cannot be written, and the refusal comes as an exception, not as a write
    // that is silently dropped.
    EXPECT_THROW(Registry(RegistryRoot::ClassesRoot).WriteString(".txt", "", "x"), RegistryError);

    // The deletion must have reached the file too: after the reload SOFTWARE is still there,
    // though it has neither values nor subkeys left, and A is not.
    ReloadRegistry();
    EXPECT_TRUE(Registry(RegistryRoot::CurrentUser).KeyExists("SOFTWARE"));
    EXPECT_FALSE(Registry(RegistryRoot::CurrentUser).KeyExists("SOFTWARE\\A"));
    // The folder may hold user.reg alone. Looking a key up in the machine root must not create its
    // file, and a finished write must leave no lock file either.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        EXPECT_EQ(entry.path().filename(), "user.reg") << "no temporary file is left behind";
}

TEST_F(RegistryTest, StringsComeBackExactlyFromTheFile) {
    // Each text aims at something the file format treats specially: the empty string, a backslash
    // right before the closing quote, quotes, the characters that start comments and sections,
    // bytes beyond ASCII, and line breaks that cannot stand inside a one-line string.
    const std::string texts[] = {
        "",
        "C:\\Program Files\\x\\",
        "say \"hi\" \\\"",
        "\\\\server\\share",
        "semi;colon = [brackets]",
        "Ünïcödé \xE2\x82\xAC",
        "two\r\nlines\n",
        "tab\there",
    };
    Registry user(RegistryRoot::CurrentUser);
    for (size_t i = 0; i < std::size(texts); ++i) user.WriteString(kKey, "v" + std::to_string(i), texts[i]);
    // Without the reload the strings could come straight from memory, and escaping and parsing
    // would go untested.
    ReloadRegistry();
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadString(kKey, "v" + std::to_string(i)), texts[i]) << i;
    // Pins the escaping itself, since a round trip would also pass with a private format that only
    // this code can read. The text ends in a backslash and a quote; the backslash is doubled and
    // the quote gets one of its own, so three backslashes stand before that quote.
    EXPECT_NE(ReadFile("user.reg").find("\"v2\"=\"say \\\"hi\\\" \\\\\\\"\""), std::string::npos);
}

TEST_F(RegistryTest, AnExportFromWindowsIsReadAndKeptAsItStands) {
    // CRLF lines, a comment, a binary value over three lines, a hex(1) string, blanks around "=".
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; exported\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
        "\"Blob\"=hex:01,02,03,\\\r\n"
        "  04,05,\\\r\n"
        "  06\r\n"
        "\"Name\"=hex(1):41,00,0a,00,42,00,00,00\r\n"
        "\"N\" = dword:FFFFFFFF\r\n"
        "\r\n";
    WriteFile("machine.reg", text);
    Registry machine(RegistryRoot::LocalMachine);
    // The trailing backslashes join the three lines into one value. It exists, but is not a
    // string, so ReadString has nothing to give.
    EXPECT_TRUE(machine.ValueExists("SOFTWARE\\Other", "Blob"));
    EXPECT_FALSE(machine.ReadString("SOFTWARE\\Other", "Blob"));
    // The bytes are UTF-16 with the low byte first: 41,00 is A, 0a,00 a line feed, 42,00 B, and
    // the last 00,00 ends the string and is not part of it.
    EXPECT_EQ(machine.ReadString("SOFTWARE\\Other", "Name"), "A\nB");
    // A dword is read as a signed 32-bit number, so FFFFFFFF is -1, and the blanks around the
    // equals sign do not matter.
    EXPECT_EQ(machine.ReadInteger("SOFTWARE\\Other", "N"), -1);

    // n is N under another case and already holds -1, so its line must stay as it was typed,
    // blanks and capitals included. Only M is new.
    machine.WriteValues("SOFTWARE\\Other", {{"n", RegValue::Integer(-1)}, {"M", RegValue::Integer(32)}});
    // Taking two characters off drops the last blank CRLF line. M goes in at that place, at the
    // end of its section, and the blank line follows again. 32 is written as 00000020, and the new
    // line ends in CRLF like the others.
    EXPECT_EQ(ReadFile("machine.reg"), text.substr(0, text.size() - 2) + "\"M\"=dword:00000020\r\n\r\n");
}

// One damaged file: its whole text, and a piece of the message that the report on it must contain.
struct Damage {
    const char* text;
    const char* why;
};

// A damaged settings file is kept whole under another name that the report gives, and its root
// starts empty and is written as usual; a second damaged file does not replace the first one kept.
TEST_F(RegistryTest, AFileThatCannotBeParsedIsKeptAsideAndReported) {
    // Apart from the first case, each text starts with a valid header, so that parsing gets as far
    // as the fault meant. The path in the third has a single backslash before d, which is no
    // escape, and the fifth dword has nine digits where eight are the limit.
    const Damage cases[] = {
        {"REGEDIT5\n", "line 1"},
        {"Windows Registry Editor Version 5.00\n\"A\"=\"x\"\n", "line 2: a value before"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"P\"=\"C:\\dir\"\n", "line 3: a backslash"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"P\"=\"open\n", "closing quote"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"D\"=dword:123456789\n", "dword"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"D\"=-\n", "deletion"},
        {"Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\S]\n", "deletion"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S\n", "closing ]"},
        {"Windows Registry Editor Version 5.00\n[S]\n", "root"},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\nWindowTop=1\n", "line 3"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.text);
        // Frees the name for this round. With the file of the round before still there, this one
        // would be kept under the next free name and the checks below would miss it.
        std::filesystem::remove(FilePath("user.reg.damaged"));
        WriteFile("user.reg", c.text);
        ReloadRegistry();
        Registry user(RegistryRoot::CurrentUser);
        EXPECT_FALSE(user.KeyExists("S"));
        const std::string why = RegistryFileError(RegistryRoot::CurrentUser);
        // The report starts its account with the path and a comma, then says what is wrong, then
        // where the file was kept.
        EXPECT_NE(why.find(FilePath("user.reg") + ", "), std::string::npos) << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_NE(why.find("kept as " + FilePath("user.reg.damaged") + ","), std::string::npos) << why;
        EXPECT_EQ(ReadFile("user.reg.damaged"), c.text) << "nothing of it is lost";
        // Only after this write is there a user.reg that parses, which is why the reload below
        // finds the value and no error.
        user.WriteInteger("S", "x", 1);
        EXPECT_EQ(user.ReadInteger("S", "x"), 1);
        ReloadRegistry();
        EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger("S", "x"), 1) << "the new file is written";
        EXPECT_EQ(RegistryFileError(RegistryRoot::CurrentUser), "") << "and reported no more";
    }
    for (const char* name : {"user.reg", "machine.reg"}) {
        SCOPED_TRACE(name);
        const RegistryRoot root = name[0] == 'u' ? RegistryRoot::CurrentUser : RegistryRoot::LocalMachine;
        // Takes the first name for both roots. For user.reg this also overwrites what the loop
        // above left there.
        WriteFile(std::string(name) + ".damaged", "the first one kept");
        WriteFile(name, "REGEDIT5\n");
        ReloadRegistry();
        EXPECT_FALSE(Registry(root).KeyExists("S"));
        // With .damaged taken, the second file gets the suffix -2, and both stay readable side by
        // side.
        EXPECT_NE(RegistryFileError(root).find(FilePath(name) + ".damaged-2"), std::string::npos);
        EXPECT_EQ(ReadFile(std::string(name) + ".damaged"), "the first one kept");
        EXPECT_EQ(ReadFile(std::string(name) + ".damaged-2"), "REGEDIT5\n");
    }
}

TEST_F(RegistryTest, AFailedWriteChangesNothing) {
    // A plain file where a folder would have to be makes creating blocker/sub fail for every user,
    // root included, which taking away permissions would not.
    WriteFile("blocker", "");
    ::setenv("SKIFFRAIL_REGISTRY_DIR", FilePath("blocker/sub").c_str(), 1);
    // Makes the registry take up the folder just set, which differs from the one SetUp gave it.
    ReloadRegistry();
    Registry user(RegistryRoot::CurrentUser);
    EXPECT_THROW(user.WriteInteger(kKey, "WindowTop", 1), RegistryError);
    EXPECT_FALSE(user.KeyExists(kKey)) << "memory keeps what the file holds";
}

TEST_F(RegistryTest, AUserFileThatIsASymbolicLinkStaysOneAndItsTargetIsWritten) {
    // An older value in the target shows whether the write went onto the target's content or
    // replaced it with a fresh file.
    const std::string kept =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Kept]\n\"k\"=dword:00000007\n";
    struct Case {
        std::string link;    // what user.reg points to
        std::string target;  // the file written, inside the folder
        bool target_exists;
    };
    // A relative target is resolved from the folder that holds user.reg, not from the working
    // directory of the test.
    const Case cases[] = {
        {"dotfiles/user.reg", "dotfiles/user.reg", true},          // relative
        {FilePath("dotfiles/abs.reg"), "dotfiles/abs.reg", true},  // absolute
        {"chain.reg", "dotfiles/chained.reg", true},               // a link to a link
        {"dotfiles/new.reg", "dotfiles/new.reg", false},           // dangling: the target is made
    };
    ::mkdir(FilePath("dotfiles").c_str(), 0755);
    // The link is made before its target exists, which symlink allows; the third round writes the
    // target.
    ASSERT_EQ(::symlink("dotfiles/chained.reg", FilePath("chain.reg").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        if (c.target_exists) WriteFile(c.target, kept);
        ::unlink(FilePath("user.reg").c_str());
        ASSERT_EQ(::symlink(c.link.c_str(), FilePath("user.reg").c_str()), 0);
        ReloadRegistry();
        Registry(RegistryRoot::CurrentUser).WriteInteger(kKey, "WindowTop", 42);

        struct stat st {};
        // lstat looks at the link itself; stat would follow it and report the regular file behind
        // it.
        ASSERT_EQ(::lstat(FilePath("user.reg").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // readlink writes no terminating zero. The zeroed buffer and the one byte held back make
        // sure that there is one.
        char link[4096] = {};
        ASSERT_GT(::readlink(FilePath("user.reg").c_str(), link, sizeof link - 1), 0);
        EXPECT_EQ(std::string(link), c.link);
        const std::string text = ReadFile(c.target);
        EXPECT_NE(text.find("\"WindowTop\"=dword:0000002a"), std::string::npos) << text;
        // The old key must be there exactly when the target existed before. 42 is 2a in
        // hexadecimal, as looked for above.
        EXPECT_EQ(text.find("Kept") != std::string::npos, c.target_exists) << text;
        ReloadRegistry();
        EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kKey, "WindowTop"), 42);
    }
    // Directory order is unspecified, hence the sort. A temporary file beside a target would show
    // up here as a fifth name.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(FilePath("dotfiles"))) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"abs.reg", "chained.reg", "new.reg", "user.reg"}))
        << "no temporary file left";
}

TEST_F(RegistryTest, ClassesFileComesBeforeTheMimeDatabase) {
    WriteFile("classes.reg",
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CLASSES_ROOT\\.txt]\n@=\"mytext\"\n\n"
              "[HKEY_CLASSES_ROOT\\mytext]\n@=\"My Text\"\n");
    ::unsetenv("SKIFFRAIL_NO_MIME");
    Registry classes(RegistryRoot::ClassesRoot);
    EXPECT_EQ(classes.ReadString(".txt", ""), "mytext");
    // classes.reg says nothing about .gz, so the answer comes from the MIME database, where the
    // type's name serves as the class name.
    EXPECT_EQ(classes.ReadString(".gz", ""), "application/gzip");
    EXPECT_TRUE(classes.KeyExists("application/gzip\\DefaultIcon"));
    // The database offers an icon for a type but no commands, and an extension has no value
    // besides the default one.
    EXPECT_FALSE(classes.KeyExists("application/gzip\\shell"));
    EXPECT_FALSE(classes.ReadString(".gz", "Other"));
    ::setenv("SKIFFRAIL_NO_MIME", "1", 1);
    // The same object answers differently with no reload in between, so the variable has to be
    // looked at on each lookup and not once at the start.
    EXPECT_FALSE(classes.KeyExists(".gz"));
    EXPECT_TRUE(classes.KeyExists("MYTEXT"));
}

// What another program sharing the folder (a second window) does to user.reg: under the
// folder's lock, reads it, sets one value and writes it whole; between the read and the write,
// while_read runs. Whether it could.
bool WriteAsAnotherProgram(const std::string& folder, const std::string& name, int32_t value,
                           const std::function<void()>& while_read = {}) {
    // Taken before the read and held until the function returns, so the read and the write form
    // one step for everyone who respects the lock.
    const SettingsLock lock(folder);
    const std::string path = folder + "/user.reg";
    std::string why;
    std::optional<RegFile> file = RegFile::Parse(ReadWholeFile(path).value_or(""), &why);
    // Nothing is written without the lock or onto a file that does not parse; the caller learns of
    // both through false.
    if (!lock.Held() || !file) return false;
    if (while_read) while_read();
    // Inside the file a key carries the name of its root, which the Registry calls leave out.
    file->SetValue(std::string("HKEY_CURRENT_USER\\") + kKey, name, RegValue::Integer(value));
    ReplaceFile(path, file->Serialize());
    return true;
}

// A write goes onto the file as it is then, not onto the copy read at start: what another
// program wrote in between stays.
TEST_F(RegistryTest, AWriteKeepsWhatAnotherProgramWroteMeanwhile) {
    Registry user(RegistryRoot::CurrentUser);
    user.WriteInteger(kKey, "Mine", 1);
    EXPECT_EQ(user.ReadInteger(kKey, "Mine"), 1);
    ASSERT_TRUE(WriteAsAnotherProgram(dir_.Path(), "Theirs", 2));
    user.WriteInteger(kKey, "MineToo", 3);
    // Asked without a reload: the write itself must have brought the other program's value into
    // memory.
    EXPECT_EQ(user.ReadInteger(kKey, "Theirs"), 2) << "what this program reads follows the file";
    ReloadRegistry();
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kKey, "Mine"), 1);
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kKey, "Theirs"), 2);
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kKey, "MineToo"), 3);

    // A value written only where missing leaves another program's value alone.
    user.WriteValues(kKey, {{"Mine", RegValue::Integer(4)}},
                     {{"Theirs", RegValue::Integer(5)}, {"New", RegValue::Integer(6)}});
    // Of the three, Mine goes from 1 to 4, Theirs is present and stays 2 instead of becoming 5,
    // and New is missing and becomes 6.
    ReloadRegistry();
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kKey, "Mine"), 4);
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kKey, "Theirs"), 2);
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kKey, "New"), 6);
}

// Another process that holds the folder's lock while it reads and writes user.reg: a write here
// waits for it and then goes onto what it wrote, so that neither loses the other's value.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    Registry user(RegistryRoot::CurrentUser);
    // Loads the file into this process before the fork, so that its copy is out of date once the
    // child has written.
    user.WriteInteger(kKey, "Start", 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The parent's write comes while the copy read here is held.
        const bool written = WriteAsAnotherProgram(dir_.Path(), "Theirs", 2, [&ready] {
            // Sent once the child has the lock and has read the file. The pause then leaves the
            // parent time to run into the lock; it must stay shorter than a write's wait for the
            // lock, or the parent would pass it over.
            const char byte = 1;
            // _exit ends the child at once. A normal return would run the fixture's cleanup and
            // the remaining tests a second time.
            if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        ::_exit(written ? 0 : 3);
    }
    char byte = 0;
    // Blocks until the child holds the lock. Starting earlier, the write could be finished before
    // the child reads, and the test would prove nothing.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    user.WriteInteger(kKey, "Mine", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code tells the failures apart: 2 is a failed pipe write, 3 means no lock or a file
    // that does not parse.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(ready[0]);
    ::close(ready[1]);
    ReloadRegistry();
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kKey, "Theirs"), 2);
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kKey, "Mine"), 1);
}

// The lock of a process that died is taken at once; one that a live process keeps longer than
// the wait is passed over, so that a hung program never stops another from saving.
TEST_F(RegistryTest, TheSettingsLockIsTakenFromTheDeadAndPassedOverAfterItsWait) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const SettingsLock lock(dir_.Path());
        // Reports whether the lock was got, so that a child without it fails the test clearly
        // instead of making the later checks meaningless.
        const char byte = lock.Held() ? 1 : 0;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
        // 600 naps of a tenth of a second make the minute; the limit keeps a child from lingering
        // if the parent stops at a failed assertion.
        for (int i = 0; i < 600; ++i) ::usleep(100000);  // until killed, or a minute
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(byte, 1) << "the child holds the lock";
    EXPECT_FALSE(SettingsLock(dir_.Path(), std::chrono::milliseconds(50)).Held()) << "a live holder keeps it";
    Registry(RegistryRoot::CurrentUser).WriteInteger(kKey, "Mine", 1);  // waits, then passes the holder over
    ::kill(child, SIGKILL);
    // Makes sure the child is gone before its lock is tried for; kill only sends the signal.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(std::filesystem::exists(FilePath("settings.lock"))) << "a killed holder leaves its file";
    {
        // A wait of zero leaves no room for a retry: the lock must be recognised as abandoned at
        // the first look.
        const SettingsLock taken(dir_.Path(), std::chrono::milliseconds(0));
        EXPECT_TRUE(taken.Held()) << "a dead holder's lock is taken at once";
    }
    EXPECT_FALSE(std::filesystem::exists(FilePath("settings.lock"))) << "the lock file goes with the lock";
    ReloadRegistry();
    // The write made while the child still had the lock did reach the file, although it went ahead
    // without the lock.
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kKey, "Mine"), 1);
}

}  // namespace
}  // namespace skiffrail
