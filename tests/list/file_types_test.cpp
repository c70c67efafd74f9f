// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QMimeDatabase>

#include <thread>

#include "list/file_types.h"
#include "platform/registry_fixture.h"

namespace skiffrail {
namespace {

// Every kind of class the lookups meet, as a person would write them in classes.reg.
const char kClasses[] = R"(Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\.txt]
@="txtfile"
[HKEY_CLASSES_ROOT\txtfile]
@="Text Document"
[HKEY_CLASSES_ROOT\txtfile\DefaultIcon]
@="text-x-generic,0"

[HKEY_CLASSES_ROOT\.gz]
@="gzfile"
[HKEY_CLASSES_ROOT\gzfile]
@="GZ Archive"

[HKEY_CLASSES_ROOT\.emptydef]
@=""
[HKEY_CLASSES_ROOT\.nodefault]
"Other"="x"
[HKEY_CLASSES_ROOT\.noclass]
@="missingclass"
[HKEY_CLASSES_ROOT\.blank]
@="blankclass"
[HKEY_CLASSES_ROOT\blankclass]
@=""
[HKEY_CLASSES_ROOT\.dw]
@=dword:00000001

[HKEY_CLASSES_ROOT\.exe]
@="exefile"
[HKEY_CLASSES_ROOT\exefile]
@="Application"
[HKEY_CLASSES_ROOT\exefile\DefaultIcon]
@="%1"
[HKEY_CLASSES_ROOT\comfile\DefaultIcon]
@="/usr/share/icons/comfile.png,0"

[HKEY_CLASSES_ROOT\.pct]
@="pctfile"
[HKEY_CLASSES_ROOT\pctfile\DefaultIcon]
@="%1"
[HKEY_CLASSES_ROOT\pctfile\CLSID]
@="{0A1B}"
[HKEY_CLASSES_ROOT\CLSID\{0A1B}\DefaultIcon]
@="clsid.png,3"

[HKEY_CLASSES_ROOT\.opn]
@="opnfile"
[HKEY_CLASSES_ROOT\opnfile\shell\open\command]
@="\"/opt/viewer/bin/viewer\" \"%1\""
[HKEY_CLASSES_ROOT\.bare]
@="barefile"
[HKEY_CLASSES_ROOT\barefile\shell\open\command]
@="viewer %1"
[HKEY_CLASSES_ROOT\.pc1]
@="pc1file"
[HKEY_CLASSES_ROOT\pc1file\DefaultIcon]
@="%1"
[HKEY_CLASSES_ROOT\pc1file\shell\open\command]
@="\"/opt/viewer/bin/viewer\" \"%1\""

[HKEY_CLASSES_ROOT\.mp3]
@="mp3file"
[HKEY_CLASSES_ROOT\mp3file]
@="MP3 Audio"
[HKEY_CLASSES_ROOT\mp3file\DefaultIcon]
@="audio.png,0"

[HKEY_CLASSES_ROOT\.ico1]
@="ico1file"
[HKEY_CLASSES_ROOT\ico1file\DefaultIcon]
@="/icons/one.ico"
)";

const char kMachine[] = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Multimedia\WMPlayer\Extensions\.mp3]
"MediaType.Icon"="media.png,1"
)";

struct TypeCase {
    const char* name;
    const char* type;
    const char* location;
};

class FileTypes : public test::RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        WriteFile("classes.reg", kClasses);
        WriteFile("machine.reg", kMachine);
    }
};

TEST_F(FileTypes, TypeNameAndIconLocationOfEveryKindOfClass) {
    const TypeCase cases[] = {
        {"readme", "File", "SHELL32.DLL,0"},
        {"README.TXT", "Text Document", "text-x-generic,0"},
        {"README.TXX", "\"TXX\" File", "SHELL32.DLL,0"},
        {"docs/notes.txt", "Text Document", "text-x-generic,0"},
        {"archive.tar.gz", "GZ Archive", "SHELL32.DLL,0"},
        {"dir.old/readme", "File", "SHELL32.DLL,0"},  // the extension is the last part's
        {"release-1.2\\notes.txt", "Text Document", "text-x-generic,0"},
        {"trailing.", "\"\" File", "SHELL32.DLL,0"},
        {"a.emptydef", "\"emptydef\" File", "SHELL32.DLL,0"},
        {"a.nodefault", "\"nodefault\" File", "SHELL32.DLL,0"},
        {"a.noclass", "\"noclass\" File", "SHELL32.DLL,0"},
        {"a.blank", "", "SHELL32.DLL,0"},
        {"a.dw", "\"dw\" File", "SHELL32.DLL,0"},
        {"setup.exe", "Application", "/usr/share/icons/comfile.png,0"},
        {"photo.pct", "", "clsid.png,3"},
        {"a.opn", "", "/opt/viewer/bin/viewer,0"},
        {"a.bare", "", ",0"},
        {"a.pc1", "", "SHELL32.DLL,0"},
        {"song.mp3", "MP3 Audio", "media.png,1"},
        {"SONG.MP3", "MP3 Audio", "media.png,1"},
        {"a.ico1", "", "/icons/one.ico"},
    };
    for (const TypeCase& c : cases) {
        EXPECT_EQ(GetFileTypeName(c.name), c.type) << c.name;
        EXPECT_EQ(GetIconLocation(c.name), c.location) << c.name;
    }
}

TEST_F(FileTypes, TheMimeDatabaseNamesWhatClassesRegDoesNot) {
    ::unsetenv("SKIFFRAIL_NO_MIME");
    WriteFile("classes.reg", "");
    ReloadRegistry();
    const QMimeType plain = QMimeDatabase().mimeTypeForName("text/plain");
    ASSERT_FALSE(plain.comment().isEmpty());
    EXPECT_EQ(GetFileTypeName("notes.txt"), plain.comment().toStdString());
    EXPECT_EQ(GetIconLocation("notes.txt"), plain.genericIconName().toStdString() + ",0");
    EXPECT_EQ(GetFileTypeName("README"), "File");
    EXPECT_EQ(GetFileTypeName("a.no-such-extension"), "\"no-such-extension\" File");

    // The worker thread asks while the window's thread does.
    const std::string expected = plain.comment().toStdString();
    int worker_misses = 0, window_misses = 0;
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) worker_misses += GetFileTypeName("notes.txt") != expected;
    });
    for (int i = 0; i < 200; ++i) window_misses += GetFileTypeName("x.TXT") != expected;
    worker.join();
    EXPECT_EQ(worker_misses, 0);
    EXPECT_EQ(window_misses, 0);
}

// A damaged classes.reg is left out whole; the MIME database, when on, still names the types.
TEST_F(FileTypes, ADamagedClassesFileIsNotReadAtAll) {
    WriteFile("classes.reg", std::string(kClasses) + "[HKEY_CLASSES_ROOT\\.broken]\n@=\"C:\\x\"\n");
    ReloadRegistry();
    EXPECT_EQ(GetFileTypeName("a.txt"), "\"txt\" File");
    EXPECT_EQ(GetIconLocation("a.txt"), "SHELL32.DLL,0");
    const std::string why = RegistryFileError(RegistryRoot::ClassesRoot);
    EXPECT_NE(why.find("classes.reg"), std::string::npos);
    EXPECT_NE(why.find("it is ignored"), std::string::npos) << why;

    ::unsetenv("SKIFFRAIL_NO_MIME");
    const QMimeType plain = QMimeDatabase().mimeTypeForName("text/plain");
    EXPECT_EQ(GetFileTypeName("a.txt"), plain.comment().toStdString());
    EXPECT_EQ(GetIconLocation("a.txt"), plain.genericIconName().toStdString() + ",0");
}

}  // namespace
}  // namespace skiffrail
