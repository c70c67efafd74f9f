// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "core/name_code_pages.h"

namespace skiffrail {

// Machine-wide settings.
struct TLocalSettings {
    std::string InstallPath;  // folder of the program's files, without a trailing separator
};

// Per-user settings; field names are their stored value names.
struct TUserSettings {
    int32_t WindowTop = 0;
    int32_t WindowLeft = 0;
    int32_t WindowWidth = 0;
    int32_t WindowHeight = 0;
    int32_t ClipboardMonitor = 0;
    int32_t ClipboardAutoStart = 0;
    int32_t VisibleColumns = 0;
    int32_t VisibleBars = 0;
    int32_t ColumnWidthForName = 0;
    int32_t ColumnWidthForType = 0;
    int32_t ColumnWidthForDate = 0;
    int32_t ColumnWidthForOriginalSize = 0;
    int32_t ColumnWidthForCompressedSize = 0;
    int32_t ColumnWidthForRatio = 0;
    int32_t ColumnWidthForAttributes = 0;
    int32_t ColumnWidthForPosition = 0;
    int32_t ColumnWidthForCRC = 0;
    int32_t ColumnWidthForComment = 0;
    int32_t UseGridLines = 0;
    int32_t LowerCaseFileNames = 0;
    int32_t FastWebListing = 0;  // 1: web archives are read over one kept connection, in large blocks
    // The code page of names without a UTF-8 mark: a NameCodePageChoices number (kAutoCodePage for
    // Auto); what a program shows before it reads the settings, and their first-run value.
    int32_t CodePageOfNames = kDosCyrillicCodePage;
    // 1: the window was maximised when it closed; the four window values then keep its place
    // before it was maximised.
    int32_t WindowMaximized = 0;

    // The folder that Extract wrote to last (UTF-8), where its folder question starts; empty
    // until then.
    std::string ExtractFolder;

    bool operator==(const TUserSettings&) const = default;
};

// The settings a program works with: its root makes one of each and hands them to what reads,
// stores or changes them.
struct SettingsRecords {
    TLocalSettings& Local;
    TUserSettings& User;
};

}  // namespace skiffrail
