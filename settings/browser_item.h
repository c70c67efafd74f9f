// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/settings_records.h"

namespace skiffrail {

// The browser's link-menu item "Copy &URL", under HKEY_CURRENT_USER.
inline constexpr char kBrowserMenuKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt\\Copy &URL";

// On: the key with its default value the page Copytocb.htm in local's InstallPath and "Contexts"
// 32 (links only). Off: no key. Throws RegistryError when user.reg cannot be written.
void SetBrowserMenuItem(bool on, const TLocalSettings& local);

// Whether the key of a path such as "HKCU\SOFTWARE\..." or "HKLM\SOFTWARE\..." exists; without
// either prefix the path after its first "\" is looked up under HKEY_CURRENT_USER.
bool RegistryKeyExists(const std::string& path);

}  // namespace skiffrail
