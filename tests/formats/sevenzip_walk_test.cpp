// SPDX-License-Identifier: GPL-3.0-or-later
// The 7z reader over hand-built headers, for what 7zz never writes: counts far beyond the
// header's bytes, packed headers that claim to grow without bound or name more members than
// their packed bytes allow, CRCs that do not match, headers past the archive's end, methods
// liblzma does not decode.
#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <random>

#include "access/memory_source.h"
#include "formats/sevenzip/sevenzip_archive_format.h"
#include "readers/crc32.h"
#include "support/own_listing.h"

namespace skiffrail {
namespace {

// Header bytes, field by field: numbers in the format's variable-length code.
struct Bytes {
    std::string s;
    Bytes& u8(uint32_t v) {
        s += static_cast<char>(v);
        return *this;
    }
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(v >> (8 * i) & 0xFF);
        return *this;
    }
    Bytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    // One byte below 0x80, else all eight bytes after 0xFF.
    Bytes& num(uint64_t v) { return v < 0x80 ? u8(static_cast<uint32_t>(v)) : u8(0xFF).u64(v); }
    Bytes& text(const std::string& t) {
        s += t;
        return *this;
    }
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

// A memory source that counts the bytes read from it.
class CountedSource : public MemorySource {
public:
    using MemorySource::MemorySource;
    void Read(uint64_t offset, uint64_t count, uint8_t* out) override {
        read_ += count;
        MemorySource::Read(offset, count, out);
    }
    uint64_t BytesRead() const { return read_; }

private:
    uint64_t read_ = 0;
};

struct Listing {
    std::vector<std::string> names;
    std::string outcome;
    uint64_t bytesRead = 0;
};

Listing List(const std::string& bytes) {
    test::OwnListing listing;
    CountedSource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
    ResetListingState(listing.Records());
    Walk walk(listing.Records(), &source, nullptr, NameCodePage{});
    ReadSevenZipDirectory(walk);
    Listing l;
    l.bytesRead = source.BytesRead();
    listing.rows.WithLock([&](EntryRows& rows) {
        for (const auto& e : rows) l.names.push_back(e.Name);
    });
    l.outcome = listing.thread.OutcomeText();
    return l;
}

std::string Damaged(size_t offset, const std::string& reason) {
    return "Error: Damaged archive at offset " + std::to_string(offset) + ": " + reason;
}

// Raw LZMA2, as a 7z folder holds it, with a 1 MiB dictionary.
std::string Lzma2(const std::string& plain) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.dict_size = 1 << 20;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out(plain.size() + plain.size() / 8 + 1024, '\0');
    size_t at = 0;
    EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                                     reinterpret_cast<uint8_t*>(out.data()), &at, out.size()),
              LZMA_OK);
    out.resize(at);
    return out;
}

// An archive whose end header is header packed by LZMA2, after the members' packed bytes; and
// where its end header lies.
struct PackedArchive {
    std::string bytes;
    size_t headerAt = 0;
    size_t packedHeader = 0;  // the packed header's packed size
};

PackedArchive PackedHeader(const std::string& header, const std::string& members = "") {
    const std::string packed = Lzma2(header);
    Bytes h;
    h.u8(0x17).u8(0x06).num(members.size()).num(1).u8(0x09).num(packed.size()).u8(0x00);
    // One coder: LZMA2 (id 21) with its dictionary property (16: 1 MiB).
    h.u8(0x07).u8(0x0B).num(1).u8(0).num(1).u8(0x21).u8(0x21).num(1).u8(16);
    h.u8(0x0C).num(header.size()).u8(0x00).u8(0x00);
    return {SevenZip(h.s, members + packed), 32 + members.size() + packed.size(), packed.size()};
}

// A plain header of n empty files with one-letter names, then filler that is no property shown.
std::string EmptyFiles(uint64_t n, const std::string& filler = "") {
    const std::string bits((n + 7) / 8, '\xFF');
    std::string names(1, '\0');
    for (uint64_t i = 0; i < n; ++i) names.append("a\0\0\0", 4);
    Bytes h;
    h.u8(0x01).u8(0x05).num(n);
    h.u8(0x0E).num(bits.size()).text(bits).u8(0x0F).num(bits.size()).text(bits);
    h.u8(0x11).num(names.size()).text(names);
    if (!filler.empty()) h.u8(0x19).num(filler.size()).text(filler);
    h.u8(0x00).u8(0x00);
    return h.s;
}

std::string RandomBytes(size_t n) {
    std::mt19937 random(7);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(random());
    return s;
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
        {"a trillion files in a header of 40 bytes",
         SevenZip(TwoMembers(uint64_t{1} << 40), "hello"),
         {},
         Damaged(afterFileCount, "more files than the header could name")},
        {"a trillion streams in one folder",
         SevenZip(TwoMembers(2, uint64_t{1} << 40), "hello"),
         {},
         Damaged(afterStreamCount, "more streams than the header could size")},
        {"more files than streams",
         SevenZip(TwoMembers(3, 2, {"a", "b", "c"}), "hello"),
         {"a", "b"},
         Damaged(headerAt, "more files than streams")},
        {"a packed header that would grow to a terabyte",
         SevenZip(bombBytes, "hello"),
         {},
         Damaged(headerAt, "packed header: it unpacks to 1099511627776 bytes from 5")},
        {"a packed header by BCJ2",
         SevenZip(bcj2.s, "hello"),
         {},
         "Error: The 7z header is packed with BCJ2, which is not supported"},
        {"the signature header changed", badStartCrc, {}, Damaged(0, "the signature header's CRC does not match")},
        {"the end header changed", badHeaderCrc, {}, Damaged(headerAt, "the end header's CRC does not match")},
        {"cut off before the end header's end",
         two.substr(0, two.size() - 1),
         {},
         Damaged(0, "the end header lies past the end of the archive")},
        {"an end header said to lie an exabyte on",
         SevenZip(TwoMembers(), "hello", uint64_t{1} << 60),
         {},
         Damaged(0, "the end header lies past the end of the archive")},
        {"no header record",
         SevenZip(std::string("\x02\x00", 2)),
         {},
         Damaged(32, "no header where the end header should be")},
        {"a header that ends inside a record",
         SevenZip(TwoMembers().substr(0, 12), "hello"),
         {},
         Damaged(headerAt + 12, "the header ends inside a record")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing l = List(c.bytes);
        EXPECT_EQ(l.names, c.names);
        EXPECT_EQ(l.outcome, c.outcome);
    }
}

// A packed header may name no more members than 8 for each of its packed bytes, and its packed
// streams no more than the archive has bytes for: beyond, the listing ends before any row.
TEST(SevenZipWalk, HeadersThatNameMoreThanTheirBytesAllow) {
    // 100,000 files, where LZMA2 packs their header into a few hundred bytes.
    const PackedArchive files = PackedHeader(EmptyFiles(100000));
    // One folder of 100,000 streams of a byte or none, packed likewise.
    Bytes streams;
    streams.u8(0x01).u8(0x04).text(CopyStreams(5).s).u8(0x08).u8(0x0D).num(100000).u8(0x09);
    for (int i = 1; i < 100000; ++i) streams.num(i == 1 ? 5 : 0);
    streams.u8(0x00).u8(0x00).u8(0x00);
    const PackedArchive manyStreams = PackedHeader(streams.s, "hello");
    // A plain header of 1,000 packed streams where the archive packs 5 bytes.
    Bytes packs;
    packs.u8(0x01).u8(0x04).u8(0x06).num(0).num(1000).u8(0x09);
    for (int i = 0; i < 1000; ++i) packs.num(0);
    packs.u8(0x00).u8(0x00).u8(0x00);
    // As many files as the packed header allows, and one more: 8 for each packed byte.
    const std::string filler = RandomBytes(200);
    uint64_t most = 1000;
    for (uint64_t fewer = 0; fewer != most;)
        fewer = std::exchange(most, 8 * PackedHeader(EmptyFiles(most, filler)).packedHeader);
    const PackedArchive atLimit = PackedHeader(EmptyFiles(most, filler)),
                        oneMore = PackedHeader(EmptyFiles(most + 1, filler));
    ASSERT_EQ(8 * oneMore.packedHeader, most);

    const struct {
        const char* what;
        std::string bytes;
        size_t rows;
        std::string outcome;
    } cases[] = {
        {"100,000 files from a small packed header", files.bytes, 0,
         Damaged(files.headerAt, "more files than the packed header's size allows")},
        {"100,000 streams from a small packed header", manyStreams.bytes, 0,
         Damaged(manyStreams.headerAt, "more streams than the packed header's size allows")},
        {"1,000 packed streams in 5 bytes", SevenZip(packs.s, "hello"), 0,
         Damaged(32 + 5 + 13, "more packed streams than the archive has bytes for")},
        {"8 files a packed byte", atLimit.bytes, most, "Done"},
        {"a file more", oneMore.bytes, 0, Damaged(oneMore.headerAt, "more files than the packed header's size allows")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing l = List(c.bytes);
        EXPECT_EQ(l.names.size(), c.rows);
        EXPECT_EQ(l.outcome, c.outcome);
    }
}

// The counts are looked at as the header unpacks: a header that names too many files is not
// unpacked, nor its packed bytes read, to its end.
TEST(SevenZipWalk, AHeaderThatNamesTooManyFilesIsNotUnpackedWhole) {
    // Files beyond the limit, then 512 KiB that LZMA2 cannot pack.
    const std::string filler = RandomBytes(512 * 1024);
    const uint64_t files = 9 * filler.size();
    const PackedArchive bomb = PackedHeader(EmptyFiles(files, filler));
    ASSERT_GT(files, 8 * bomb.packedHeader);
    const Listing l = List(bomb.bytes);
    EXPECT_TRUE(l.names.empty());
    EXPECT_EQ(l.outcome, Damaged(bomb.headerAt, "more files than the packed header's size allows"));
    EXPECT_LT(l.bytesRead, bomb.packedHeader / 4);
}

}  // namespace
}  // namespace skiffrail
