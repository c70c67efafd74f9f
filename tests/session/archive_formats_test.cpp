#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/listing_state.h"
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
    };
    for (const auto& [bytes, tag] : cases) {
        // What a read of 4 bytes leaves: the bytes, then zeros.
        ReadBuffer.fill(0x4B);
        std::memset(ReadBuffer.data(), 0, 4);
        std::memcpy(ReadBuffer.data(), bytes.data(), std::min<size_t>(bytes.size(), 4));
        const ArchiveFormat* format = DetectFormat();
        EXPECT_EQ(format ? std::string(format->Tag) : "", tag) << testing::PrintToString(bytes);
        EXPECT_EQ(FileInfo.Format, tag);
    }
}

}  // namespace
}  // namespace skiffrail
