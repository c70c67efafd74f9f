// SPDX-License-Identifier: GPL-3.0-or-later
// Archives past 2 and 4 GiB, written sparse (their member data is holes that cost no disk), list
// locally and from a loopback nginx in both web modes, with the rows zipinfo gives for a ZIP.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "support/lister_run.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

using test::ListerRun;
using test::ShellQuote;

constexpr uint64_t kGiB = 1ull << 30;
constexpr uint32_t kStamp = (2020u - 1980) << 25 | 3u << 21 | 4u << 16 | 10u << 11;  // 2020-03-04 10:00

// Little-endian bytes, appended field by field.
struct Bytes {
    std::string s;
    Bytes& u8(uint64_t v) {
        s += static_cast<char>(v & 0xFF);
        return *this;
    }
    Bytes& u16(uint64_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint64_t v) { return u16(v & 0xFFFF).u16(v >> 16 & 0xFFFF); }
    Bytes& u64(uint64_t v) { return u32(v & 0xFFFFFFFF).u32(v >> 32); }
    Bytes& text(const std::string& t) {
        s += t;
        return *this;
    }
};

// A file written piece by piece at offsets; what lies between the pieces is a hole.
class SparseFile {
public:
    explicit SparseFile(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
    ~SparseFile() { ::close(fd_); }
    void Put(uint64_t at, const std::string& bytes) {
        EXPECT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(bytes.size()));
        end_ = std::max(end_, at + bytes.size());
    }
    void Append(const std::string& bytes) { Put(end_, bytes); }
    void Skip(uint64_t n) {
        end_ += n;
        EXPECT_EQ(::ftruncate(fd_, static_cast<off_t>(end_)), 0);
    }
    uint64_t End() const { return end_; }

private:
    int fd_;
    uint64_t end_ = 0;
};

// A stored ZIP whose members' data are holes; Zip64 records where a value needs them.
class SparseZip {
public:
    // front: bytes of something else before the first member.
    explicit SparseZip(const std::string& path, uint64_t front = 0) : file_(path) { file_.Skip(front); }

    void Member(const std::string& name, uint64_t size, uint32_t crc) {
        const uint64_t at = file_.End();
        const bool big = size >= 0xFFFFFFFF, far = at >= 0xFFFFFFFF;
        Bytes local;
        local.u32(0x04034B50).u16(45).u16(0).u16(0).u32(kStamp).u32(crc);
        local.u32(big ? 0xFFFFFFFF : size).u32(big ? 0xFFFFFFFF : size).u16(name.size()).u16(big ? 20 : 0).text(name);
        if (big) local.u16(1).u16(16).u64(size).u64(size);
        file_.Append(local.s);
        file_.Skip(size);
        Bytes extra;
        if (big) extra.u64(size).u64(size);
        if (far) extra.u64(at);
        central_.u32(0x02014B50).u16(0x031E).u16(45).u16(0).u16(0).u32(kStamp).u32(crc);
        central_.u32(big ? 0xFFFFFFFF : size).u32(big ? 0xFFFFFFFF : size).u16(name.size());
        central_.u16(extra.s.empty() ? 0 : 4 + extra.s.size()).u16(0).u16(0).u16(0).u32(0);
        central_.u32(far ? 0xFFFFFFFF : at).text(name);
        if (!extra.s.empty()) central_.u16(1).u16(extra.s.size()).text(extra.s);
        ++count_;
    }
    void Finish() {
        const uint64_t directory = file_.End();
        file_.Append(central_.s);
        const bool zip64 = directory >= 0xFFFFFFFF;
        if (zip64) {
            const uint64_t record = file_.End();
            Bytes z;
            z.u32(0x06064B50).u64(44).u16(45).u16(45).u32(0).u32(0).u64(count_).u64(count_);
            z.u64(central_.s.size()).u64(directory);
            z.u32(0x07064B50).u32(0).u64(record).u32(1);
            file_.Append(z.s);
        }
        Bytes end;
        end.u32(0x06054B50).u16(0).u16(0).u16(count_).u16(count_).u32(central_.s.size());
        end.u32(zip64 ? 0xFFFFFFFF : directory).u16(0);
        file_.Append(end.s);
    }

private:
    SparseFile file_;
    Bytes central_;
    uint64_t count_ = 0;
};

// A cabinet whose header gives a size near 4 GiB, its file records at the start.
void SparseCab(const std::string& path, uint32_t cabinetSize) {
    Bytes records;
    for (const char* name : {"first.bin", "second.bin"})
        records.u32(2 * kGiB - 1).u32(0).u16(0).u16(kStamp >> 16).u16(kStamp & 0xFFFF).u16(0x20).text(name).u8(0);
    Bytes b;
    b.text("MSCF").u32(0).u32(cabinetSize).u32(0).u32(44).u32(0).u8(3).u8(1).u16(1).u16(2).u16(0).u16(0).u16(0);
    b.u32(44 + records.s.size()).u16(1).u16(0);  // the folder
    SparseFile f(path);
    f.Append(b.s + records.s);
    f.Skip(cabinetSize - f.End());
}

// An ARJ archive whose second member's header lies past 4 GiB.
void SparseArj(const std::string& path) {
    auto header = [](const std::string& name, uint32_t size) {
        Bytes basic;
        basic.u8(30).u8(11).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u32(kStamp).u32(size).u32(size).u32(0xCAFEF00D);
        basic.u16(0).u16(0x20).u16(0).text(name).u8(0).u8(0);
        Bytes b;
        b.u16(0xEA60).u16(basic.s.size()).text(basic.s).u32(0).u16(0);
        return b.s;
    };
    Bytes main;
    main.u16(0xEA60).u16(34).u8(30).u8(11).u8(1).u8(0).u8(0).u8(0).u8(2).text(std::string(27, '\0')).u32(0).u16(0);
    SparseFile f(path);
    f.Append(main.s + header("BIG.BIN", 0xFFFF0000));
    f.Skip(0xFFFF0000);
    f.Append(header("AFTER.TXT", 5));
    f.Skip(5);
    f.Append(Bytes().u16(0xEA60).u16(0).s);
}

// Name and size of each row skiffrail-list printed.
std::vector<std::string> NamesAndSizes(const std::string& rows) {
    std::vector<std::string> out;
    std::istringstream in(rows);
    std::string line;
    std::getline(in, line);  // captions
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        if (cells.size() > 3) out.push_back(cells[0] + " " + cells[3]);
    }
    return out;
}

// The same for zipinfo's listing (its sizes without digit groups).
std::vector<std::string> ZipinfoNamesAndSizes(const std::string& path) {
    std::string out;
    test::RunCommand("zipinfo -l " + ShellQuote(path) + " 2>/dev/null", &out);
    std::vector<std::string> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.size() == 10 && w[0].size() == 10) rows.push_back(w[9] + " " + w[3]);
    }
    return rows;
}

std::string Grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

struct BigCase {
    const char* file;
    std::vector<std::string> rows;  // name and size as the list shows them
};

TEST(BigArchives, ListLocallyAndFromTheWebInBothModes) {
    test::TempDir dir;
    const std::string www = dir.Path() + "/www";
    ASSERT_EQ(::mkdir(www.c_str(), 0755), 0);
    {
        SparseZip z(www + "/stored3g.zip");  // a stored member of 3 GiB, offsets in 32 bits
        z.Member("big.bin", 3 * kGiB, 0x11111111);
        z.Member("after.txt", 5, 0x22222222);
        z.Finish();
    }
    {
        SparseZip z(www + "/zip64.zip");  // a member past 4 GiB and one behind it
        z.Member("huge.bin", 5 * kGiB, 0x33333333);
        z.Member("tail.txt", 7, 0x44444444);
        z.Finish();
    }
    {
        SparseZip z(www + "/end5g.zip", 5 * kGiB);  // 5 GiB of other bytes, then the members
        z.Member("first.txt", 3, 0x55555555);
        z.Member("second.txt", 4, 0x66666666);
        z.Finish();
    }
    SparseCab(www + "/near4g.cab", 0xFFFFF000);
    SparseArj(www + "/near4g.arj");
    const BigCase cases[] = {
        {"stored3g.zip", {"big.bin " + Grouped(3 * kGiB), "after.txt 5"}},
        {"zip64.zip", {"huge.bin " + Grouped(5 * kGiB), "tail.txt 7"}},
        {"end5g.zip", {"first.txt 3", "second.txt 4"}},
        {"near4g.cab", {"first.bin " + Grouped(2 * kGiB - 1), "second.bin " + Grouped(2 * kGiB - 1)}},
        {"near4g.arj", {"BIG.BIN " + Grouped(0xFFFF0000), "AFTER.TXT 5"}},
    };
    test::NginxServer server(www, dir.Path(), "ann", "s3cret");
    ASSERT_TRUE(server.Running());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = www + "/" + c.file;
        const ListerRun local = test::RunLister(ShellQuote(path));
        EXPECT_EQ(local.status, 0) << local.err;
        EXPECT_EQ(NamesAndSizes(local.out), c.rows);
        if (std::string(c.file).ends_with(".zip")) {
            std::vector<std::string> expected = ZipinfoNamesAndSizes(path);
            std::vector<std::string> listed;
            for (auto r : NamesAndSizes(local.out)) {
                std::erase(r, ' ');
                listed.push_back(r);
            }
            for (auto& r : expected) std::erase(r, ' ');
            std::string zipinfo;
            test::RunCommand("zipinfo -l " + ShellQuote(path) + " 2>&1", &zipinfo);
            EXPECT_EQ(listed, expected) << "as zipinfo lists it:\n" << zipinfo;
        }
        for (const char* mode : {"", " --fast"}) {
            SCOPED_TRACE(mode);
            const ListerRun web = test::RunLister(ShellQuote(server.Url(std::string("/") + c.file)) + mode);
            EXPECT_EQ(web.status, 0) << web.err;
            EXPECT_EQ(web.out, local.out);
        }
    }
}

}  // namespace
}  // namespace skiffrail
