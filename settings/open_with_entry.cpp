// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/open_with_entry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "formats/format_table.h"
#include "platform/replace_file.h"

namespace skiffrail {

namespace {

// "application/zip;...;": every type of the formats, as a desktop entry lists them.
std::string MimeTypeList() {
    std::string list;
    for (std::string_view type : FormatMimeTypes()) list += std::string(type) + ";";
    return list;
}

std::string DataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "";
    }
    return std::string(home) + "/.local/share";
}

// The program as one argument of an Exec line: always quoted, so that a path with blanks or
// the characters the Exec line gives a meaning to stays one path. The quoting of the Exec line
// comes first, then the escapes of a desktop entry's string values.
std::string ExecArgument(const std::string& path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A literal percent sign is written twice, or it would name a field code.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (const char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string OpenWithEntryPath() { return DataHome() + "/applications/vellomark-skiffrail-open-with.desktop"; }

bool OpenWithEntryInstalled() {
    struct stat st {};
    return ::stat(OpenWithEntryPath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string OpenWithEntryText(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Vellomark Skiffrail\n"
           "GenericName=Archive Contents Viewer\n"
           "Comment=List the members of " +
           FormatNamesText() +
           " archives\n"
           "Exec=" +
           ExecArgument(program) +
           " %u\n"
           "Icon=vellomark-skiffrail\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=" +
           MimeTypeList() + "\n";
}

void SetOpenWithEntry(bool on, const std::string& program) {
    const std::string path = OpenWithEntryPath();
    if (on) {
        ReplaceFile(path, OpenWithEntryText(program));
        return;
    }
    if (std::remove(path.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error(path + ": cannot be deleted: " + std::strerror(errno));
}

}  // namespace skiffrail
