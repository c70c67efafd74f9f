// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace skiffrail {

// The address history's file, History.txt, beside the registry files (RegistryDir()): one item a
// line, CR LF written, LF or CR LF read, in Windows-1251. Items are UTF-8 in memory. No widgets.

std::string HistoryPath();

// The items of History.txt in file order; none when the file does not exist. Throws
// std::runtime_error naming the file when it exists but cannot be read.
std::vector<std::string> LoadHistory();

// Replaces History.txt atomically by one holding items. A character Windows-1251 lacks is written
// as its UTF-8 bytes percent-encoded, which names the same web address. Throws FileWriteError.
void SaveHistory(const std::vector<std::string>& items);

// Brings the addresses a window listed (listed, in the order listed) to the top of History.txt as
// the file holds them now, which another window sharing the folder may have written since this
// one read it: what that window added stays. Read and written under the folder's SettingsLock.
// Throws as LoadHistory and SaveHistory do; nothing is written then.
void AddListingsToHistory(const std::vector<std::string>& listed);

// Deletes History.txt, under the folder's SettingsLock; a missing file is no error. Throws
// std::runtime_error when it stays.
void DeleteHistory();

// Whether text, lower-cased (A to Z) and trimmed of spaces and control characters at both ends,
// begins with "http://", "ftp://" or "https://": the addresses the history keeps.
bool IsHistoryAddress(const std::string& text);

// The same test with "http://" and "https://" only: the texts the clipboard monitor takes.
bool IsClipboardAddress(const std::string& text);

// What tells two history items apart: the address as it goes to the server (spaces and bytes
// above 127 percent-encoded), the hex digits of its escapes in capitals. A plain address and its
// percent-encoded form have one key.
std::string HistoryKey(const std::string& address);

// items with address as the first item: the last item with its key removed first, so that an
// address is kept once, in the form last listed. An address the history does not keep leaves
// items as they are.
std::vector<std::string> WithAddressFirst(std::vector<std::string> items, const std::string& address);

}  // namespace skiffrail
