/*
 * Checks that the leading bytes of a source select the right archive format, or none. Each case
 * builds its own listing, memory source and walk, so no result carries over to the next; the
 * detected tag is then checked both in the returned format and in the listing's file record.
 */
#include <gtest/gtest.h>

#include "access/memory_source.h"
#include "support/own_listing.h"
#include "session/archive_formats.h"

namespace skiffrail {
namespace {

TEST(ArchiveFormats, DetectFormatBySignature) {
    const std::pair<std::string, const char*> cases[] = {
        {"PK", "ZIP"},          // a 2-byte file: positions 2 and 3 read as zero
        {"PK\x05\x06", "ZIP"},  // whatever follows "PK"
        {"MSCF", "MSCAB"},
        {"MSCf", ""},
        {std::string("MSC\0", 4), ""},
        {"\x60\xEA", "ARJ"},
        {"\x60\xEA\xFF\xFF", "ARJ"},
        {"\xEA\x60", ""},
        {"pk\x03\x04", ""},
        {"P", ""},
        {std::string("7z\xBC\xAF\x27\x1C\0\4", 8), "7Z"},
        {std::string("7z\xBC\xAF\x27", 5), ""},
        {std::string("Rar!\x1A\x07\x00\xCF", 8), "RAR"},
        {std::string("Rar!\x1A\x07\x01\x00", 8), "RAR5"},
        {std::string("Rar!\x1A\x07\x02\x00", 8), ""},
    };
    for (const auto& [bytes, tag] : cases) {
        test::OwnListing listing;
        // 0x4B is 'K', so for the one-byte file "P" a stale second byte would complete "PK" and
        // wrongly give ZIP.
        listing.buffer.fill(0x4B);  // what earlier reads left
        MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
        Walk walk(listing.Records(), &source, nullptr, NameCodePage{});
        const ArchiveFormat* format = DetectFormat(walk);
        EXPECT_EQ(format ? std::string(format->Tag) : "", tag) << testing::PrintToString(bytes);
        EXPECT_EQ(listing.file.Format, tag);
    }
}

}  // namespace
}  // namespace skiffrail
