// SPDX-License-Identifier: GPL-3.0-or-later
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

// Runs BlockReader over files and other paths in a temporary folder, checking the view a read
// returns and, in places, the raw buffer behind it. The fixture owns the one buffer its readers
// share, and UseFile or UseNoSource must come before the first read, as reader_ starts out null.
// Many tests first fill the buffer with a marker byte, so that zeros found afterwards come from
// the read.
class BlockReaderTest : public testing::Test {
protected:
    // A new source and reader, as each listing makes them; null path: no source.
    void UseFile(const std::string& path) {
        // The previous reader still holds a pointer to the source destroyed here, so nothing may
        // read until the next line replaces it.
        source_ = std::make_unique<LocalSource>(path, thread_);
        reader_ = std::make_unique<BlockReader>(buffer_, source_.get());
    }
    void UseNoSource() {
        source_.reset();
        reader_ = std::make_unique<BlockReader>(buffer_, nullptr);
    }
    void FillBuffer(uint8_t value) { buffer_.fill(value); }
    BlockView ReadBlock(uint64_t offset, uint64_t count) { return reader_->ReadBlock(offset, count); }
    int64_t GetArchiveSize() { return reader_->GetArchiveSize(); }

    test::TempDir dir_;
    TThreadInfo thread_;
    BlockBuffer buffer_{};
    std::unique_ptr<LocalSource> source_;
    std::unique_ptr<BlockReader> reader_;
};

// Byte i is (first + i) mod 256, so a wrong offset mostly shows as a wrong value: Bytes(150, 1)
// holds 101 at offset 100.
std::string Bytes(size_t n, uint8_t first = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i);
    return s;
}

TEST_F(BlockReaderTest, ReadPastTheEndFillsTheRestWithZeros) {
    UseFile(dir_.Write("f.bin", Bytes(150, 1)));
    FillBuffer(0xEE);
    const BlockView b = ReadBlock(100, 256);
    for (size_t i = 0; i < 50; ++i) ASSERT_EQ(b.U8(i), static_cast<uint8_t>(101 + i)) << i;
    for (size_t i = 50; i < 256; ++i) ASSERT_EQ(b.U8(i), 0) << i;
    EXPECT_EQ(buffer_[256], 0xEE) << "positions past the count keep what was there";
    EXPECT_EQ(b.U8(256), 0) << "but are not part of the read";
    EXPECT_EQ(GetArchiveSize(), 150);
}

TEST_F(BlockReaderTest, CountZeroLeavesTheBufferAlone) {
    UseFile(dir_.Write("f.bin", Bytes(10, 1)));
    FillBuffer(0xEE);
    EXPECT_EQ(ReadBlock(0, 0).Count(), 0u);
    EXPECT_EQ(buffer_[0], 0xEE);
}

TEST_F(BlockReaderTest, ReadAtOrPastTheEndGivesZeros) {
    UseFile(dir_.Write("f.bin", Bytes(10, 1)));
    // The end itself, one past it, offsets beyond 31 and 32 bits, and the largest one, where
    // offset + 8 would wrap round to 7.
    for (uint64_t offset : {10ull, 11ull, 1ull << 31, 1ull << 40, ~0ull}) {
        FillBuffer(0xEE);
        ReadBlock(offset, 8);
        for (size_t i = 0; i < 8; ++i) ASSERT_EQ(buffer_[i], 0) << offset;
    }
}

TEST_F(BlockReaderTest, CountIsCutToTheBuffer) {
    UseFile(dir_.Write("f.bin", Bytes(70000, 0)));
    const BlockView b = ReadBlock(0, 1 << 20);
    EXPECT_EQ(b.Count(), kReadBufferSize);
    // The file's 70000 bytes outlast the buffer, so this last position must hold file data, 65535
    // mod 256 = 255, and not a zero fill.
    EXPECT_EQ(b.U8(65535), static_cast<uint8_t>(65535));
}

TEST_F(BlockReaderTest, EachListingReadsTheFileAsItIsThen) {
    const std::string path = dir_.Write("f.bin", "PK\x03\x04");
    UseFile(path);
    EXPECT_EQ(ReadBlock(0, 4).U32(0), 0x04034B50u);
    dir_.Write("f.bin", "MSCF");
    UseFile(path);  // the next listing's source
    EXPECT_EQ(ReadBlock(0, 4).Text(0, 4), "MSCF");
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
        const BlockView b = ReadBlock(offset, count);
        // The zeros appended keep substr from coming up short at the end: 20 bytes at 199990 are
        // the file's last 10 and then 10 zeros.
        const std::string want = (bytes + std::string(count, '\0')).substr(offset, count);
        ASSERT_EQ(b.Text(0, count), want) << count << " at " << offset;
    }
}

TEST_F(BlockReaderTest, AFileCutShortDuringTheWalkReadsAsZeros) {
    const std::string path = dir_.Write("f.bin", Bytes(100000, 1));
    UseFile(path);
    ReadBlock(0, 4);
    ASSERT_EQ(::truncate(path.c_str(), 10), 0);
    // Offset 70000 lies within the 100000 bytes the file had when its source was made, but past
    // the 10 that are left.
    EXPECT_EQ(ReadBlock(70000, 4).Text(0, 4), std::string(4, '\0'));
}

TEST_F(BlockReaderTest, OnlyRegularFilesAreRead) {
    // A FIFO with no writer would hold a blocking open for ever.
    const std::string fifo = dir_.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir_.Path()}) {
        UseFile(path);
        FillBuffer(0x50);
        EXPECT_EQ(ReadBlock(0, 4).U32(0), 0u) << path;
        // For /dev/zero the bytes above prove nothing, since reading it gives zeros too; the size
        // is what tells.
        EXPECT_EQ(GetArchiveSize(), -1) << path;
    }
}

// The size is what GetArchiveSize must give: 0 for an empty regular file, -1 for a folder or a
// missing file.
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
        EXPECT_EQ(ReadBlock(0, 4).U32(0), 0u);
        EXPECT_EQ(GetArchiveSize(), c.size);
    }
    if (!root) {
        UseFile(locked);
        FillBuffer(0x50);
        EXPECT_EQ(ReadBlock(0, 4).U32(0), 0u);
        EXPECT_EQ(GetArchiveSize(), 4) << "the size comes from the directory entry";
    }
}

TEST_F(BlockReaderTest, NoSourceGivesZerosAndUnknownSize) {
    UseNoSource();
    FillBuffer(0x50);
    EXPECT_EQ(ReadBlock(0, 4).U32(0), 0u);
    EXPECT_EQ(GetArchiveSize(), -1);
}

TEST_F(BlockReaderTest, ViewAccessors) {
    UseFile(dir_.Write("f.bin", "PK\x03\x04\x05\x06\x07\x08\x09"));
    BlockView b = ReadBlock(0, 9);
    EXPECT_EQ(b.U32(0), 0x04034B50u);
    EXPECT_EQ(b.U16(0), 0x4B50u);
    EXPECT_EQ(b.U16(2), 0x0403u);
    // Numbers are little-endian and need no alignment: bytes 1 to 8 are 4B 03 04 05 06 07 08 09,
    // the last becoming the highest.
    EXPECT_EQ(b.U64(1), 0x09080706050403'4Bull);
    EXPECT_EQ(b.U32(7), 0x0908u) << "positions past the count read as zero";
    EXPECT_EQ(b.Text(7, 5), "\x08\x09") << "texts end at the count";
    EXPECT_EQ(b.Text(9, 1), "");

    UseFile(dir_.Write("z.bin", std::string(300, 'x')));
    // ZText without an argument stops at 256 characters although the view holds 300; in the next
    // read the count of 10 is the nearer limit.
    EXPECT_EQ(ReadBlock(0, 300).ZText(), std::string(256, 'x'));
    EXPECT_EQ(ReadBlock(0, 10).ZText(), std::string(10, 'x')) << "a text without its zero ends at the count";
    // The explicit length keeps the bytes behind the zero, where a plain literal would end at
    // "ab".
    UseFile(dir_.Write("z.bin", std::string("ab\0cd", 5)));
    b = ReadBlock(0, 5);
    EXPECT_EQ(b.ZText(), "ab");
    EXPECT_EQ(b.ZText(3), "cd");
    EXPECT_EQ(b.Text(0, 5), std::string("ab\0cd", 5));
}

#ifndef NDEBUG
TEST_F(BlockReaderTest, AViewUsedAfterANewerReadStopsADebugBuild) {
    UseFile(dir_.Write("f.bin", Bytes(100, 1)));
    const BlockView first = ReadBlock(0, 4);
    ReadBlock(50, 4);
    // The death test runs its statement in a child process, so the stop ends the child and the
    // test run goes on.
    EXPECT_DEATH(first.U32(0), "");
}
#endif

}  // namespace
}  // namespace skiffrail
