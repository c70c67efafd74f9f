// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace skiffrail {

// The address a command-line argument names: a relative path is a file in the current folder,
// as for any command; addresses of other kinds go to the session as given.
std::string AddressOfArgument(const std::string& argument);

}  // namespace skiffrail
