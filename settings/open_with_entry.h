// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace skiffrail {

// The Linux form of "let the browser hand links to this program": a desktop entry of the user's
// own that makes the desktop's "Open With" menus offer the program for the types of every format
// of the table. It stays out of the application menus (NoDisplay), where the installed entry is.

// $XDG_DATA_HOME/applications/vellomark-skiffrail-open-with.desktop (default
// ~/.local/share/applications).
std::string OpenWithEntryPath();

bool OpenWithEntryInstalled();

// The entry's text, starting program (an absolute path) with the address as its one argument.
std::string OpenWithEntryText(const std::string& program);

// Writes the entry for program, or removes it; throws std::runtime_error naming the file and
// saying why when that fails. Removing an entry that is not there is no error.
void SetOpenWithEntry(bool on, const std::string& program);

}  // namespace skiffrail
