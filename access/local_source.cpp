// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/local_source.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "access/http_address.h"

namespace skiffrail {

LocalSource::~LocalSource() {
    if (fd_ >= 0) ::close(fd_);
}

int LocalSource::Descriptor() {
    if (opened_) return fd_;
    opened_ = true;
    // O_NONBLOCK keeps a FIFO from holding the open until a writer comes, and O_NOCTTY a terminal
    // from becoming ours; a regular file reads as always with them.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int why = errno;
        listing_.EndListing(OutcomeCode::Failed, "Error: Cannot open " + path_ + ": " + std::strerror(why));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        listing_.EndListing(OutcomeCode::Failed,
                            "Error: " + path_ + (folder ? " is a folder" : " is not a regular file"));
        return -1;
    }
    fd_ = fd;
    return fd_;
}

void LocalSource::Read(uint64_t offset, uint64_t count, uint8_t* out) {
    if (window_.Serve(offset, count, out)) return;
    const int fd = Descriptor();
    if (fd < 0 || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        std::memset(out, 0, count);
        return;
    }
    const size_t length = std::max<size_t>(static_cast<size_t>(count), kWindowSize);
    std::string& bytes = window_.bytes;
    bytes.resize(length);
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    window_.start = offset;
    window_.Deliver(offset, count, out);
}

int64_t LocalSource::Size() {
    struct stat st {};
    // A file that cannot be opened still has its size in its directory entry.
    const int fd = Descriptor();
    if ((fd >= 0 ? ::fstat(fd, &st) : ::stat(path_.c_str(), &st)) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::string LocalPathOf(const std::string& address) {
    if (address == "~" || address.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        std::string base = home && *home ? home : "";
        if (base.empty())
            if (const passwd* pw = ::getpwuid(::getuid())) base = pw->pw_dir ? pw->pw_dir : "";
        if (base.empty()) return address;
        if (base.size() > 1 && base.back() == '/') base.pop_back();
        return base + address.substr(1);
    }
    std::string path;
    for (const char* prefix : {"file://localhost/", "file:///", "file:/"}) {
        const std::string p = prefix;
        if (address.size() > p.size() && address.compare(0, p.size(), p) == 0) {
            path = address.substr(p.size() - 1);  // from the prefix's last "/"
            break;
        }
    }
    if (path.empty() || path[1] == '/') return address;  // another host's file, or none
    const std::string out = PercentDecode(path);
    // "%00" would cut the path short at the open.
    return out.find('\0') == std::string::npos ? out : address;
}

}  // namespace skiffrail
