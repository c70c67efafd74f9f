// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

namespace skiffrail {

// The lock of a settings folder, held while a program reads a settings file and writes it again,
// so that two programs sharing the folder (two windows) never write from the same old copy and
// lose what the other wrote. An advisory lock (flock) on the file settings.lock in the folder,
// removed when the lock ends. The system ends the lock of a process that dies, so a lock file
// left behind by a crash is simply taken. A holder that keeps it longer than the wait is passed
// over rather than waited for: the files are still replaced whole, and a hung program must not
// stop another from saving.
class SettingsLock {
public:
    static constexpr std::chrono::milliseconds kWait{2000};

    explicit SettingsLock(const std::string& folder, std::chrono::milliseconds wait = kWait);
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    // Whether the lock was had within the wait (false too when the folder cannot hold its file).
    bool Held() const { return fd_ >= 0; }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace skiffrail
