// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace skiffrail {

// The type name of a member name, from the file classes its extension belongs to: "File" without
// an extension, else the class's description, else the extension in quotes and " File".
// Reads the registry at every call and keeps nothing; safe to call from the worker thread.
std::string GetFileTypeName(const std::string& name);

// Where the icon of a member name is: "FILE,INDEX", never empty; "SHELL32.DLL,0" (the generic
// file icon) when the file classes give no usable location.
std::string GetIconLocation(const std::string& name);

}  // namespace skiffrail
