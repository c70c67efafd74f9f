// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mime_classes.h"

#include <cstdlib>
#include <cstring>

#include "platform/mime_database.h"
#include "platform/reg_file.h"

namespace skiffrail {

namespace {

// Answers class keys from the MIME database, so a caller can go from an extension to a type name
// and from there to its comment or icon. The switch is read again at every call.
bool MimeOff() {
    const char* off = std::getenv("SKIFFRAIL_NO_MIME");
    return off && std::strcmp(off, "1") == 0;
}

}  // namespace

std::optional<std::string> MimeDefaultValue(const std::string& key) {
    if (MimeOff() || key.empty()) return std::nullopt;
    if (key[0] == '.') {
        // Only a plain extension: the database would take "/" as a folder.
        if (key.size() < 2 || key.find_first_of("/\\") != std::string::npos) return std::nullopt;
        // The "a" is a stem: suffix patterns do not match a whole name, so ".txt" is asked as
        // "a.txt".
        return MimeTypeOfFileName("a" + key);
    }
    const size_t cut = key.find('\\');
    const std::string folded = FoldName(key);
    // With no slash both positions are npos, so such a key is refused too.
    if (folded.find('/') >= cut) return std::nullopt;
    const std::optional<std::string> type = MimeTypeNamed(folded.substr(0, cut));
    if (!type) return std::nullopt;
    if (cut == std::string::npos) return MimeTypeComment(*type);
    if (folded.substr(cut) == "\\defaulticon") return MimeTypeGenericIcon(*type) + ",0";
    return std::nullopt;
}

}  // namespace skiffrail
