// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/rar/rar5_header.h"

namespace skiffrail::rar5 {

FileFields ReadFileFields(Fields& f) {
    FileFields m;
    m.flags = f.Vint();
    m.size = f.Vint();
    m.attributes = f.Vint();
    if (m.flags & kFileUnixTime) m.unixTime = static_cast<uint32_t>(f.Fixed(4));
    if (m.flags & kFileCrc) m.crc = static_cast<uint32_t>(f.Fixed(4));
    m.compression = f.Vint();
    m.host = f.Vint();
    m.name = f.Bytes(f.Vint());
    return m;
}

BlockFields ReadBlockFields(Fields& f) {
    BlockFields b;
    b.type = f.Vint();
    b.flags = f.Vint();
    if (b.flags & kHasExtra) b.extraSize = f.Vint();
    if (b.flags & kHasData) b.dataSize = f.Vint();
    return b;
}

std::optional<Fields> ExtraRecord(std::string_view extra, uint64_t type) {
    Fields e{extra};
    while (!e.failed && e.pos < extra.size()) {
        const uint64_t size = e.Vint();
        Fields record{e.Bytes(size)};
        if (e.failed) break;
        if (record.Vint() == type && !record.failed) return record;
    }
    return std::nullopt;
}

}  // namespace skiffrail::rar5
