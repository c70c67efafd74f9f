// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/browser_item.h"

#include "platform/registry.h"

namespace skiffrail {

// Writes or deletes one key of the current user's registry, and tells whether the key of a rooted
// path exists.
void SetBrowserMenuItem(bool on, const TLocalSettings& local) {
    Registry user(RegistryRoot::CurrentUser);
    if (on)
        user.WriteValues(kBrowserMenuKey, {{"", RegValue::String(local.InstallPath + "/Copytocb.htm")},
                                           {"Contexts", RegValue::Integer(32)}});
    else
        user.DeleteKey(kBrowserMenuKey);
}

bool RegistryKeyExists(const std::string& path) {
    const RegistryRoot root = path.rfind("HKLM\\", 0) == 0 ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
    const size_t slash = path.find('\\');
    // "HKLM\A\B" looks up "A\B" under LocalMachine; a path without a "\" is looked up whole, under
    // CurrentUser.
    return Registry(root).KeyExists(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace skiffrail
