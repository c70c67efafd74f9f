// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace skiffrail {

// A settings file that exists but could not be read; the text names the file and says why.
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file at path as bytes; nothing when it or its folder does not exist. Throws
// FileReadError ("<path>: cannot be read: <why>") for any other failure.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace skiffrail
