// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace skiffrail {

// The address that the program's one argument names: a file: URL becomes its local path (file
// managers pass them), a relative path to an existing file becomes absolute (a shell passes
// them); anything else is taken as it stands, as if typed into the address box.
std::string AddressFromArgument(const std::string& argument);

}  // namespace skiffrail
