// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <thread>

namespace skiffrail {

namespace {

// Whether fd is still the file at path: the last holder removes the file as it lets go, and a
// lock on a removed file locks nothing that the next program opens.
bool StillThere(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

SettingsLock::SettingsLock(const std::string& folder, std::chrono::milliseconds wait)
    : path_(folder + "/settings.lock") {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;  // a folder that cannot hold it cannot hold the settings either: the write says why
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (locked == 0 && StillThere(fd, path_)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
        if (locked != 0) return;  // the wait is over, or the file system has no locks
    }
}

SettingsLock::~SettingsLock() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace skiffrail
