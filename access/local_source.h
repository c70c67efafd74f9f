// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "access/archive_source.h"
#include "access/read_window.h"
#include "core/listing_state.h"

namespace skiffrail {

// A local or mounted file, opened at the first read and kept open until the source goes (an
// open descriptor locks nothing here). Reads go through a read-ahead window, so that the small
// header reads of a walk cost one pread per window. A path that names no regular file (a
// folder, a FIFO, a device) is unreadable; opening never blocks.
class LocalSource : public ArchiveSource {
public:
    static constexpr size_t kWindowSize = 65536;

    // listing hears of an archive too large to list.
    LocalSource(std::string path, TThreadInfo& listing) : path_(std::move(path)), listing_(listing) {}
    ~LocalSource() override;
    LocalSource(const LocalSource&) = delete;
    LocalSource& operator=(const LocalSource&) = delete;

    void Read(uint64_t offset, uint64_t count, uint8_t* out) override;
    int64_t Size() override;
    bool Holds(uint64_t offset, uint64_t count) const override { return window_.Holds(offset, count); }

private:
    // The open descriptor, or -1 when the path cannot be read as a regular file; the first
    // time, the listing ends saying why (a missing file, a folder, no permission).
    int Descriptor();

    std::string path_;
    TThreadInfo& listing_;
    int fd_ = -1;
    bool opened_ = false;
    ReadWindow window_;
};

// The path a local address names: "~" and "~/..." start in the home folder, and a file: URL
// (file:///path, file://localhost/path, file:/path) names its percent-decoded path. Anything
// else comes back as given.
std::string LocalPathOf(const std::string& address);

}  // namespace skiffrail
