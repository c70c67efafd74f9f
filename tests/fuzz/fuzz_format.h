// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/format_table.h"

namespace skiffrail::test {

// The format a fuzz run works on: the tag in SKIFFRAIL_FUZZ_FORMAT, any of the format table's.
// With SKIFFRAIL_FUZZ_FORMAT=list the program prints the table's tags and ends, which is how
// scripts/fuzz.sh learns the targets.
inline const ArchiveFormat& FuzzedFormat() {
    static const ArchiveFormat* const format = [] {
        const char* tag = std::getenv("SKIFFRAIL_FUZZ_FORMAT");
        if (tag && std::string(tag) == "list") {
            for (const ArchiveFormat* f : StandardFormats())
                std::printf("%.*s\n", int(f->Facts().tag.size()), f->Facts().tag.data());
            std::exit(0);
        }
        const ArchiveFormat* found = tag ? FormatOfTag(tag) : nullptr;
        if (!found) {
            std::fprintf(stderr, "SKIFFRAIL_FUZZ_FORMAT must name a format's tag (or be \"list\")\n");
            std::exit(64);
        }
        return found;
    }();
    return *format;
}

}  // namespace skiffrail::test
