// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/file_types.h"

#include "core/ascii_text.h"
#include "platform/registry.h"
#include "readers/type_names.h"

namespace skiffrail {

namespace {

// The default value of a key; a missing key or value, a value that is not text, and a classes
// file that cannot be read all give the empty text.
std::string DefaultText(const Registry& reg, const std::string& key, const std::string& value = "") {
    try {
        return reg.ReadString(key, value).value_or("");
    } catch (const RegistryError&) {
        return "";
    }
}

// A lookup that throws RegistryError counts as a missing key, so the callers go on to their next
// fallback.
bool Opens(const Registry& reg, const std::string& key) {
    try {
        return reg.KeyExists(key);
    } catch (const RegistryError&) {
        return false;
    }
}

// Refuses empty text and a short placeholder: "%1" has 2 characters and a percent sign, while a
// longer path containing a percent sign passes.
bool Usable(const std::string& location) {
    return !location.empty() && !(location.size() < 5 && location.find('%') != std::string::npos);
}

}  // namespace

std::string GetFileTypeName(const std::string& name) {
    const std::string ext = ExtensionOf(name);
    if (ext.empty()) return "File";
    std::string first = "\"";
    (first += ext.substr(1)) += "\" File";
    const Registry classes(RegistryRoot::ClassesRoot);
    if (!Opens(classes, ext)) return first;
    const std::string cls = DefaultText(classes, ext);
    // Once the class key exists its default text is the answer, even when empty; the quoted form
    // serves only when the extension names no class or the class has no key.
    if (!cls.empty() && Opens(classes, cls)) return DefaultText(classes, cls);
    return first;
}

// Tries the class's DefaultIcon, then its CLSID's, then the program of its open command; a media
// player icon overrides them all, and SHELL32.DLL,0 stands in when the result is not usable.
std::string GetIconLocation(const std::string& name) {
    std::string location;
    if (const std::string ext = AsciiLower(ExtensionOf(name)); !ext.empty()) {
        const Registry classes(RegistryRoot::ClassesRoot);
        if (Opens(classes, ext)) {
            std::string cls = DefaultText(classes, ext);
            if (cls == "exefile") cls = "comfile";
            if (!cls.empty()) {
                std::string id;
                if (Opens(classes, cls + "\\DefaultIcon")) location = DefaultText(classes, cls + "\\DefaultIcon");
                if (Opens(classes, cls + "\\CLSID")) id = DefaultText(classes, cls + "\\CLSID");
                // Clearing matters for the step after: the open command is tried only when
                // location is empty. Without a CLSID, a DefaultIcon of "%1" stays in place, skips
                // the open command and ends as SHELL32.DLL,0.
                if (!Usable(location) && !id.empty()) {
                    location.clear();
                    const std::string key = "CLSID\\" + id + "\\DefaultIcon";
                    if (Opens(classes, key)) location = DefaultText(classes, key);
                }
                const std::string open = cls + "\\shell\\open\\command";
                if (location.empty() && Opens(classes, open)) {
                    // "C:\path\app.exe" "%1" gives C:\path\app.exe,0.
                    const std::string command = DefaultText(classes, open);
                    // The cut falls at the first quote followed by a space, the one that closes
                    // the program's path; the opening quote is then erased.
                    const size_t cut = command.find("\" ");
                    std::string file = cut == std::string::npos ? std::string() : command.substr(0, cut);
                    if (!file.empty() && file[0] == '"') file.erase(0, 1);
                    location = file + ",0";
                }
            }
        }
        const Registry machine(RegistryRoot::LocalMachine);
        const std::string media = "SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\Extensions\\" + ext;
        if (Opens(machine, media)) {
            const std::string icon = DefaultText(machine, media, "MediaType.Icon");
            // An empty value must not replace an icon found through the class.
            if (!icon.empty()) location = icon;
        }
    }
    return Usable(location) ? location : "SHELL32.DLL,0";
}

}  // namespace skiffrail
