#include "access/local_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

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
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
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

}  // namespace skiffrail
