// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/reg_file.h"

namespace skiffrail {

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

// A registry file that cannot be read or written, or a write to the read-only classes root.
// Its text names the file and says why, for the user to see.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of the registry files: $SKIFFRAIL_REGISTRY_DIR, else
// $XDG_CONFIG_HOME/vellomark-skiffrail (default ~/.config/vellomark-skiffrail).
std::string RegistryDir();

// One root of the registry. HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are the files user.reg and
// machine.reg, read on first use and replaced whole at every write. HKEY_CLASSES_ROOT is read-only:
// the keys of classes.reg, then those the shared MIME database gives (unless SKIFFRAIL_NO_MIME=1).
// Key paths are relative to the root ("SOFTWARE\Vellomark\Skiffrail"); the default value has the
// empty name. Safe to use from several threads. A damaged user.reg or machine.reg is renamed to
// user.reg.damaged (or .damaged-2, ...) and its root starts empty, RegistryFileError saying so;
// when it cannot be renamed, every call on its root throws RegistryError and nothing overwrites
// it. A damaged classes.reg is left out of the classes root, which then holds the MIME
// database's keys alone.
class Registry {
public:
    explicit Registry(RegistryRoot root) : root_(root) {}

    bool KeyExists(const std::string& key) const;
    bool ValueExists(const std::string& key, const std::string& name) const;
    // Nothing when the key or the value is missing, or the value is of another type.
    std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;
    std::optional<int32_t> ReadInteger(const std::string& key, const std::string& name) const;

    // Writes create the key and its missing parents. Each write applies its change to the file
    // as it is then (read again under the settings folder's SettingsLock), so that values and
    // keys that another program wrote since this one read it stay.
    void CreateKey(const std::string& key);
    using Values = std::vector<std::pair<std::string, RegValue>>;
    // Writes values; and each of missing_only where the key holds no value of that name and kind.
    void WriteValues(const std::string& key, const Values& values, const Values& missing_only = {});
    void WriteString(const std::string& key, const std::string& name, const std::string& text) {
        WriteValues(key, {{name, RegValue::String(text)}});
    }
    void WriteInteger(const std::string& key, const std::string& name, int32_t number) {
        WriteValues(key, {{name, RegValue::Integer(number)}});
    }
    // Deletes the key with its values and subkeys; false when there was none.
    bool DeleteKey(const std::string& key);

private:
    std::optional<RegValue> Find(const std::string& key, const std::string& name) const;

    RegistryRoot root_;
};

// Why a root's file cannot be read (or was set aside as damaged), or empty; for the window (and
// the lister) to show once at start-up.
std::string RegistryFileError(RegistryRoot root);

// Forgets the files read so far, so that the next call reads them afresh (tests point
// SKIFFRAIL_REGISTRY_DIR at a new folder).
void ReloadRegistry();

}  // namespace skiffrail
