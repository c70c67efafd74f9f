// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "readers/member_places.h"

namespace skiffrail {

// A member chosen for extraction: its name as shown (UTF-8), what the listing read of it, and
// where it lies.
struct MemberToExtract {
    std::string name;
    uint64_t size = 0;
    uint64_t compressed = 0;
    uint32_t crc = 0;
    double dateTime = 0.0;  // OLE Automation date in local time; 0 for none
    MemberPlace place;
};

// Where the bytes of extracted members go, one member at a time.
class MemberSink {
public:
    enum class Start { Write, Skip, Refuse };
    enum class End {
        Good,     // the member is whole: keep it under its name
        Damaged,  // its CRC or size does not match
        Dropped,  // it failed or was stopped: leave nothing of it
    };

    virtual ~MemberSink() = default;
    // Prepares the member's output. Skip keeps what is there (an existing file); Refuse says why
    // in why.
    virtual Start Begin(const MemberToExtract& member, std::string& why) = 0;
    // False, with why, when the bytes cannot be written.
    virtual bool Write(const uint8_t* data, size_t count, std::string& why) = 0;
    // Ends the member begun last; false, with why, when its output cannot be kept.
    virtual bool Finish(End end, std::string& why) = 0;
};

// What to do with a file that exists under a member's name.
enum class Overwrite { Ask, Always, Never };

// Writes members as files under a target folder, made when missing, recreating the folders of
// their names. A name never writes outside it: the name's parts are checked (MemberPathParts),
// and every folder and file is opened under the one above it with O_NOFOLLOW, so that no
// symbolic link is followed, whether it was there before or an earlier member would have made
// it (members are written as regular files; no link is created). A member larger than the free
// space is refused before anything is written. Each member is written to a temporary name in
// its folder and renamed to its own once whole, so that a failed or stopped member leaves no
// file under its name; a damaged one is kept as NAME.damaged only when keepDamaged.
class FolderSink : public MemberSink {
public:
    // ask answers whether to replace the existing file at a shown path under Overwrite::Ask:
    // 'y' yes, 'n' no, 'A' all from now on, 'N' none from now on; without one, files are kept.
    FolderSink(std::string folder, Overwrite overwrite, bool keepDamaged,
               std::function<char(const std::string& path)> ask = nullptr);
    ~FolderSink() override;
    FolderSink(const FolderSink&) = delete;
    FolderSink& operator=(const FolderSink&) = delete;

    // Opens (or makes) the target folder; false with why when it cannot be.
    bool Open(std::string& why);

    Start Begin(const MemberToExtract& member, std::string& why) override;
    bool Write(const uint8_t* data, size_t count, std::string& why) override;
    bool Finish(End end, std::string& why) override;

private:
    // The folder that holds the last part, opened under the target (made where missing); -1
    // with why when it cannot be.
    int OpenParent(const std::vector<std::string>& parts, std::string& why);
    void CloseMember();

    std::string folder_;
    Overwrite overwrite_;
    bool keep_damaged_;
    std::function<char(const std::string&)> ask_;
    int root_ = -1;
    int parent_ = -1;                        // the current member's folder
    std::vector<std::string> parent_parts_;  // its path under the target
    int out_ = -1;                           // its temporary file
    std::string temp_, leaf_;
    double date_time_ = 0.0;
    // The last date converted to a file time, and whether it could be.
    double converted_date_ = -1.0;
    timespec converted_when_{};
    bool converted_ok_ = false;
};

// Writes every member's bytes one after another to a descriptor (standard output for -p).
class StreamSink : public MemberSink {
public:
    explicit StreamSink(int fd) : fd_(fd) {}
    Start Begin(const MemberToExtract&, std::string&) override { return Start::Write; }
    bool Write(const uint8_t* data, size_t count, std::string& why) override;
    bool Finish(End, std::string&) override { return true; }

private:
    int fd_;
};

}  // namespace skiffrail
