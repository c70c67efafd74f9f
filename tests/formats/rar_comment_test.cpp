// SPDX-License-Identifier: GPL-3.0-or-later
// RAR archive comments over hand-built headers (no RAR writer is at hand, and libarchive's test
// archives hold only a packed one): RAR 5's CMT service header, RAR 3's CMT subblock and RAR 2's
// comment inside the main header, stored or packed, and CMT headers damaged as other headers are.
// The RAR 5 headers follow RAR's published format description (technote of RAR 5.0): a CRC-32 of
// the header from its size on, the size as a variable-length integer (7 bits a byte, low first),
// type, flags, data size, and for a file or service header: file flags, unpacked size,
// attributes, compression information (method in bits 7 to 9), host, name. RAR 4's blocks: the
// low 16 bits of the CRC-32 from the type on, type, flags and size, then the block's fields.
#include <gtest/gtest.h>

#include <fstream>

#include "access/memory_source.h"
#include "formats/format_table.h"
#include "readers/crc32.h"
#include "support/hand_built_rar4.h"
#include "support/own_listing.h"

namespace skiffrail {
namespace {

using test::Block4;
using test::kBest;
using test::kRar4End;
using test::kRar4Main;
using test::kRar4Marker;
using test::kStored;
using test::Member4;
using test::U16;
using test::U32;

// --- RAR 5 ---------------------------------------------------------------------------------

std::string Vint(uint64_t v) {
    std::string out;
    do {
        const auto low = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
        out += static_cast<char>(v ? low | 0x80 : low);
    } while (v);
    return out;
}

std::string Header5(const std::string& fields) {
    const std::string sized = Vint(fields.size()) + fields;
    return U32(Crc32(sized)) + sized;
}

constexpr uint64_t kHasData = 0x0002;

// A service or file header (type 3 or 2) with its data after it.
std::string Member5(uint64_t type, const std::string& name, const std::string& data, uint64_t method = 0,
                    const std::string& nameLength = "") {
    return Header5(Vint(type) + Vint(kHasData) + Vint(data.size()) + Vint(0) + Vint(data.size()) + Vint(0) +
                   Vint(method << 7) + Vint(1) + (nameLength.empty() ? Vint(name.size()) : nameLength) + name) +
           data;
}

const std::string kRar5Start = std::string("Rar!\x1A\x07\x01\x00", 8) + Header5(Vint(1) + Vint(0) + Vint(0));
const std::string kRar5End = Header5(Vint(5) + Vint(0) + Vint(0));

// --- RAR 4 ---------------------------------------------------------------------------------

// The main header with RAR 2's comment block inside it.
std::string Main4WithComment(const std::string& text, uint8_t method) {
    return Block4(0x73, 0x0002, U16(0) + U32(0) + test::Comment4(text, method));
}

// --- Running ---------------------------------------------------------------------------------

struct Listed {
    std::string comment;
    bool utf8 = false;
    int32_t rows = 0;
    std::string outcome;
};

Listed List(const std::string& bytes) {
    test::OwnListing listing;
    MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
    ResetListingState(listing.Records());
    listing.file.SourceKind = "FILE";
    Walk walk(listing.Records(), &source, nullptr, NameCodePage{});
    DetectedFormat format = DetectFormat(walk);
    if (!format) return {};
    format.reader->Read(walk);
    return {listing.file.ArchiveComment, listing.file.ArchiveCommentUtf8, listing.rows.Count(),
            listing.thread.OutcomeText()};
}

std::string Damaged(size_t offset, const std::string& reason) {
    return "Error: Damaged archive at offset " + std::to_string(offset) + ": " + reason;
}

TEST(RarComment, TheArchiveCommentAsStoredOrAMarkWherePacked) {
    const std::string text = "Archive note\r\nsecond line \xE2\x9C\x93";
    std::ifstream fixture(SKIFFRAIL_FIXTURES "/rar/rar_subblock.rar", std::ios::binary);
    const std::string subblock(std::istreambuf_iterator<char>(fixture), {});
    const struct {
        const char* what;
        std::string bytes;
        std::string comment;
        bool utf8;
        int32_t rows;
    } cases[] = {
        {"RAR 5: a stored CMT service header",
         kRar5Start + Member5(3, "CMT", text) + Member5(2, "a.txt", "hello") + kRar5End, text, true, 1},
        {"RAR 5: a packed one", kRar5Start + Member5(3, "CMT", "packed", 3) + Member5(2, "a.txt", "hi") + kRar5End,
         "(compressed comment)", true, 1},
        {"RAR 5: another service header is no comment", kRar5Start + Member5(3, "QO", "index") + kRar5End, "", false,
         0},
        {"RAR 5: a member named CMT is a member", kRar5Start + Member5(2, "CMT", "file") + kRar5End, "", false, 1},
        {"RAR 4: a stored CMT subblock",
         kRar4Marker + kRar4Main + Member4(0x7A, "CMT", text) + Member4(0x74, "a.txt", "hello") + kRar4End, text, false,
         1},
        {"RAR 4: RAR 2's comment in the main header", kRar4Marker + Main4WithComment(text, kStored) + kRar4End, text,
         false, 0},
        {"RAR 4: RAR 2's packed comment", kRar4Marker + Main4WithComment("xy", kBest) + kRar4End,
         "(compressed comment)", false, 0},
        {"RAR 4 from libarchive's tests: a packed CMT subblock", subblock, "(compressed comment)", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listed l = List(c.bytes);
        EXPECT_EQ(l.outcome, "Done");
        EXPECT_EQ(l.comment, c.comment);
        if (!c.comment.empty()) {
            EXPECT_EQ(l.utf8, c.utf8);
        }
        EXPECT_EQ(l.rows, c.rows);
    }
}

// A CMT header ends the listing as any damaged header does, with the rows before it.
TEST(RarComment, ADamagedCmtHeaderIsDamage) {
    const std::string member5 = Member5(2, "a.txt", "hello");
    const std::string cmt5 = Member5(3, "CMT", "note");
    std::string badCrc5 = kRar5Start + member5 + cmt5 + kRar5End;
    badCrc5[badCrc5.find("CMT")] = 'c';
    const std::string member4 = Member4(0x74, "a.txt", "hello");
    std::string badCrc4 = kRar4Marker + kRar4Main + member4 + Member4(0x7A, "CMT", "note") + kRar4End;
    badCrc4[badCrc4.find("CMT")] = 'c';
    const size_t cmt5At = kRar5Start.size() + member5.size();
    const size_t cmt4At = kRar4Marker.size() + kRar4Main.size() + member4.size();
    const struct {
        const char* what;
        std::string bytes;
        std::string outcome;
    } cases[] = {
        {"RAR 5: CRC", badCrc5, Damaged(cmt5At, "block header CRC does not match")},
        {"RAR 5: cut inside the comment", (kRar5Start + member5 + cmt5).substr(0, cmt5At + cmt5.size() - 2),
         Damaged(cmt5At, "member data runs past the end of the archive")},
        {"RAR 5: name past the header", kRar5Start + member5 + Member5(3, "CMT", "note", 0, Vint(9)) + kRar5End,
         Damaged(cmt5At, "name outside the header")},
        {"RAR 4: CRC", badCrc4, Damaged(cmt4At, "block header CRC does not match")},
        {"RAR 4: cut inside the comment",
         (kRar4Marker + kRar4Main + member4 + Member4(0x7A, "CMT", "note")).substr(0, cmt4At + 35 + 2),
         Damaged(cmt4At, "member data runs past the end of the archive")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listed l = List(c.bytes);
        EXPECT_EQ(l.outcome, c.outcome);
        EXPECT_EQ(l.rows, 1);
        EXPECT_EQ(l.comment, "");
    }
}

}  // namespace
}  // namespace skiffrail
