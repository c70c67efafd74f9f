// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/read_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace skiffrail {

namespace {

// Reads a file whole and keeps a missing file, which gives nothing, apart from one that cannot be
// read, which ends in Fail's exception.
[[noreturn]] void Fail(const std::string& path, int why) {
    throw FileReadError(path + ": cannot be read: " + std::strerror(why));
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        Fail(path, errno);
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    const bool failed = std::ferror(in);
    // Taken before fclose, which may set errno itself and hide why the read failed.
    const int why = errno;
    std::fclose(in);
    if (failed) Fail(path, why);
    return text;
}

}  // namespace skiffrail
