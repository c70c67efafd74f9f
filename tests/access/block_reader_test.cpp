#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "access/block_reader.h"
#include "access/local_source.h"
#include "core/listing_state.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

class BlockReaderTest : public testing::Test {
protected:
    void SetUp() override { ResetListingState(); }
    void TearDown() override {
        UseSource(nullptr);
        ResetListingState();
    }

    void UseFile(const std::string& path) {
        source_ = std::make_unique<LocalSource>(path);
        UseSource(source_.get());
    }
    void FillBuffer(uint8_t value) { ReadBuffer.fill(value); }

    test::TempDir dir_;
    std::unique_ptr<LocalSource> source_;
};

std::string Bytes(size_t n, uint8_t first = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i);
    return s;
}

TEST_F(BlockReaderTest, ReadPastTheEndFillsTheRestWithZeros) {
    UseFile(dir_.Write("f.bin", Bytes(150, 1)));
    FillBuffer(0xEE);
    ReadBlock(100, 256);
    for (size_t i = 0; i < 50; ++i) ASSERT_EQ(ReadBuffer[i], static_cast<uint8_t>(101 + i)) << i;
    for (size_t i = 50; i < 256; ++i) ASSERT_EQ(ReadBuffer[i], 0) << i;
    EXPECT_EQ(ReadBuffer[256], 0xEE) << "positions past the count keep what was there";
    EXPECT_EQ(GetArchiveSize(), 150);
}

TEST_F(BlockReaderTest, CountZeroLeavesTheBufferAlone) {
    UseFile(dir_.Write("f.bin", Bytes(10, 1)));
    FillBuffer(0xEE);
    ReadBlock(0, 0);
    EXPECT_EQ(ReadBuffer[0], 0xEE);
}

TEST_F(BlockReaderTest, ReadAtOrPastTheEndGivesZeros) {
    UseFile(dir_.Write("f.bin", Bytes(10, 1)));
    for (uint64_t offset : {10ull, 11ull, 1ull << 31, 1ull << 40, ~0ull}) {
        FillBuffer(0xEE);
        ReadBlock(offset, 8);
        for (size_t i = 0; i < 8; ++i) ASSERT_EQ(ReadBuffer[i], 0) << offset;
    }
}

TEST_F(BlockReaderTest, CountIsCutToTheBuffer) {
    UseFile(dir_.Write("f.bin", Bytes(70000, 0)));
    ReadBlock(0, 1 << 20);
    EXPECT_EQ(ReadBuffer[65535], static_cast<uint8_t>(65535));
}

TEST_F(BlockReaderTest, EachListingReadsTheFileAsItIsThen) {
    const std::string path = dir_.Write("f.bin", "PK\x03\x04");
    UseFile(path);
    ReadBlock(0, 4);
    EXPECT_EQ(BufferUInt32(0), 0x04034B50u);
    dir_.Write("f.bin", "MSCF");
    UseFile(path);  // the next listing's source
    ReadBlock(0, 4);
    EXPECT_EQ(BufferText(4), "MSCF");
}

TEST_F(BlockReaderTest, ReadsInsideTheWindowAndAcrossIt) {
    // Every read gives the file's bytes, whether it falls inside the last window, straddles its
    // end, or lies before it.
    const std::string bytes = Bytes(200000, 3);
    UseFile(dir_.Write("f.bin", bytes));
    const std::pair<uint64_t, uint64_t> reads[] = {
        {0, 4}, {4, 256}, {65530, 10}, {65536, 4}, {100, 65536}, {70000, 30}, {50, 8}, {199990, 20}, {199999, 1},
    };
    for (const auto& [offset, count] : reads) {
        FillBuffer(0xEE);
        ReadBlock(offset, count);
        const std::string want = (bytes + std::string(count, '\0')).substr(offset, count);
        ASSERT_EQ(BufferText(count), want) << count << " at " << offset;
    }
}

TEST_F(BlockReaderTest, AFileCutShortDuringTheWalkReadsAsZeros) {
    const std::string path = dir_.Write("f.bin", Bytes(100000, 1));
    UseFile(path);
    ReadBlock(0, 4);
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
    ReadBlock(70000, 4);
    EXPECT_EQ(BufferText(4), std::string(4, '\0'));
}

TEST_F(BlockReaderTest, OnlyRegularFilesAreRead) {
    // A FIFO with no writer would hold a blocking open for ever.
    const std::string fifo = dir_.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir_.Path()}) {
        UseFile(path);
        FillBuffer(0x50);
        ReadBlock(0, 4);
        EXPECT_EQ(BufferUInt32(0), 0u) << path;
        EXPECT_EQ(GetArchiveSize(), -1) << path;
    }
}

struct UnreadableCase {
    const char* name;
    std::string path;
    int32_t size;
};

TEST_F(BlockReaderTest, UnreadableSourcesGiveZerosAndNoFormat) {
    dir_.Write("empty", "");
    const std::string locked = dir_.Write("locked", "PK\x03\x04");
    ::chmod(locked.c_str(), 0);
    const bool root = ::geteuid() == 0;  // root reads files without rights
    const UnreadableCase cases[] = {
        {"missing file", dir_.Path() + "/missing.zip", -1},
        {"folder", dir_.Path(), -1},
        {"empty file", dir_.Path() + "/empty", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseFile(c.path);
        FillBuffer(0x50);
        ReadBlock(0, 4);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ReadBuffer[i], 0);
        EXPECT_EQ(GetArchiveSize(), c.size);
    }
    if (!root) {
        UseFile(locked);
        FillBuffer(0x50);
        ReadBlock(0, 4);
        EXPECT_EQ(BufferUInt32(0), 0u);
        EXPECT_EQ(GetArchiveSize(), 4) << "the size comes from the directory entry";
    }
}

TEST_F(BlockReaderTest, NoSourceGivesZerosAndUnknownSize) {
    UseSource(nullptr);
    FillBuffer(0x50);
    ReadBlock(0, 4);
    EXPECT_EQ(BufferUInt32(0), 0u);
    EXPECT_EQ(GetArchiveSize(), -1);
}

TEST_F(BlockReaderTest, BufferAccessors) {
    UseFile(dir_.Write("f.bin", "PK\x03\x04"));
    ReadBlock(0, 4);
    EXPECT_EQ(BufferUInt32(0), 0x04034B50u);
    EXPECT_EQ(BufferUInt16(0), 0x4B50u);
    EXPECT_EQ(BufferUInt16(2), 0x0403u);

    UseFile(dir_.Write("g.bin", std::string("\xFF\xFF\xFF\xFF", 4)));
    ReadBlock(0, 4);
    EXPECT_EQ(BufferUInt32(0), 0xFFFFFFFFu);
    EXPECT_EQ(BufferUInt32(kReadBufferSize - 2), ReadBuffer[kReadBufferSize - 2] | ReadBuffer[kReadBufferSize - 1] << 8)
        << "positions past the buffer read as zero";

    UseFile(dir_.Write("z.bin", std::string(300, 'x')));
    ReadBlock(0, 300);
    EXPECT_EQ(BufferZText(), std::string(256, 'x'));
    UseFile(dir_.Write("z.bin", std::string("ab\0cd", 5)));
    ReadBlock(0, 5);
    EXPECT_EQ(BufferZText(), "ab");
    EXPECT_EQ(BufferText(5), std::string("ab\0cd", 5));
    EXPECT_EQ(BufferText(0), "");
    UseFile(dir_.Write("z.bin", std::string("\0abc", 4)));
    ReadBlock(0, 4);
    EXPECT_EQ(BufferZText(), "");
}

}  // namespace
}  // namespace skiffrail
