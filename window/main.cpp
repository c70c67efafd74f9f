// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail [ADDRESS]: the window that lists the members of an archive.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QIcon>

#include "core/listing_state.h"
#include "core/settings_records.h"
#include "core/version.h"
#include "formats/format_table.h"
#include "window/command_line.h"
#include "window/end_on_signals.h"
#include "window/error_handling.h"
#include "window/main_window.h"
#include "window/private_folder.h"

using namespace skiffrail;

namespace {

// The window's run to its end, over the program's records; endedBy gets the signal that ended it,
// 0 for none.
int RunWindow(int argc, char** argv, ListingRecords listing, SettingsRecords settings, int& endedBy) {
    SkiffrailApplication app(argc, argv);
    // Qt sets the C locale's LC_NUMERIC back; dates follow the user's regional settings.
    std::setlocale(LC_TIME, "");
    std::setlocale(LC_CTYPE, "");
    QApplication::setApplicationName("Vellomark Skiffrail");
    QApplication::setDesktopFileName("vellomark-skiffrail");
    QApplication::setWindowIcon(QIcon::fromTheme("vellomark-skiffrail", QIcon(":/skiffrail.svg")));

    TMain main(listing, settings, argc == 2 ? AddressFromArgument(argv[1]) : std::string());
    EndOnSignals ending(&main);
    // What earlier runs that were killed left behind.
    RemoveDeadPrivateFolders(QDir::tempPath());
    main.show();
    const int status = app.exec();
    endedBy = ending.Received();
    return status;
}

// The program's one instance of each record, handed to the window.
TFileInfo FileInfo;
TThreadInfo ThreadInfo;
EntryTable Entries;
BlockBuffer ReadBuffer{};
TLocalSettings LocalSettings;
TUserSettings UserSettings;

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(VersionText("skiffrail").c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    }
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))) {
        const std::string usage =
            "usage: skiffrail [ADDRESS]\n       skiffrail --help | --version\nShows the members of the archive at "
            "ADDRESS (an absolute path, a\n"
            "file: URL or an http:// or https:// URL); without ADDRESS the window opens empty.\n"
            "Formats: " +
            FormatNamesText() + ".\n";
        std::fputs(usage.c_str(), argc > 2 ? stderr : stdout);
        return argc > 2 ? 64 : 0;
    }
    int ended_by = 0;
    const int status =
        RunWindow(argc, argv, {FileInfo, ThreadInfo, Entries, ReadBuffer}, {LocalSettings, UserSettings}, ended_by);
    // Ended by a signal, once the window and its folder are gone: by that signal, as without it.
    if (ended_by != 0) {
        std::signal(ended_by, SIG_DFL);
        std::raise(ended_by);
    }
    return status;
}
