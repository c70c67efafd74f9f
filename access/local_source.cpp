#include "access/local_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "core/listing_state.h"

namespace skiffrail {

void LocalSource::Read(uint64_t offset, uint64_t count, uint8_t* out) {
    uint64_t got = 0;
    if (offset <= static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            while (got < count) {
                const ssize_t n = ::pread(fd, out + got, count - got, static_cast<off_t>(offset + got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<uint64_t>(n);
            }
            ::close(fd);
        }
    }
    std::memset(out + got, 0, count - got);
}

int32_t LocalSource::Size() {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    if (st.st_size > kArchiveReach) {
        ReportFailure(kArchiveTooLargeText);
        return -1;
    }
    return static_cast<int32_t>(st.st_size);
}

}  // namespace skiffrail
