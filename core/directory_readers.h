#pragma once

#include <string>

namespace skiffrail {

// A directory reader walks the archive named by FileInfo and appends its members to Entries.
using DirectoryReader = void (*)();

// The reader that a format tag names; the readers register themselves here.
void RegisterDirectoryReader(const std::string& format, DirectoryReader reader);
void UnregisterDirectoryReader(const std::string& format);

// Runs the reader of format; a format without a reader lists nothing.
void RunDirectoryReader(const std::string& format);

}  // namespace skiffrail
