// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings_records.h"

namespace skiffrail {

// Both settings keys have this path: under HKEY_LOCAL_MACHINE the value InstallPath, under
// HKEY_CURRENT_USER the twenty-two integers of TUserSettings and its one text,
// ExtractFolder.
inline constexpr char kSettingsKey[] = "SOFTWARE\\Vellomark\\Skiffrail";

// Fills the settings records from the registry; runs FirstStartSettings when a value is
// of another type, a per-user value is missing (a missing InstallPath reads as empty), or a
// settings file cannot be read. A damaged file is set aside by the registry and only its own
// values take their first-run values (RegistryFileError names it). A damaged file that could not
// be set aside is not overwritten: the RegistryError of the first-run save then reaches the
// caller, with the records already holding their first-run values.
// Returns whether the per-user values are first-run ones (none or not all were stored).
bool LoadSettings(const SettingsRecords& settings);

// Writes the values of the settings records that changed since they were read (or last
// written), each file read again first: a value that another program sharing the settings folder
// saved meanwhile is kept unless this one changed it too. A value the file lacks, or holds as
// another type, is written all the same. Throws RegistryError when a file cannot be written.
void SaveSettings(const SettingsRecords& settings);

// First-run values for every setting, then SaveSettings.
void FirstStartSettings(const SettingsRecords& settings);

}  // namespace skiffrail
