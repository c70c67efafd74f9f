// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include "core/entry_name.h"
#include "core/entry_texts.h"

namespace skiffrail {

// One archive member as listed. Texts hold the archive's bytes one character per byte. The name
// lives in the table's arena, Type and Attributes are shared with every entry of the same text,
// and Comment takes no room when empty, so that an entry costs 80 bytes beyond its name: archives
// have millions of members. The fields are ordered by width so that none is padded.
struct TEntry_Rec {
    EntryName Name;
    SharedText Type;
    double DateTime = 0.0;    // OLE Automation date: days since 1899-12-30, fraction = time of day
    uint64_t Size = 0;        // all 64 bits of a Zip64 record
    uint64_t Compressed = 0;  // kUnknownCompressed when the format keeps no per-member size
    SharedText Attributes;
    RareText Comment;
    int32_t Ratio = 0;  // percent saved; wider than 8 bits so that growth past -128% stays exact
    int32_t Position = 0;
    uint32_t CRC = 0;
    // Name and Comment are UTF-8 as the archive marks them (or as a Unix archiver wrote them);
    // otherwise they are DOS code page 866 bytes. Names of ASCII bytes read the same either way.
    bool Utf8 = false;
};

// The mark of a member without a compressed size (CAB): the largest 64-bit value, which no real
// member reaches.
inline constexpr uint64_t kUnknownCompressed = UINT64_MAX;

}  // namespace skiffrail
