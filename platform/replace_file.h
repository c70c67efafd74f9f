// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace skiffrail {

// A settings file that could not be written; the text names the file and says why.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file at path by one holding text: written to a temporary file beside it, synced,
// then renamed over it, so a crash leaves the old file or the new, never half. A symbolic link
// stays a link: its target is replaced. Missing folders are made. Throws FileWriteError.
void ReplaceFile(const std::string& path, const std::string& text);

}  // namespace skiffrail
