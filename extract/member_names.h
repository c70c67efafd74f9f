// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace skiffrail {

// The folders and the file name that a member's name makes under the target folder, split at
// "/" and "\" (cabinets and DOS archivers write the latter), with empty and "." parts left out.
// Empty, with why set, for a name that could lead out of the target folder: an absolute path, a
// drive letter, a ".." part, a NUL byte (the kernel would end the name there: "..\0/x" is "..");
// or that names nothing.
std::vector<std::string> MemberPathParts(const std::string& name, std::string& why);

// Whether a member's shown name matches a NAME given on the command line: the same text, or a
// pattern of "*", "?" and "[...]" (which match "/" too, as the name is one text).
bool MemberNameMatches(const std::string& pattern, const std::string& name);

}  // namespace skiffrail
