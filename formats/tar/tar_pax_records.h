// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skiffrail::tar {

// What pax headers say about the member that follows them, or a global header about every
// member after it; each value wins over the member header's own field.
struct PaxValues {
    std::optional<std::string> path, linkPath;
    std::optional<uint64_t> size;
    std::optional<int64_t> mtime;
    bool binaryNames = false;  // hdrcharset=BINARY: names are the system's bytes, not UTF-8
    // GNU sparse files in pax headers: the real name and size.
    std::optional<std::string> sparseName;
    std::optional<uint64_t> sparseSize;
    // Where the link's target lies in the archive when a record holds it.
    uint64_t linkAt = 0;
};

// Takes the records "LENGTH KEY=VALUE\n" of a pax header whose data begins at dataAt in the
// archive into values; a global header's only as far as they concern every member (the names'
// charset, the time). False when a record does not add up.
bool TakePaxRecords(std::string_view data, uint64_t dataAt, PaxValues& values, bool global);

}  // namespace skiffrail::tar
