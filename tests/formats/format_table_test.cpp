#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "access/memory_source.h"
#include "formats/format_table.h"
#include "support/own_listing.h"
#include "support/temp_dir.h"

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
        listing.buffer.fill(0x4B);  // what earlier reads left
        MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
        Walk walk(listing.Records(), &source, nullptr, NameCodePage{});
        DetectedFormat format = DetectFormat(walk);
        EXPECT_EQ(format ? std::string(format.format->Facts().tag) : "", tag) << testing::PrintToString(bytes);
        EXPECT_EQ(listing.file.Format, tag);
    }
}

// The installed desktop file is written by hand: it must offer the program for every type the
// formats list, and for no other.
TEST(ArchiveFormats, TheDesktopFileNamesEveryFormatsMimeTypes) {
    std::istringstream lines(test::ReadAll(SKIFFRAIL_DESKTOP_FILE));
    std::set<std::string> listed;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("MimeType=")) continue;
        std::istringstream types(line.substr(9));
        for (std::string type; std::getline(types, type, ';');)
            if (!type.empty()) listed.insert(type);
    }
    std::set<std::string> table;
    for (std::string_view type : FormatMimeTypes()) table.insert(std::string(type));
    EXPECT_EQ(listed, table);
}

// Every format that people are told of can be found by them: a name, MIME types and a line of the
// file dialog's filter; and no two rows share a tag, which a listing keeps to find its format.
TEST(ArchiveFormats, EveryNamedFormatHasItsFactsAndATagOfItsOwn) {
    std::set<std::string_view> tags;
    for (const ArchiveFormat* f : StandardFormats()) {
        const FormatFacts& facts = f->Facts();
        SCOPED_TRACE(std::string(facts.tag));
        EXPECT_TRUE(tags.insert(facts.tag).second);
        EXPECT_EQ(FormatOfTag(facts.tag), f);
        if (facts.name.empty()) continue;
        EXPECT_FALSE(facts.mimeTypes.empty());
        EXPECT_FALSE(facts.namePatterns.empty());
        EXPECT_FALSE(facts.filterCaption.empty());
    }
    EXPECT_EQ(FormatNamesText(), "7z, ARJ, ISO 9660, Microsoft Cabinet, RAR, TAR or ZIP");
}

}  // namespace
}  // namespace skiffrail
