// SPDX-License-Identifier: GPL-3.0-or-later
// Our own decoders (ARJ's methods 1 to 4, deflate64) on data made by the real archivers: the
// data split into pieces of any size gives the archiver's bytes; data cut short or garbled ends
// with a reason, never with more bytes than the member's size.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "access/memory_source.h"
#include "codecs/arj_decoder.h"
#include "codecs/member_decoders.h"
#include "formats/arj/arj_archive_format.h"
#include "formats/linked_libraries.h"
#include "formats/zip/zip_archive_format.h"
#include "formats/zip/zip_methods.h"
#include "readers/walk.h"
#include "support/own_listing.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ReadAll;
using test::RunCommand;
using test::ShellQuote;

uint32_t U16(const std::string& b, uint64_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

// One member's data as its archive holds it.
struct Packed {
    std::string name;
    std::string format;  // "ZIP" or "ARJ"
    unsigned method = 0;
    uint64_t size = 0;
    std::string data;

    std::unique_ptr<MemberDecoder> Decoder() const {
        std::string why;
        auto decoder = format == "ARJ"
                           ? ArjMethodDecoder(static_cast<uint8_t>(method), size, why)
                           : ZipMethodDecoder(static_cast<uint16_t>(method), size, LinkedExtractLibraries(), why);
        EXPECT_TRUE(decoder) << why;
        return decoder;
    }
};

// The members of an archive, found by its reader as skiffrail-get finds them.
std::vector<Packed> PackedMembers(const std::string& archive, const std::string& format) {
    const std::string bytes = ReadAll(archive);
    MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
    test::OwnListing own;
    const ListingRecords listing = own.Records();
    ResetListingState(listing);
    MemberPlaces places;
    {
        Walk walk(listing, &source, nullptr, NameCodePage{});
        walk.KeepPlaces(&places);
        (format == "ARJ" ? ReadArjDirectory : ReadZipDirectory)(walk);
    }
    std::vector<Packed> members;
    own.rows.WithLock([&](EntryRows& entries) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint64_t h = places[i].header;
            Packed p{entries[i].Name, format, 0, entries[i].Size, {}};
            uint64_t start = places[i].data;
            if (format == "ARJ") {
                p.method = static_cast<uint8_t>(bytes[h + 9]);
            } else {
                p.method = U16(bytes, h + 8);
                start = h + 30 + U16(bytes, h + 26) + U16(bytes, h + 28);
            }
            p.data = bytes.substr(start, entries[i].Compressed);
            members.push_back(p);
        }
        return 0;
    });
    return members;
}

struct Outcome {
    bool ok = false;
    std::string why, bytes;
};

// Decodes data handed over in pieces of piece bytes (the last piece says so).
Outcome DecodeInPieces(MemberDecoder& decoder, const std::string& data, size_t piece) {
    Outcome o;
    const MemberDecoder::Emit emit = [&o](const uint8_t* p, size_t n) {
        o.bytes.append(reinterpret_cast<const char*>(p), n);
        return true;
    };
    size_t done = 0;
    do {
        const size_t n = std::min(piece, data.size() - done);
        const bool last = done + n == data.size();
        o.ok = decoder.Decode(reinterpret_cast<const uint8_t*>(data.data()) + done, n, last, emit, o.why);
        done += n;
        if (!o.ok || last) break;
    } while (true);
    return o;
}

// A text longer than ARJ's 26 KiB window, a binary with an incompressible stretch inside, and
// one long run, each packed by every method of our own decoders.
class OwnDecoders : public testing::Test {
protected:
    struct Sample {
        std::string label, original;
        Packed packed;
    };

    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const std::string script =
            "set -e; cd " + ShellQuote(dir_->Path()) +
            "; seq 1 30000 > text.txt; { head -c 60000 /bin/ls; head -c 50000 /dev/urandom; seq 1 3000; } > mixed.bin;"
            " head -c 300000 /dev/zero > zeros.bin;"
            " for m in 1 2 3 4; do arj a -y -m$m m$m.arj text.txt mixed.bin zeros.bin >/dev/null; done;"
            " 7zz a -tzip -mm=Deflate64 d64.zip text.txt mixed.bin zeros.bin >/dev/null";
        ASSERT_EQ(RunCommand("sh -c " + ShellQuote(script)), 0);
        samples_ = new std::vector<Sample>;
        for (const char* archive : {"m1.arj", "m2.arj", "m3.arj", "m4.arj", "d64.zip"}) {
            const std::string format = std::string(archive).ends_with(".arj") ? "ARJ" : "ZIP";
            const std::vector<Packed> members = PackedMembers(dir_->Path() + "/" + archive, format);
            ASSERT_EQ(members.size(), 3u) << archive;
            for (const Packed& p : members) {
                ASSERT_NE(p.method, 0u) << archive << " stored " << p.name;
                samples_->push_back({std::string(archive) + " " + p.name, ReadAll(dir_->Path() + "/" + p.name), p});
            }
        }
    }
    static void TearDownTestSuite() {
        delete samples_;
        delete dir_;
    }

    static test::TempDir* dir_;
    static std::vector<Sample>* samples_;
};

test::TempDir* OwnDecoders::dir_ = nullptr;
std::vector<OwnDecoders::Sample>* OwnDecoders::samples_ = nullptr;

TEST_F(OwnDecoders, AnySplitOfTheDataGivesTheArchiversBytes) {
    for (const Sample& s : *samples_) {
        for (const size_t piece :
             {size_t{1}, size_t{3}, size_t{4095}, size_t{4097}, size_t{65536}, s.packed.data.size()}) {
            if (piece == 1 && s.packed.data.size() > 70000) continue;  // a byte at a time is slow under the sanitizers
            const Outcome o = DecodeInPieces(*s.packed.Decoder(), s.packed.data, piece);
            EXPECT_TRUE(o.ok) << s.label << " in pieces of " << piece << ": " << o.why;
            EXPECT_TRUE(o.bytes == s.original) << s.label << " in pieces of " << piece;
        }
    }
}

TEST_F(OwnDecoders, DataCutShortEndsWithAReason) {
    for (const Sample& s : *samples_) {
        const size_t n = s.packed.data.size();
        for (const size_t cut : {size_t{0}, size_t{1}, n / 2, n - 1}) {
            const Outcome o = DecodeInPieces(*s.packed.Decoder(), s.packed.data.substr(0, cut), 4096);
            EXPECT_FALSE(o.ok) << s.label << " cut at " << cut;
            EXPECT_FALSE(o.why.empty()) << s.label << " cut at " << cut;
            EXPECT_TRUE(s.original.starts_with(o.bytes)) << s.label << " cut at " << cut;
        }
    }
}

TEST_F(OwnDecoders, GarbledDataEndsWithAReasonOrNeverMoreThanTheSize) {
    for (const Sample& s : *samples_) {
        for (const size_t every : {size_t{7}, size_t{101}, size_t{4099}}) {
            std::string garbled = s.packed.data;
            for (size_t i = every / 2; i < garbled.size(); i += every)
                garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
            const Outcome o = DecodeInPieces(*s.packed.Decoder(), garbled, 65536);
            EXPECT_LE(o.bytes.size(), s.packed.size) << s.label;
            if (!o.ok) {
                EXPECT_FALSE(o.why.empty()) << s.label;
            }
        }
    }
}

// Bits written in either order, for streams no archiver writes.
class BitWriter {
public:
    explicit BitWriter(bool msbFirst) : msb_first_(msbFirst) {}
    // value's count bits: most significant first when msbFirst, else least significant first.
    BitWriter& Put(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            const unsigned bit = msb_first_ ? value >> (count - 1 - i) & 1 : value >> i & 1;
            if (used_ % 8 == 0) bytes_ += '\0';
            if (bit)
                bytes_.back() = static_cast<char>(bytes_.back() | (msb_first_ ? 0x80 >> used_ % 8 : 1 << used_ % 8));
            ++used_;
        }
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

private:
    bool msb_first_;
    size_t used_ = 0;
    std::string bytes_;
};

TEST(OwnDecoderStreams, HostileStreamsEndWithTheirReason) {
    struct Case {
        const char* label;
        Packed packed;
        bool ok;
        const char* why;
        size_t bytes;
    };
    // ARJ methods 1 to 3: a block of count symbols (0: 65,536) whose every code is the one
    // symbol of its table and takes no bits.
    auto oneSymbolBlock = [](uint32_t count, uint32_t literal) {
        return BitWriter(true).Put(count, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put(literal, 9).Put(0, 5).Put(0, 5).Bytes();
    };
    const Case cases[] = {
        {"ARJ: a match before the first byte",
         {"", "ARJ", 4, 10, BitWriter(true).Put(0b10, 2).Put(0, 1).Put(0, 9).Bytes()},
         false,
         "a match reaches before the start of the data",
         0},
        {"ARJ: a table's one symbol out of range",
         {"", "ARJ", 1, 10, oneSymbolBlock(1, 510)},
         false,
         "out of range",
         0},
        {"ARJ: a code that takes no bits makes only the member's size",
         {"", "ARJ", 2, 60000, oneSymbolBlock(0, 'A')},
         true,
         "",
         60000},
        {"ARJ: a table of more lengths than symbols",
         {"", "ARJ", 3, 10, BitWriter(true).Put(1, 16).Put(20, 5).Bytes()},
         false,
         "too many lengths",
         0},
        {"ARJ: lengths that over-fill the code",
         {"", "ARJ", 1, 10, BitWriter(true).Put(1, 16).Put(3, 5).Put(1, 3).Put(1, 3).Put(1, 3).Put(0, 2).Bytes()},
         false,
         "no prefix code",
         0},
        {"ARJ: lengths that leave codes unused",
         {"", "ARJ", 1, 10, BitWriter(true).Put(1, 16).Put(3, 5).Put(1, 3).Put(2, 3).Put(0, 3).Put(0, 2).Bytes()},
         false,
         "no prefix code",
         0},
        {"deflate64: a block of type 3",
         {"", "ZIP", 9, 10, BitWriter(false).Put(1, 1).Put(3, 2).Bytes()},
         false,
         "type 3",
         0},
        {"deflate64: a stored length without its complement",
         {"", "ZIP", 9, 10, BitWriter(false).Put(1, 1).Put(0, 2).Put(0, 5).Put(3, 16).Put(3, 16).Bytes()},
         false,
         "stored block",
         0},
        {"deflate64: a stored block cut short",
         {"", "ZIP", 9, 10,
          BitWriter(false).Put(1, 1).Put(0, 2).Put(0, 5).Put(5, 16).Put(0xFFFA, 16).Put('a', 8).Bytes()},
         false,
         "ends early",
         1},
        {"deflate64: more bytes than the member's size",
         {"", "ZIP", 9, 1,
          BitWriter(false).Put(1, 1).Put(0, 2).Put(0, 5).Put(2, 16).Put(0xFFFD, 16).Put(0x6161, 16).Bytes()},
         false,
         "more than the member's size",
         0},
    };
    for (const Case& c : cases) {
        for (const size_t piece : {size_t{1}, size_t{65536}}) {
            const Outcome o = DecodeInPieces(*c.packed.Decoder(), c.packed.data, piece);
            EXPECT_EQ(o.ok, c.ok) << c.label << ": " << o.why;
            EXPECT_NE(o.why.find(c.why), std::string::npos) << c.label << ": " << o.why;
            EXPECT_EQ(o.bytes.size(), c.bytes) << c.label;
        }
    }
}

// 7zz writes only dynamic blocks; zlib writes fixed ones on request. A deflate stream with no
// match of 258 bytes (the one length deflate64 codes otherwise) is a deflate64 stream too.
TEST(OwnDecoderStreams, Deflate64ReadsFixedAndStoredBlocksAsZlibWritesThem) {
    std::string text;
    for (int i = 1; i <= 5000; ++i) text += std::to_string(i) + "\n";
    for (const int strategy : {Z_FIXED, Z_DEFAULT_STRATEGY}) {
        for (const int level : {0, 9}) {
            z_stream z{};
            ASSERT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
            std::string packed(deflateBound(&z, text.size()), '\0');
            z.next_in = reinterpret_cast<Bytef*>(text.data());
            z.avail_in = static_cast<uInt>(text.size());
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = static_cast<uInt>(packed.size());
            ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
            packed.resize(z.total_out);
            deflateEnd(&z);
            const Packed p{"", "ZIP", 9, text.size(), packed};
            const Outcome o = DecodeInPieces(*p.Decoder(), packed, 4097);
            EXPECT_TRUE(o.ok) << "level " << level << ": " << o.why;
            EXPECT_TRUE(o.bytes == text) << "level " << level << " strategy " << strategy;
        }
    }
}

}  // namespace
}  // namespace skiffrail
