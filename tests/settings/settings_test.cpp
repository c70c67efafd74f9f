// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "core/settings_records.h"
#include "platform/registry_fixture.h"
#include "settings/browser_item.h"
#include "settings/open_with_entry.h"
#include "settings/settings_store.h"

namespace skiffrail {
namespace {

using test::RegistryTest;

// The header line of the program's per-user key as it stands in user.reg, brackets included, so
// that tests can find and replace it as text.
const std::string kUserKey = "[HKEY_CURRENT_USER\\SOFTWARE\\Vellomark\\Skiffrail]";

// The first-run values in their stored order.
const std::pair<const char*, int32_t> kFirstRun[] = {
    {"WindowTop", 50},
    {"WindowLeft", 50},
    {"WindowWidth", 500},
    {"WindowHeight", 400},
    {"ClipboardMonitor", 0},
    {"ClipboardAutoStart", 0},
    {"VisibleColumns", 0x7FFF},
    {"VisibleBars", 0x7FFF},
    {"ColumnWidthForName", 150},
    {"ColumnWidthForType", 100},
    {"ColumnWidthForDate", 80},
    {"ColumnWidthForOriginalSize", 70},
    {"ColumnWidthForCompressedSize", 70},
    {"ColumnWidthForRatio", 50},
    {"ColumnWidthForAttributes", 60},
    {"ColumnWidthForPosition", 40},
    {"ColumnWidthForCRC", 50},
    {"ColumnWidthForComment", 50},
    {"UseGridLines", 0},
    {"LowerCaseFileNames", 0},
    {"FastWebListing", 0},
    {"CodePageOfNames", 866},
    {"WindowMaximized", 0},
};

// The folder of the running test program with links resolved, which is the install path that a
// first run is expected to store.
std::string TestFolder() { return std::filesystem::canonical("/proc/self/exe").parent_path().string(); }

// Builds the complete user.reg of a first run: an empty section for each parent key, the numbers
// in the order of kFirstRun, and ExtractFolder, the only string, at the end. Numbers are written
// as eight hexadecimal digits, so 866 becomes dword:00000362.
std::string UserText() {
    std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE]\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Vellomark]\n\n" +
        kUserKey + "\n";
    for (const auto& [name, value] : kFirstRun) {
        // The longest name, ColumnWidthForCompressedSize, has 28 characters and makes a line of 46
        // with its newline, so nothing is cut.
        char line[64];
        std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", name, static_cast<unsigned>(value));
        text += line;
    }
    return text + "\"ExtractFolder\"=\"\"\n\n";
}

// Every per-user value a person would notice, all different from their first-run values.
const TUserSettings kOwnUserValues =
    TUserSettings{7, 8, 900, 700, 1, 1, 6, 2, 151, 0, 81, 71, 71, 51, 61, 41, 51, 0, 1, 1, 1, 437, 1, "/home/ann/Out"};

// Each test's settings records are its own.
class Settings : public RegistryTest {
protected:
    // Values of its own for every setting, none a first-run value.
    void SetOwnValues() {
        local_.InstallPath = "/opt/skiffrail";
        user_ = kOwnUserValues;
    }

    // Clears the records and has the registry read anew, so that the next LoadSettings can take
    // its values only from the files.
    void Forget() {
        local_ = {};
        user_ = {};
        ReloadRegistry();
    }

    // Looks at the registry and at the loaded records, because a first run must both store its
    // values and hand them over. The path is a parameter for the case where user.reg was damaged
    // but machine.reg still supplies its own.
    void ExpectFirstRun(const std::string& install_path = TestFolder()) {
        EXPECT_EQ(local_.InstallPath, install_path);
        const Registry user(RegistryRoot::CurrentUser);
        for (const auto& [name, value] : kFirstRun) EXPECT_EQ(user.ReadInteger(kSettingsKey, name), value) << name;
        EXPECT_EQ(user_.WindowTop, 50);
        EXPECT_EQ(user_.WindowWidth, 500);
        EXPECT_EQ(user_.WindowHeight, 400);
        EXPECT_EQ(user_.VisibleColumns, 0x7FFF);
        EXPECT_EQ(user_.VisibleBars, 0x7FFF);
        EXPECT_EQ(user_.ColumnWidthForName, 150);
        EXPECT_EQ(user_.ColumnWidthForComment, 50);
        EXPECT_EQ(user_.LowerCaseFileNames, 0);
        EXPECT_EQ(user_.FastWebListing, 0);
        EXPECT_EQ(user_.CodePageOfNames, 866);
    }

    TLocalSettings local_;
    TUserSettings user_;
    // Refers to the two members above and does not copy them: LoadSettings fills them through it,
    // and SaveSettings sees what a test changed in them since.
    const SettingsRecords records_{local_, user_};
};

// Comparing the whole text also fixes the order of the values and the empty parent sections. The
// reload before the last check makes the install path come from machine.reg and not from memory.
TEST_F(Settings, NoFilesAtAllGiveTheFirstRunValuesInBothFiles) {
    Forget();
    LoadSettings(records_);
    ExpectFirstRun();
    EXPECT_EQ(ReadFile("user.reg"), UserText());
    ReloadRegistry();
    EXPECT_EQ(Registry(RegistryRoot::LocalMachine).ReadString(kSettingsKey, "InstallPath"), TestFolder());
}

struct Change {
    // More than a label: a name ending in " damaged" must begin with the file's name, because the
    // test derives from it which file to look for.
    const char* what;
    // Gets the text of both files as saved with the tests' own values, and changes it in place.
    std::function<void(std::string& user, std::string& machine)> edit;
    bool first_run;
    // A null pointer stands for the executable's folder, while an empty string is a real
    // expectation, namely that of a deleted InstallPath. With a first run the field is not looked
    // at.
    const char* install_path;  // without a first run
};

// Replaces the first match only. A text that is not found fails the test, so that an edit that no
// longer fits the saved file cannot pass unnoticed as no edit at all. The assertion leaves only
// this function, not the test that called it.
void Replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// Each change starts from files saved with the tests' own values, and the load must bring back
// either all of these or the first-run ones. One missing or mistyped number among those tried here
// is enough to reset everything, the install path included.
TEST_F(Settings, WhatIsMissingOrOfAnotherTypeDecidesTheFirstRun) {
    const Change changes[] = {
        {"nothing", [](std::string&, std::string&) {}, false, "/opt/skiffrail"},
        {"UseGridLines deleted",
         [](std::string& u, std::string&) { Replace(u, "\"UseGridLines\"=dword:00000001\n", ""); }, true, ""},
        {"WindowTop a string",
         [](std::string& u, std::string&) { Replace(u, "\"WindowTop\"=dword:00000007", "\"WindowTop\"=\"7\""); }, true,
         ""},
        {"the per-user key deleted",
         [](std::string& u, std::string&) { Replace(u, kUserKey, "[HKEY_CURRENT_USER\\SOFTWARE\\Other]"); }, true, ""},
        {"InstallPath deleted",
         [](std::string&, std::string& m) { Replace(m, "\"InstallPath\"=\"/opt/skiffrail\"\n", ""); }, false, ""},
        {"InstallPath a number",
         [](std::string&, std::string& m) {
             // A number in place of the path causes a first run, while a deleted path, the change
             // before this one, does not.
             Replace(m, "\"InstallPath\"=\"/opt/skiffrail\"", "\"InstallPath\"=dword:00000001");
         },
         true, ""},
        {"user.reg damaged", [](std::string& u, std::string&) { u += "garbage\n"; }, true, ""},
        {"machine.reg damaged", [](std::string&, std::string& m) { m += "garbage\n"; }, false, nullptr},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        SetOwnValues();
        SaveSettings(records_);
        std::string user = ReadFile("user.reg"), machine = ReadFile("machine.reg");
        c.edit(user, machine);
        WriteFile("user.reg", user);
        WriteFile("machine.reg", machine);
        Forget();

        // No change may make the load throw. Catching the error here lets the check below report
        // it under the name of the change.
        bool reported = false;
        try {
            LoadSettings(records_);
        } catch (const RegistryError&) {
            reported = true;
        }
        if (!c.first_run) {
            // No install path given: the first-run one, the executable's folder.
            EXPECT_EQ(local_.InstallPath, c.install_path ? c.install_path : TestFolder());
            // Set aside because SetOwnValues overwrites user_ with the expected values; the two
            // records are then compared as a whole.
            const TUserSettings loaded = user_;
            SetOwnValues();
            EXPECT_TRUE(loaded == user_) << "the stored values, no first run";
        } else {
            // A damaged user.reg takes only its own values from the first run.
            ExpectFirstRun(std::string(c.what) == "user.reg damaged" ? "/opt/skiffrail" : TestFolder());
        }
        EXPECT_FALSE(reported) << "a damaged file is set aside, not in the way";
        // For "user.reg damaged" this gives user.reg. The other names give a word that is not
        // used, and "nothing", which has no space, comes through whole.
        const std::string damaged = std::string(c.what).substr(0, std::string(c.what).find(' '));
        if (std::string(c.what).ends_with(" damaged")) {
            // The variables user and machine hold the edited text with its garbage line, so the
            // copy set aside must equal what lay on disk before the load.
            EXPECT_EQ(ReadFile(damaged + ".damaged"), damaged == "user.reg" ? user : machine) << "kept whole";
            // The error kept for that root has to name the file under which the damaged one was
            // set aside.
            EXPECT_NE(RegistryFileError(damaged == "user.reg" ? RegistryRoot::CurrentUser : RegistryRoot::LocalMachine)
                          .find(damaged + ".damaged"),
                      std::string::npos);
            SaveSettings(records_);
            EXPECT_EQ(ReadFile(damaged).find("garbage"), std::string::npos) << "a new file is saved";
        }
        // A copy left from one change could satisfy the check of the next. Removing a file that
        // does not exist is no error, so all four names can be tried each time.
        for (const char* name : {"user.reg", "machine.reg", "user.reg.damaged", "machine.reg.damaged"})
            std::filesystem::remove(FilePath(name));
        // Comes after the removal, so that the registry starts the next change without files and
        // without this one's values.
        Forget();
    }
}

// A file from before a value was added keeps its values; the missing ones take their first-run
// values alone.
TEST_F(Settings, AFileFromBeforeALaterValueKeepsItsValues) {
    // Each row cuts one or two lines from a complete file. The own code page 437 is stored as
    // 000001b5; where its line is cut, 866 must come back while the other values stay.
    const struct {
        std::vector<const char*> missing;
        int32_t fast, codePage;
        const char* extractFolder;
    } cases[] = {
        {{"\"CodePageOfNames\"=dword:000001b5\n"}, 1, 866, "/home/ann/Out"},
        {{"\"FastWebListing\"=dword:00000001\n", "\"CodePageOfNames\"=dword:000001b5\n"}, 0, 866, "/home/ann/Out"},
        {{"\"ExtractFolder\"=\"/home/ann/Out\"\n"}, 1, 437, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing.size());
        SetOwnValues();
        SaveSettings(records_);
        std::string user = ReadFile("user.reg");
        for (const char* line : c.missing) Replace(user, line, "");
        WriteFile("user.reg", user);
        Forget();
        LoadSettings(records_);
        // The own width is 900 and the first-run one 500, so this tells a kept file from a reset
        // one.
        EXPECT_EQ(user_.WindowWidth, 900) << "no first run";
        EXPECT_EQ(user_.LowerCaseFileNames, 1);
        EXPECT_EQ(user_.FastWebListing, c.fast);
        EXPECT_EQ(user_.CodePageOfNames, c.codePage);
        EXPECT_EQ(user_.ExtractFolder, c.extractFolder);
        EXPECT_EQ(local_.InstallPath, "/opt/skiffrail");
    }
}

// A save edits the file in place: comments, foreign keys, the unknown value and the continued hex
// line come back unchanged. ColumnWidthForName changes where it stands, from 12c, which is 300, to
// 97, which is 151. The missing values are added after the last one of their key, in their stored
// order, and before the next section.
TEST_F(Settings, AHandEditedFileKeepsEverythingElseThroughASave) {
    const std::string before =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "; my settings, tuned by hand\n"
        "\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Friend]\n"
        "\"Path\"=\"C:\\\\Temp\\\\\\\"quoted\\\"\"\n"
        "\"Blob\"=hex:00,ff,\\\n"
        "  10\n"
        "\n" +
        kUserKey +
        "\n"
        "; wide name column\n"
        "\"ColumnWidthForName\"=dword:0000012c\n"
        "\"Unknown\"=\"kept\"\n"
        "\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Vellomark\\Skiffrail\\Sub]\n"
        "@=\"x\"\n";
    WriteFile("user.reg", before);
    // No load comes first, so the save itself has to take in the file as it lies on disk.
    SetOwnValues();
    SaveSettings(records_);

    std::string after = before;
    Replace(
        after, "\"ColumnWidthForName\"=dword:0000012c\n\"Unknown\"=\"kept\"\n",
        "\"ColumnWidthForName\"=dword:00000097\n\"Unknown\"=\"kept\"\n"
        "\"WindowTop\"=dword:00000007\n\"WindowLeft\"=dword:00000008\n\"WindowWidth\"=dword:00000384\n"
        "\"WindowHeight\"=dword:000002bc\n\"ClipboardMonitor\"=dword:00000001\n\"ClipboardAutoStart\"=dword:00000001\n"
        "\"VisibleColumns\"=dword:00000006\n\"VisibleBars\"=dword:00000002\n\"ColumnWidthForType\"=dword:00000000\n"
        "\"ColumnWidthForDate\"=dword:00000051\n\"ColumnWidthForOriginalSize\"=dword:00000047\n"
        "\"ColumnWidthForCompressedSize\"=dword:00000047\n\"ColumnWidthForRatio\"=dword:00000033\n"
        "\"ColumnWidthForAttributes\"=dword:0000003d\n\"ColumnWidthForPosition\"=dword:00000029\n"
        "\"ColumnWidthForCRC\"=dword:00000033\n\"ColumnWidthForComment\"=dword:00000000\n"
        "\"UseGridLines\"=dword:00000001\n\"LowerCaseFileNames\"=dword:00000001\n"
        "\"FastWebListing\"=dword:00000001\n\"CodePageOfNames\"=dword:000001b5\n"
        "\"WindowMaximized\"=dword:00000001\n\"ExtractFolder\"=\"/home/ann/Out\"\n");
    EXPECT_EQ(ReadFile("user.reg"), after);
    ReloadRegistry();
    // In the file, each backslash and quote of this value has a backslash before it. Reading must
    // undo that, although the save passed the line through as it was.
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadString("SOFTWARE\\Friend", "Path"), "C:\\Temp\\\"quoted\"");
}

// Two windows sharing the settings folder: a save writes the values that this window changed,
// onto the file as it is then, so that what the other saved meanwhile stays.
TEST_F(Settings, ASaveKeepsWhatAnotherWindowSavedMeanwhile) {
    Forget();
    LoadSettings(records_);  // the first run writes every value
    // From here on the files change without this window's knowledge. Nothing is reloaded before
    // the save, so its records still hold 0 for ClipboardMonitor and the old install path.
    std::string user = ReadFile("user.reg");
    Replace(user, "\"ClipboardMonitor\"=dword:00000000", "\"ClipboardMonitor\"=dword:00000001");
    Replace(user, "\"FastWebListing\"=dword:00000000\n", "");
    WriteFile("user.reg", user + "[HKEY_CURRENT_USER\\SOFTWARE\\Theirs]\n\"x\"=dword:00000001\n\n");
    std::string machine = ReadFile("machine.reg");
    Replace(machine, "\"InstallPath\"=\"" + TestFolder() + "\"", "\"InstallPath\"=\"/theirs\"");
    WriteFile("machine.reg", machine);

    // The only value that differs from what was loaded, and so the only change this window may
    // carry onto the file. Writing its other values too would put ClipboardMonitor back from 1 to
    // 0.
    user_.WindowTop = 123;
    SaveSettings(records_);
    Forget();
    LoadSettings(records_);
    EXPECT_EQ(user_.WindowTop, 123) << "changed here";
    EXPECT_EQ(user_.ClipboardMonitor, 1) << "changed there only";
    EXPECT_EQ(local_.InstallPath, "/theirs") << "changed there only";
    EXPECT_EQ(Registry(RegistryRoot::CurrentUser).ReadInteger(kSettingsKey, "FastWebListing"), 0)
        << "a value gone from the file is written again";
    EXPECT_TRUE(Registry(RegistryRoot::CurrentUser).KeyExists("SOFTWARE\\Theirs"));
}

TEST_F(Settings, TheBrowserItemIsOneKeyWhenOnAndNoneWhenOff) {
    local_.InstallPath = "/opt/skiffrail";
    const std::string path = "HKCU\\SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt\\Copy &URL";
    // Each state is set twice: the second true must not add another key, and the second false must
    // cope with a key that is already gone.
    for (bool on : {true, true, false, false}) {
        SetBrowserMenuItem(on, local_);
        // Makes the checks go by what reached user.reg and not by what is still in memory.
        ReloadRegistry();
        EXPECT_EQ(RegistryKeyExists(path), on);
        const std::string text = ReadFile("user.reg");
        const size_t first = text.find("MenuExt\\Copy &URL]");
        EXPECT_EQ(first != std::string::npos, on);
        // With the item off, first is npos, the largest size_t, and adding 1 wraps to 0. The
        // search then covers the whole text and must again find nothing.
        EXPECT_EQ(text.find("MenuExt\\Copy &URL]", first + 1), std::string::npos) << "one key";
        const Registry user(RegistryRoot::CurrentUser);
        // With the item off, both reads must give no value at all, not an empty text or 0, since
        // the key that held them is gone.
        EXPECT_EQ(user.ReadString(kBrowserMenuKey, ""),
                  on ? std::optional<std::string>("/opt/skiffrail/Copytocb.htm") : std::nullopt);
        EXPECT_EQ(user.ReadInteger(kBrowserMenuKey, "Contexts"), on ? std::optional<int32_t>(32) : std::nullopt);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(SKIFFRAIL_PAGE_COPY)) << "the page lies beside the executables";
}

TEST_F(Settings, RegistryKeyExistsTakesTheRootFromThePathsPrefix) {
    // Keys made by hand count like any other: the browser item is on when its key is there.
    WriteFile("user.reg",
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\InUser]\n\n"
              "[HKEY_CURRENT_USER\\Sub\\Key]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\MenuExt\\Copy &URL]\n");
    WriteFile("machine.reg", "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\InMachine]\n");
    // HKLM in capitals selects the machine's root. In the other rows the part before the first
    // backslash is dropped and the rest is looked up for the current user: XX\SOFTWARE\InUser is
    // found, while SOFTWARE\InUser is not, because only InUser is searched for. The first row also
    // shows that key names match whatever their case, as the file has Software.
    const std::pair<const char*, bool> cases[] = {
        {"HKCU\\SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt\\Copy &URL", true},
        {"HKCU\\SOFTWARE\\InUser", true},
        {"HKLM\\SOFTWARE\\InUser", false},
        {"HKLM\\SOFTWARE\\InMachine", true},
        {"HKCU\\SOFTWARE\\InMachine", false},
        {"XX\\SOFTWARE\\InUser", true},
        {"SOFTWARE\\InUser", false},
        {"Top\\Sub\\Key", true},
        {"hklm\\SOFTWARE\\InMachine", false},
    };
    for (const auto& [path, exists] : cases) EXPECT_EQ(RegistryKeyExists(path), exists) << path;
}

// The program's path stays one argument of the entry's Exec line, whatever it holds.
TEST(OpenWithEntry, ExecLineQuotesTheProgram) {
    // Two rounds of escaping meet here. Inside the quotes of Exec, a backslash goes before a
    // quote, a dollar sign, a backquote and a backslash; the entry file then doubles every
    // backslash. So a quote gets two in front, and a single backslash ends up as four. A percent
    // sign is doubled because it would otherwise begin a field code like %u.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/skiffrail", R"(Exec="/usr/bin/skiffrail" %u)"},
        {"/opt/my tools/skiffrail", R"(Exec="/opt/my tools/skiffrail" %u)"},
        {R"(/o'k/a"b$c\d%e`f)", R"(Exec="/o'k/a\\"b\\$c\\\\d%%e\\`f" %u)"},
    };
    for (const auto& [program, line] : cases) {
        SCOPED_TRACE(program);
        const std::string text = OpenWithEntryText(program);
        // The newlines on both sides make the match a whole line, so nothing may stand before Exec
        // or after %u.
        EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    }
}

}  // namespace
}  // namespace skiffrail
