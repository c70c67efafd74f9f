// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace skiffrail::test {

// A fresh folder under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Writes bytes to name inside the folder and returns the file's absolute path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// Runs a shell command and returns its exit status; its output is captured into *output when given.
int RunCommand(const std::string& command, std::string* output = nullptr);

// The whole file at path; empty when it cannot be read.
std::string ReadAll(const std::string& path);

// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace skiffrail::test
