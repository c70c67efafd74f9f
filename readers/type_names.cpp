// SPDX-License-Identifier: GPL-3.0-or-later
#include "readers/type_names.h"

#include <utility>

namespace skiffrail {

// In "dir.v2/readme" the dot at 3 lies before the separator at 6, so the result is empty.
std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t separator = name.find_last_of("/\\");
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return {};
    return name.substr(dot);
}

// Stores even an empty result, so the first name with an extension decides the type for later
// ones.
const SharedText& TypeNameCache::TypeNameOf(const std::string& name) {
    std::string extension = ExtensionOf(name);
    auto it = names_.find(extension);
    if (it == names_.end()) it = names_.emplace(std::move(extension), lookup_ ? lookup_(name) : std::string()).first;
    return it->second;
}

}  // namespace skiffrail
