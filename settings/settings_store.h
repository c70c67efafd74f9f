#pragma once

namespace skiffrail {

// Both settings keys have this path: under HKEY_LOCAL_MACHINE the value InstallPath, under
// HKEY_CURRENT_USER the twenty-two integers of TUserSettings.
inline constexpr char kSettingsKey[] = "SOFTWARE\\Vellomark\\Skiffrail";

// Fills LocalSettings and UserSettings from the registry; runs FirstStartSettings when a value is
// of another type, a per-user value is missing (a missing InstallPath reads as empty), or a
// settings file cannot be read. A damaged settings file
// is not overwritten: the RegistryError of the first-run save then reaches the caller, with the
// records already holding their first-run values.
void LoadSettings();

// Writes LocalSettings and UserSettings; throws RegistryError when a file cannot be written.
void SaveSettings();

// First-run values for every setting, then SaveSettings.
void FirstStartSettings();

}  // namespace skiffrail
