// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/member_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>

#include "extract/member_names.h"

namespace skiffrail {

namespace {

// Writes extracted members to files under a folder, or to an open descriptor. In FolderSink, Open
// must succeed before Begin, since each folder path is walked from root_. Begin settles the
// folder, any existing file and the free space, then opens a temporary file; Write fills it, and
// Finish dates, closes and renames or removes it. The folder stays open between members, and the
// temporary file is reached through it until Finish is done.
std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, const uint8_t* data, size_t count, std::string& why) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, since repeating a write that takes nothing might never
        // end.
        if (n <= 0) {
            why = ErrnoText("cannot write");
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The member's date (local time, as archivers stamp it) as the file's modification time.
bool TimeOfDate(double dateTime, timespec& out) {
    // Put as a negation so that NaN is refused along with zero and negative dates.
    if (!(dateTime > 0.0) || dateTime > 2958465.0) return false;
    // Days since 1899-12-30 to a civil date (days from 1970-01-01 first).
    const double whole = std::floor(dateTime);
    // 25569 is 1970-01-01 in this count. For 45292.5, days is 19723 and seconds 43200, which comes
    // out below as 2024-01-01 12:00:00.
    const long long days = static_cast<long long>(whole) - 25569;
    // Rounding can give 86400, which makes the hour 24; mktime carries that into the next day.
    long long seconds = std::llround((dateTime - whole) * 86400.0);
    // Counts from 0000-03-01, so years start in March and a leap day falls at their end. 45292
    // gives z 739191, era 5, doe 8706, yoe 23, doy 306 and mp 10: January 1, with the year raised
    // by one to 2024.
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    tm t{};
    t.tm_mday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.tm_mon = static_cast<int>(mp < 10 ? mp + 2 : mp - 10);
    t.tm_year = static_cast<int>(yoe + era * 400 + (t.tm_mon <= 1 ? 1 : 0) - 1900);
    t.tm_hour = static_cast<int>(seconds / 3600);
    t.tm_min = static_cast<int>(seconds / 60 % 60);
    t.tm_sec = static_cast<int>(seconds % 60);
    // Leaves it to mktime to find whether daylight saving time applied on that date.
    t.tm_isdst = -1;
    const time_t when = std::mktime(&t);
    if (when == static_cast<time_t>(-1)) return false;
    out = {when, 0};
    return true;
}

}  // namespace

FolderSink::FolderSink(std::string folder, Overwrite overwrite, bool keepDamaged,
                       std::function<char(const std::string&)> ask)
    : folder_(std::move(folder)), overwrite_(overwrite), keep_damaged_(keepDamaged), ask_(std::move(ask)) {}

FolderSink::~FolderSink() {
    std::string why;
    // Must come before CloseMember, as removing the temporary file needs parent_ open.
    if (out_ >= 0) Finish(End::Dropped, why);
    CloseMember();
    if (root_ >= 0) ::close(root_);
}

bool FolderSink::Open(std::string& why) {
    // The target itself is the user's choice: it may be reached through links.
    if (::mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST) {
        why = ErrnoText("cannot make the folder " + folder_);
        return false;
    }
    // mkdir also reports EEXIST for a plain file; O_DIRECTORY is what turns that away.
    root_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_ < 0) {
        why = ErrnoText("cannot open the folder " + folder_);
        return false;
    }
    return true;
}

int FolderSink::OpenParent(const std::vector<std::string>& parts, std::string& why) {
    // A duplicate, so that the loop can close each folder it leaves while root_ stays open, and
    // the caller owns the result even when there are no folders to enter.
    int fd = ::dup(root_);
    if (fd < 0) {
        why = ErrnoText("cannot open the target folder");
        return -1;
    }
    // Stops before the last part, the file name: for a, b and f it makes and enters a and b.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (::mkdirat(fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST) {
            why = ErrnoText("cannot make the folder " + parts[i]);
            ::close(fd);
            return -1;
        }
        const int next = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        if (next < 0) {
            why = errno == ELOOP || errno == ENOTDIR
                      ? "the folder " + parts[i] + " is a symbolic link or a file, not a folder"
                      : ErrnoText("cannot open the folder " + parts[i]);
            return -1;
        }
        fd = next;
    }
    return fd;
}

MemberSink::Start FolderSink::Begin(const MemberToExtract& member, std::string& why) {
    std::vector<std::string> parts = MemberPathParts(member.name, why);
    if (parts.empty()) {
        CloseMember();
        why = "refused: " + why;
        return Start::Refuse;
    }
    leaf_ = parts.back();
    parts.pop_back();
    // Members come folder by folder: the folder of the last one, opened as safely, serves again.
    if (parent_ < 0 || parts != parent_parts_) {
        CloseMember();
        // OpenParent takes a path that ends in a file name, so the leaf goes back on for the call
        // and off again before the folders are remembered.
        parts.push_back(leaf_);
        parent_ = OpenParent(parts, why);
        if (parent_ < 0) return Start::Refuse;
        parts.pop_back();
        parent_parts_ = std::move(parts);
    }
    date_time_ = member.dateTime;

    struct stat st {};
    // A symbolic link under this name counts as an existing file itself, whatever it points to.
    if (::fstatat(parent_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            why = "a folder of that name exists";
            return Start::Refuse;
        }
        // Nothing is removed on a yes: the old file stays until Finish renames over it, so a
        // member that fails leaves it as it was.
        bool replace = overwrite_ == Overwrite::Always;
        if (overwrite_ == Overwrite::Ask && ask_) {
            const char answer = ask_(member.name);
            replace = answer == 'y' || answer == 'A';
            if (answer == 'A') overwrite_ = Overwrite::Always;
            if (answer == 'N') overwrite_ = Overwrite::Never;
        }
        if (!replace) return Start::Skip;
    }

    struct statvfs fs {};
    if (::fstatvfs(parent_, &fs) == 0) {
        // 128 bits hold the product of two 64-bit values without overflow. The cast in the message
        // loses nothing, since free is then below the 64-bit member size.
        const unsigned __int128 free = static_cast<unsigned __int128>(fs.f_bavail) * fs.f_frsize;
        if (member.size > free) {
            why = "needs " + std::to_string(member.size) + " bytes, " + std::to_string(static_cast<uint64_t>(free)) +
                  " are free";
            return Start::Refuse;
        }
    }

    static std::mt19937_64 random{std::random_device{}()};
    for (int tries = 0; tries < 100; ++tries) {
        char name[64];
        std::snprintf(name, sizeof name, ".skiffrail-%016llx.part", static_cast<unsigned long long>(random()));
        // O_EXCL makes a name already taken fail with EEXIST, and only that error is worth another
        // random name.
        out_ = ::openat(parent_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (out_ >= 0) {
            temp_ = name;
            return Start::Write;
        }
        if (errno != EEXIST) break;
    }
    why = ErrnoText("cannot make a file in the folder of " + member.name);
    return Start::Refuse;
}

bool FolderSink::Write(const uint8_t* data, size_t count, std::string& why) { return WriteAll(out_, data, count, why); }

bool FolderSink::Finish(End end, std::string& why) {
    // No file is open after a Skip or a Refuse, or once a member is finished, so there is nothing
    // to end.
    if (out_ < 0) return true;
    bool ok = true;
    if (end != End::Dropped) {
        // Members often share a date; the conversion asks the time zone's file each time.
        if (date_time_ != converted_date_) {
            converted_date_ = date_time_;
            converted_ok_ = TimeOfDate(date_time_, converted_when_);
        }
        if (converted_ok_) {
            // Set after the last write, which would otherwise move the modification time again;
            // the access time is left alone.
            const timespec times[2] = {{0, UTIME_OMIT}, converted_when_};
            ::futimens(out_, times);
        }
    }
    // Some write errors show only at close, so a failure here drops a member that seemed whole.
    if (::close(out_) != 0 && end != End::Dropped) {
        why = ErrnoText("cannot write");
        end = End::Dropped;
        ok = false;
    }
    out_ = -1;
    // An empty target means removal. A damaged a.txt becomes a.txt.damaged when those are kept.
    const std::string target = end == End::Good                       ? leaf_
                               : end == End::Damaged && keep_damaged_ ? leaf_ + ".damaged"
                                                                      : "";
    // Both names lie in the same folder, so the rename copies no data and replaces an existing
    // file in one step.
    if (!target.empty() && ::renameat(parent_, temp_.c_str(), parent_, target.c_str()) != 0) {
        why = ErrnoText("cannot name the file " + target);
        ok = false;
    }
    if (target.empty() || !ok) ::unlinkat(parent_, temp_.c_str(), 0);
    temp_.clear();
    return ok;
}

void FolderSink::CloseMember() {
    if (parent_ >= 0) ::close(parent_);
    parent_ = -1;
    parent_parts_.clear();
}

bool StreamSink::Write(const uint8_t* data, size_t count, std::string& why) { return WriteAll(fd_, data, count, why); }

}  // namespace skiffrail
