// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace skiffrail {

namespace {

// The file a path names, through symbolic links (a dangling link names its missing target).
std::string LinkTarget(const std::string& path) {
    std::filesystem::path target(path);
    std::error_code ec;
    // A missing target is no symlink, so a dangling link ends the walk at the name it points to;
    // the cap of 40 ends a cycle of links.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, ec); ++hops) {
        const std::filesystem::path link = std::filesystem::read_symlink(target, ec);
        if (ec) break;
        // A relative link counts from its own folder: /a/x pointing to ../b/x gives /a/../b/x.
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target.string();
}

}  // namespace

void ReplaceFile(const std::string& link_path, const std::string& text) {
    const std::string path = LinkTarget(link_path);
    const std::filesystem::path target(path);
    std::error_code ec;
    // The result in ec is not looked at: if the folder is still missing, mkstemp fails and its
    // errno is reported.
    std::filesystem::create_directories(target.parent_path(), ec);
    auto fail = [&](const std::string& what) {
        throw FileWriteError(path + ": " + what + ": " + std::strerror(errno));
    };

    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail("cannot be written");
    // mkstemp creates the file with mode 0600, so the old file's permission bits are carried over
    // before the rename.
    struct stat old {};
    ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than asked, so each pass resumes at done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    // Kept because close and unlink may change errno, which fail reads.
    int why = errno;
    ::close(fd);
    if (written && ::rename(temp.c_str(), path.c_str()) == 0) return;
    if (written) why = errno;
    ::unlink(temp.c_str());
    errno = why;
    fail("cannot be written");
}

}  // namespace skiffrail
