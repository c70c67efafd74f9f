#pragma once

#include <string>

namespace skiffrail {

// Both settings keys have this path: under HKEY_LOCAL_MACHINE the value InstallPath, under
// HKEY_CURRENT_USER the twenty integers of TUserSettings.
inline constexpr char kSettingsKey[] = "SOFTWARE\\Vellomark\\Skiffrail";

// Fills LocalSettings and UserSettings from the registry; runs FirstStartSettings when a per-user
// value is missing or of another type, or a settings file cannot be read. A damaged settings file
// is not overwritten: the RegistryError of the first-run save then reaches the caller, with the
// records already holding their first-run values.
void LoadSettings();

// Writes LocalSettings and UserSettings; throws RegistryError when a file cannot be written.
void SaveSettings();

// First-run values for every setting, then SaveSettings.
void FirstStartSettings();

// The folder of the running executable, without a trailing "/".
std::string ExecutableFolder();

}  // namespace skiffrail
