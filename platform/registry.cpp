// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry.h"

#include <pwd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/mime_classes.h"
#include "platform/read_file.h"
#include "platform/replace_file.h"
#include "platform/settings_lock.h"

namespace skiffrail {

namespace {

struct Store {
    bool loaded = false;
    std::string path;
    std::optional<RegFile> file;
    std::string error;  // why the file could not be read
};

std::mutex g_mutex;
Store g_stores[3];

const char* RootName(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
        case RegistryRoot::CurrentUser: return "HKEY_CURRENT_USER";
        case RegistryRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    }
    return "";
}

const char* FileName(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return "classes.reg";
        case RegistryRoot::CurrentUser: return "user.reg";
        case RegistryRoot::LocalMachine: return "machine.reg";
    }
    return "";
}

std::string FullPath(RegistryRoot root, const std::string& key) { return std::string(RootName(root)) + "\\" + key; }

// Renames the file at path to the first free name of path.damaged, path.damaged-2, ...; that
// name, or empty when it could not be moved.
std::string SetAside(const std::string& path) {
    for (int n = 1; n <= 100; ++n) {
        std::string aside = path + ".damaged";
        if (n > 1) (aside += '-') += std::to_string(n);
        if (::access(aside.c_str(), F_OK) == 0 || errno != ENOENT) continue;
        return std::rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
    }
    return {};
}

// The root's store, read on first use. Caller holds g_mutex.
Store& Loaded(RegistryRoot root) {
    Store& s = g_stores[static_cast<int>(root)];
    if (s.loaded) return s;
    s = Store{};
    s.loaded = true;
    s.path = RegistryDir() + "/" + FileName(root);
    std::optional<std::string> text;
    try {
        text = ReadWholeFile(s.path);
    } catch (const FileReadError& e) {
        s.error = e.what();
        return s;
    }
    if (!text) {
        s.file = RegFile{};  // nothing stored yet
        return s;
    }
    std::string why;
    s.file = RegFile::Parse(*text, &why);
    if (s.file) return s;
    const std::string damage = s.path + ", " + why + ".";
    // A damaged settings file would otherwise stop every save for good: it is kept beside, whole,
    // and the root starts empty. The classes root is only read, so its file stays where it is.
    if (root != RegistryRoot::ClassesRoot) {
        if (const std::string aside = SetAside(s.path); !aside.empty()) {
            s.file = RegFile{};
            s.error = damage + " It was kept as " + aside + ", and the settings it held start afresh.";
            return s;
        }
    }
    s.error = damage + " The file was left as it is; correct it or move it away.";
    return s;
}

RegFile& Usable(Store& s) {
    if (!s.file) throw RegistryError(s.error);
    return *s.file;
}

// The keys a lookup reads. A broken classes.reg is left out, so that the MIME database still
// names the types; RegistryFileError tells why.
const RegFile& Readable(RegistryRoot root) {
    static const RegFile kNone;
    Store& s = Loaded(root);
    if (!s.file && root == RegistryRoot::ClassesRoot) return kNone;
    return Usable(s);
}

// The root's store read again from its file, which another program sharing the folder may have
// written since. What the first reading found wrong stays to be told. Caller holds g_mutex.
Store& Reread(RegistryRoot root) {
    Store& s = g_stores[static_cast<int>(root)];
    const std::string error = s.error;
    s.loaded = false;
    Loaded(root);
    if (s.error.empty()) s.error = error;
    return s;
}

// Applies a change to a copy of the root's file as it is now, writes it, and keeps it only once
// written. Under the folder's lock, so that what another program writes meanwhile is not lost.
template <class Change>
auto Modify(RegistryRoot root, Change change) {
    if (root == RegistryRoot::ClassesRoot) throw RegistryError("HKEY_CLASSES_ROOT is read-only");
    // The folder's lock first: the registry's readers (type names, on a listing's thread) never
    // wait for another program.
    const SettingsLock folder(RegistryDir());
    std::lock_guard lock(g_mutex);
    Store& s = Reread(root);
    RegFile copy = Usable(s);
    auto result = change(copy);
    try {
        ReplaceFile(s.path, copy.Serialize());
    } catch (const FileWriteError& e) {
        throw RegistryError(e.what());
    }
    s.file = std::move(copy);
    return result;
}

}  // namespace

std::string RegistryDir() {
    const char* dir = std::getenv("SKIFFRAIL_REGISTRY_DIR");
    if (dir && *dir) return dir;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/vellomark-skiffrail";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : "";
    }
    return std::string(home) + "/.config/vellomark-skiffrail";
}

bool Registry::KeyExists(const std::string& key) const {
    if (!ValidKeyPath(key)) return false;
    {
        std::lock_guard lock(g_mutex);
        if (Readable(root_).KeyExists(FullPath(root_, key))) return true;
    }
    return root_ == RegistryRoot::ClassesRoot && MimeDefaultValue(key).has_value();
}

std::optional<RegValue> Registry::Find(const std::string& key, const std::string& name) const {
    if (!ValidKeyPath(key)) return std::nullopt;
    {
        std::lock_guard lock(g_mutex);
        const RegFile& file = Readable(root_);
        const std::string path = FullPath(root_, key);
        // A key of classes.reg stands whole in front of the MIME database's key of that name.
        if (file.KeyExists(path) || root_ != RegistryRoot::ClassesRoot) {
            const RegValue* v = file.FindValue(path, name);
            return v ? std::optional<RegValue>(*v) : std::nullopt;
        }
    }
    if (!name.empty()) return std::nullopt;
    const std::optional<std::string> mime = MimeDefaultValue(key);
    return mime ? std::optional<RegValue>(RegValue::String(*mime)) : std::nullopt;
}

bool Registry::ValueExists(const std::string& key, const std::string& name) const {
    return Find(key, name).has_value();
}

std::optional<std::string> Registry::ReadString(const std::string& key, const std::string& name) const {
    const std::optional<RegValue> v = Find(key, name);
    if (!v || v->kind != RegValue::Kind::String) return std::nullopt;
    return v->text;
}

std::optional<int32_t> Registry::ReadInteger(const std::string& key, const std::string& name) const {
    const std::optional<RegValue> v = Find(key, name);
    if (!v || v->kind != RegValue::Kind::Integer) return std::nullopt;
    return v->number;
}

void Registry::CreateKey(const std::string& key) {
    if (!ValidKeyPath(key)) throw RegistryError("not a key path: \"" + key + "\"");
    if (KeyExists(key)) return;
    const std::string path = FullPath(root_, key);
    Modify(root_, [&](RegFile& f) {
        f.CreateKey(path);
        return 0;
    });
}

void Registry::WriteValues(const std::string& key, const Values& values, const Values& missing_only) {
    if (!ValidKeyPath(key)) throw RegistryError("not a key path: \"" + key + "\"");
    const std::string path = FullPath(root_, key);
    Modify(root_, [&](RegFile& f) {
        for (const auto& [name, value] : values) f.SetValue(path, name, value);
        for (const auto& [name, value] : missing_only) {
            const RegValue* held = f.FindValue(path, name);
            if (!held || held->kind != value.kind) f.SetValue(path, name, value);
        }
        return 0;
    });
}

bool Registry::DeleteKey(const std::string& key) {
    if (!KeyExists(key)) return false;
    const std::string path = FullPath(root_, key);
    return Modify(root_, [&](RegFile& f) { return f.DeleteKey(path); });
}

std::string RegistryFileError(RegistryRoot root) {
    std::lock_guard lock(g_mutex);
    const Store& s = Loaded(root);
    if (root == RegistryRoot::ClassesRoot && !s.error.empty())
        return s.error + " Until then it is ignored, and file types are named by the MIME database alone.";
    return s.error;
}

void ReloadRegistry() {
    std::lock_guard lock(g_mutex);
    for (Store& s : g_stores) s = Store{};
}

}  // namespace skiffrail
