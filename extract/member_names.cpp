// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/member_names.h"

#include <fnmatch.h>

namespace skiffrail {

// Turns a member's name into checked path parts, and matches names against patterns. Whole-name
// checks come first, then the name is split and each part is judged as it ends.
std::vector<std::string> MemberPathParts(const std::string& name, std::string& why) {
    std::vector<std::string> parts;
    if (name.find('\0') != std::string::npos) {
        why = "a NUL byte in its name";
        return {};
    }
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
        why = "an absolute path";
        return {};
    }
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        why = "a drive letter";
        return {};
    }
    std::string part;
    // Runs one step past the end so that the last part meets the same checks: "a\b/./c" gives a, b
    // and c.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/' && name[i] != '\\') {
            part += name[i];
            continue;
        }
        if (part == "..") {
            why = "a \"..\" part that leads out of the target folder";
            return {};
        }
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    }
    if (parts.empty()) why = "a name without a file name";
    return parts;
}

// A backslash is a character of names (cabinets separate folders with it), never an escape.
bool MemberNameMatches(const std::string& pattern, const std::string& name) {
    // Plain equality comes first so that "a[1].txt" finds itself; as a pattern it would match only
    // "a1.txt".
    return pattern == name || ::fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE) == 0;
}

}  // namespace skiffrail
