// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_store.h"

#include <unistd.h>
#include <array>
#include <optional>
#include <string>

#include "core/columns.h"
#include "core/settings_records.h"
#include "core/text_pieces.h"
#include "platform/registry.h"

namespace skiffrail {

namespace {

struct UserValue {
    const char* name;
    int32_t TUserSettings::*field;
    int32_t first_run;
    // Added after the first release: a file written before it lacks the value, which then takes
    // its first-run value alone instead of resetting every other setting.
    bool added_later = false;
};

// The per-user values in their stored order, with their first-run values.
constexpr std::array<UserValue, 23> kUserValues{{
    {"WindowTop", &TUserSettings::WindowTop, 50},
    {"WindowLeft", &TUserSettings::WindowLeft, 50},
    {"WindowWidth", &TUserSettings::WindowWidth, 500},
    {"WindowHeight", &TUserSettings::WindowHeight, 400},
    {"ClipboardMonitor", &TUserSettings::ClipboardMonitor, 0},
    {"ClipboardAutoStart", &TUserSettings::ClipboardAutoStart, 0},
    {"VisibleColumns", &TUserSettings::VisibleColumns, 0x7FFF},
    {"VisibleBars", &TUserSettings::VisibleBars, 0x7FFF},
    {"ColumnWidthForName", &TUserSettings::ColumnWidthForName, Columns[0].FirstRunWidth},
    {"ColumnWidthForType", &TUserSettings::ColumnWidthForType, Columns[1].FirstRunWidth},
    {"ColumnWidthForDate", &TUserSettings::ColumnWidthForDate, Columns[2].FirstRunWidth},
    {"ColumnWidthForOriginalSize", &TUserSettings::ColumnWidthForOriginalSize, Columns[3].FirstRunWidth},
    {"ColumnWidthForCompressedSize", &TUserSettings::ColumnWidthForCompressedSize, Columns[4].FirstRunWidth},
    {"ColumnWidthForRatio", &TUserSettings::ColumnWidthForRatio, Columns[5].FirstRunWidth},
    {"ColumnWidthForAttributes", &TUserSettings::ColumnWidthForAttributes, Columns[6].FirstRunWidth},
    {"ColumnWidthForPosition", &TUserSettings::ColumnWidthForPosition, Columns[7].FirstRunWidth},
    {"ColumnWidthForCRC", &TUserSettings::ColumnWidthForCRC, Columns[8].FirstRunWidth},
    {"ColumnWidthForComment", &TUserSettings::ColumnWidthForComment, Columns[9].FirstRunWidth},
    {"UseGridLines", &TUserSettings::UseGridLines, 0},
    {"LowerCaseFileNames", &TUserSettings::LowerCaseFileNames, 0},
    {"FastWebListing", &TUserSettings::FastWebListing, 0, true},
    {"CodePageOfNames", &TUserSettings::CodePageOfNames, kDosCyrillicCodePage, true},
    {"WindowMaximized", &TUserSettings::WindowMaximized, 0, true},
}};

// The one text value, added after the first release too: missing, it starts empty.
constexpr char kExtractFolderValue[] = "ExtractFolder";

// The folder of the running executable, without a trailing "/".
std::string ExecutableFolder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return "";
    path.resize(static_cast<size_t>(n));
    const size_t slash = LastCharPos(path, '/');
    return slash == 0 ? "" : path.substr(0, slash - 1);
}

// The values as this program last read or wrote them in the folder g_stored_in; nothing before,
// or when they were not all read. A save writes only the values that changed since, so that what
// another program sharing the folder (a second window) saved meanwhile stays; the others only
// where the file lacks them.
std::string g_stored_in;
std::optional<std::string> g_install_path_as_stored;
std::optional<TUserSettings> g_user_as_stored;

// How far ReadSettings came: nothing, InstallPath alone, or every value.
enum class ReadPart { None, Machine, All };

// Reads every setting into read's parts, stopping at the first value that is missing or of
// another type.
void ReadSettings(const SettingsRecords& settings, ReadPart& read) {
    Registry machine(RegistryRoot::LocalMachine);
    machine.CreateKey(kSettingsKey);
    const std::optional<std::string> path = machine.ReadString(kSettingsKey, "InstallPath");
    if (!path && machine.ValueExists(kSettingsKey, "InstallPath")) return;
    // A machine.reg set aside as damaged takes its own value from the first run alone.
    const bool damaged = !RegistryFileError(RegistryRoot::LocalMachine).empty();
    settings.Local.InstallPath = path ? *path : damaged ? ExecutableFolder() : "";
    if (path) g_install_path_as_stored = *path;
    read = ReadPart::Machine;

    Registry user(RegistryRoot::CurrentUser);
    user.CreateKey(kSettingsKey);
    for (const UserValue& v : kUserValues) {
        const std::optional<int32_t> number = user.ReadInteger(kSettingsKey, v.name);
        if (!number && v.added_later && !user.ValueExists(kSettingsKey, v.name)) {
            settings.User.*v.field = v.first_run;
            continue;
        }
        if (!number) return;
        settings.User.*v.field = *number;
    }
    settings.User.ExtractFolder = user.ReadString(kSettingsKey, kExtractFolderValue).value_or("");
    g_user_as_stored = settings.User;
    read = ReadPart::All;
}

void FirstRunUserValues(TUserSettings& user) {
    for (const UserValue& v : kUserValues) user.*v.field = v.first_run;
    user.ExtractFolder.clear();
}

}  // namespace

bool LoadSettings(const SettingsRecords& settings) {
    g_stored_in = RegistryDir();
    g_install_path_as_stored.reset();
    g_user_as_stored.reset();
    ReadPart read = ReadPart::None;
    bool failed = false;
    try {
        ReadSettings(settings, read);
    } catch (const RegistryError&) {
        // A file that cannot be read starts afresh in memory; the save below reports it.
        failed = true;
    }
    if (read == ReadPart::All) return false;
    // A user.reg set aside as damaged: its own values start afresh, InstallPath stays as read.
    if (read == ReadPart::Machine && !failed && !RegistryFileError(RegistryRoot::CurrentUser).empty()) {
        FirstRunUserValues(settings.User);
        SaveSettings(settings);
        return true;
    }
    // Before the save, which may throw: the records hold their first-run values either way.
    FirstStartSettings(settings);
    return true;
}

void FirstStartSettings(const SettingsRecords& settings) {
    settings.Local.InstallPath = ExecutableFolder();
    FirstRunUserValues(settings.User);
    Registry(RegistryRoot::LocalMachine).CreateKey(kSettingsKey);
    Registry(RegistryRoot::CurrentUser).CreateKey(kSettingsKey);
    SaveSettings(settings);
}

void SaveSettings(const SettingsRecords& settings) {
    if (g_stored_in != RegistryDir()) {
        g_stored_in = RegistryDir();
        g_install_path_as_stored.reset();
        g_user_as_stored.reset();
    }
    Registry::Values changed, missing_only;
    (g_install_path_as_stored == settings.Local.InstallPath ? missing_only : changed)
        .emplace_back("InstallPath", RegValue::String(settings.Local.InstallPath));
    Registry(RegistryRoot::LocalMachine).WriteValues(kSettingsKey, changed, missing_only);
    g_install_path_as_stored = settings.Local.InstallPath;

    changed.clear();
    missing_only.clear();
    for (const UserValue& v : kUserValues) {
        const bool same = g_user_as_stored && (*g_user_as_stored).*v.field == settings.User.*v.field;
        (same ? missing_only : changed).emplace_back(v.name, RegValue::Integer(settings.User.*v.field));
    }
    const bool sameFolder = g_user_as_stored && g_user_as_stored->ExtractFolder == settings.User.ExtractFolder;
    (sameFolder ? missing_only : changed)
        .emplace_back(kExtractFolderValue, RegValue::String(settings.User.ExtractFolder));
    Registry(RegistryRoot::CurrentUser).WriteValues(kSettingsKey, changed, missing_only);
    g_user_as_stored = settings.User;
}

}  // namespace skiffrail
