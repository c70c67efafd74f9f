// The 7z reader over hand-built headers, for what 7zz never writes: counts far beyond the
// header's bytes, packed headers that claim to grow without bound, CRCs that do not match,
// headers past the archive's end, methods liblzma does not decode.
#include <gtest/gtest.h>

#include "access/memory_source.h"
#include "readers/crc32.h"
#include "formats/sevenzip/sevenzip_archive_format.h"
#include "support/own_listing.h"

namespace skiffrail {
namespace {

// Header bytes, field by field: numbers in the format's variable-length code.
struct Bytes {
    std::string s;
    Bytes& u8(uint32_t v) { s += static_cast<char>(v); return *this; }
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(v >> (8 * i) & 0xFF);
        return *this;
    }
    Bytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    // One byte below 0x80, else all eight bytes after 0xFF.
    Bytes& num(uint64_t v) { return v < 0x80 ? u8(static_cast<uint32_t>(v)) : u8(0xFF).u64(v); }
    Bytes& text(const std::string& t) { s += t; return *this; }
};

// A signature header, then packed streams, then the end header.
std::string SevenZip(const std::string& header, const std::string& packed = "", uint64_t headerOffsetDelta = 0) {
    Bytes next;
    next.u64(packed.size() + headerOffsetDelta).u64(header.size()).u32(Crc32(header));
    Bytes b;
    b.text(std::string("7z\xBC\xAF\x27\x1C\0\4", 8)).u32(Crc32(next.s)).text(next.s).text(packed).text(header);
    return b.s;
}

// Streams info of one folder of one copy coder over `size` packed bytes at 0.
Bytes CopyStreams(uint64_t size) {
    Bytes b;
    b.u8(0x06).num(0).num(1).u8(0x09).num(size).u8(0x00);
    b.u8(0x07).u8(0x0B).num(1).u8(0).num(1).u8(0x01).u8(0x00).u8(0x0C).num(size).u8(0x00);
    return b;
}

// Names as the files info keeps them: UTF-16LE, each ended by a zero.
Bytes Names(const std::vector<std::string>& names) {
    Bytes n;
    n.u8(0);
    for (const auto& name : names) {
        for (char c : name) n.u8(static_cast<uint8_t>(c)).u8(0);
        n.u8(0).u8(0);
    }
    Bytes b;
    b.u8(0x11).num(n.s.size()).text(n.s);
    return b;
}

// A plain header: two members of 2 and 3 bytes in one copied folder, named a and b (unless the
// files are others, or said to be more).
std::string TwoMembers(uint64_t fileCount = 2, uint64_t streamsInFolder = 2,
                       const std::vector<std::string>& names = {"a", "b"}) {
    Bytes h;
    h.u8(0x01).u8(0x04).text(CopyStreams(5).s);
    h.u8(0x08).u8(0x0D).num(streamsInFolder).u8(0x09).num(2).u8(0x0A).u8(1).u32(0x11111111).u32(0x22222222).u8(0x00);
    h.u8(0x00);
    h.u8(0x05).num(fileCount).text(Names(names).s).u8(0x00);
    h.u8(0x00);
    return h.s;
}

struct Listing {
    std::vector<std::string> names;
    std::string outcome;
};

Listing List(const std::string& bytes) {
    test::OwnListing listing;
    MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
    ResetListingState(listing.Records());
    Walk walk(listing.Records(), &source, nullptr, NameCodePage{});
    ReadSevenZipDirectory(walk);
    Listing l;
    listing.rows.WithLock([&](EntryRows& rows) {
        for (const auto& e : rows) l.names.push_back(e.Name);
    });
    l.outcome = listing.thread.OutcomeText();
    return l;
}

std::string Damaged(size_t offset, const std::string& reason) {
    return "Error: Damaged archive at offset " + std::to_string(offset) + ": " + reason;
}

TEST(SevenZipWalk, HandBuiltHeaders) {
    const std::string two = SevenZip(TwoMembers(), "hello");
    const size_t headerAt = 32 + 5;
    // In TwoMembers: the streams info ends at 34, the file count follows the files info's id;
    // the folder's stream count follows its two ids at 20.
    const size_t afterFileCount = headerAt + 36 + 9, afterStreamCount = headerAt + 20 + 9;
    std::string badStartCrc = two;
    badStartCrc[8] ^= 1;
    std::string badHeaderCrc = two;
    badHeaderCrc[headerAt + 3] ^= 0x40;

    // A packed header whose folder claims to unpack to a terabyte from five bytes.
    Bytes bomb;
    bomb.u8(0x17).text(CopyStreams(5).s).u8(0x00);
    std::string bombBytes = bomb.s;
    bombBytes.replace(bombBytes.find(std::string("\x0C\x05", 2)), 2, Bytes().u8(0x0C).num(uint64_t{1} << 40).s);
    // A packed header by BCJ2, which liblzma does not decode.
    Bytes bcj2;
    bcj2.u8(0x17).u8(0x06).num(0).num(1).u8(0x09).num(5).u8(0x00);
    bcj2.u8(0x07).u8(0x0B).num(1).u8(0).num(1).u8(0x04).text("\x03\x03\x01\x1B").u8(0x0C).num(5).u8(0x00).u8(0x00);
    // A packed header that is itself a plain header, stored.
    Bytes stored;
    stored.u8(0x17).text(CopyStreams(TwoMembers().size()).s).u8(0x00);

    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
        std::string outcome;
    } cases[] = {
        {"two members in one folder", two, {"a", "b"}, "Done"},
        {"a packed header, stored", SevenZip(stored.s, TwoMembers()), {"a", "b"}, "Done"},
        {"an empty archive: no end header", SevenZip(""), {}, "Done"},
        {"a trillion files in a header of 40 bytes", SevenZip(TwoMembers(uint64_t{1} << 40), "hello"), {},
         Damaged(afterFileCount, "more files than the header could name")},
        {"a trillion streams in one folder", SevenZip(TwoMembers(2, uint64_t{1} << 40), "hello"), {},
         Damaged(afterStreamCount, "more streams than the header could size")},
        {"more files than streams", SevenZip(TwoMembers(3, 2, {"a", "b", "c"}), "hello"), {"a", "b"},
         Damaged(headerAt, "more files than streams")},
        {"a packed header that would grow to a terabyte", SevenZip(bombBytes, "hello"), {},
         Damaged(headerAt, "packed header: it unpacks to 1099511627776 bytes from 5")},
        {"a packed header by BCJ2", SevenZip(bcj2.s, "hello"), {},
         "Error: The 7z header is packed with BCJ2, which is not supported"},
        {"the signature header changed", badStartCrc, {}, Damaged(0, "the signature header's CRC does not match")},
        {"the end header changed", badHeaderCrc, {}, Damaged(headerAt, "the end header's CRC does not match")},
        {"cut off before the end header's end", two.substr(0, two.size() - 1), {},
         Damaged(0, "the end header lies past the end of the archive")},
        {"an end header said to lie an exabyte on", SevenZip(TwoMembers(), "hello", uint64_t{1} << 60), {},
         Damaged(0, "the end header lies past the end of the archive")},
        {"no header record", SevenZip(std::string("\x02\x00", 2)), {}, Damaged(32, "no header where the end header should be")},
        {"a header that ends inside a record", SevenZip(TwoMembers().substr(0, 12), "hello"), {},
         Damaged(headerAt + 12, "the header ends inside a record")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing l = List(c.bytes);
        EXPECT_EQ(l.names, c.names);
        EXPECT_EQ(l.outcome, c.outcome);
    }
}

}  // namespace
}  // namespace skiffrail
