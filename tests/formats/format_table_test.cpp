// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <vector>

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

// A Markdown table row's cells, trimmed.
std::vector<std::string> CellsOf(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream parts(line.substr(1));
    for (std::string cell; std::getline(parts, cell, '|');) {
        const size_t first = cell.find_first_not_of(' ');
        const size_t last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

// The texts between pairs of backticks.
std::set<std::string> QuotedIn(const std::string& text) {
    std::set<std::string> quoted;
    for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
        const size_t close = text.find('`', open + 1);
        if (close == std::string::npos) break;
        quoted.insert(text.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return quoted;
}

// The table of formats on the formats page is written by hand: every format the table names has
// its row there, by its name, with its tag, MIME types and file names, and the page names no MIME
// type that no format has.
TEST(ArchiveFormats, TheFormatsPageHasARowForEveryNamedFormat) {
    std::istringstream lines(test::ReadAll(SKIFFRAIL_FORMATS_PAGE));
    std::vector<std::string> header;
    std::map<std::string, std::vector<std::string>> rows;  // by the format's name
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("|")) {
            if (!rows.empty()) break;  // the table has ended
            header.clear();
            continue;
        }
        std::vector<std::string> cells = CellsOf(line);
        if (header.empty()) {
            if (std::find(cells.begin(), cells.end(), "MIME types") != cells.end()) header = cells;
        } else if (!cells.empty() && !cells[0].starts_with("---")) {
            rows[cells[0]] = std::move(cells);
        }
    }
    ASSERT_FALSE(header.empty()) << "no table with a \"MIME types\" column";
    const auto column = [&header](const std::string& caption) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), caption) - header.begin());
    };
    const size_t tagColumn = column("tag"), mimeColumn = column("MIME types"), namesColumn = column("file names");
    ASSERT_LT(std::max({tagColumn, mimeColumn, namesColumn}), header.size());

    std::set<std::string> pageTypes;
    for (const auto& [name, cells] : rows)
        if (mimeColumn < cells.size()) pageTypes.merge(QuotedIn(cells[mimeColumn]));
    for (const ArchiveFormat* f : StandardFormats()) {
        const FormatFacts& facts = f->Facts();
        if (facts.name.empty()) continue;
        SCOPED_TRACE(std::string(facts.name));
        const auto row = rows.find(std::string(facts.name));
        ASSERT_NE(row, rows.end()) << "no row for the format";
        ASSERT_EQ(row->second.size(), header.size());
        EXPECT_TRUE(QuotedIn(row->second[tagColumn]).contains(std::string(facts.tag))) << facts.tag;
        const std::set<std::string> types = QuotedIn(row->second[mimeColumn]);
        for (std::string_view type : facts.mimeTypes) EXPECT_TRUE(types.contains(std::string(type))) << type;
        const std::set<std::string> names = QuotedIn(row->second[namesColumn]);
        for (std::string_view pattern : facts.namePatterns)
            EXPECT_TRUE(names.contains(std::string(pattern))) << pattern;
    }
    std::set<std::string> table;
    for (std::string_view type : FormatMimeTypes()) table.insert(std::string(type));
    EXPECT_EQ(pageTypes, table);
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
