// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_address.h"

#include <unistd.h>
#include <cerrno>
#include <vector>

namespace skiffrail {

std::string AddressOfArgument(const std::string& argument) {
    const bool relative = !argument.empty() && argument[0] != '/' && argument[0] != '~' &&
                          argument.find("://") == std::string::npos && argument.rfind("file:", 0) != 0;
    if (!relative) return argument;
    // getcwd fails with ERANGE while the buffer is too short, so it doubles from 4096 until the
    // path fits. On other errors the argument goes back unchanged.
    std::vector<char> folder(4096);
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return argument;
        folder.resize(folder.size() * 2);
    }
    const std::string base = folder.data();
    // A base of "/" is dropped, so "a.zip" gives "/a.zip", not "//a.zip".
    return (base == "/" ? "" : base) + "/" + argument;
}

}  // namespace skiffrail
