// SPDX-License-Identifier: GPL-3.0-or-later
// The directory readers over hand-built bytes, for what no archiver writes: unusual header
// sizes, extended headers, damaged and cut-off archives, sizes that would wrap.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "access/memory_source.h"
#include "core/listing_state.h"
#include "formats/format_table.h"
#include "readers/crc32.h"
#include "readers/field_texts.h"
#include "readers/type_names.h"
#include "support/own_listing.h"
#include "support/temp_dir.h"

namespace skiffrail {
namespace {

// Little-endian bytes, appended field by field.
struct Bytes {
    // A std::string holds zero bytes like any others, so s can be passed on as the archive's
    // content with its full size().
    std::string s;
    // Keeps the low 8 bits of v and drops the rest, so the callers below mask or shift first. Like
    // the other appenders it returns the same object, which lets a header be written as one chain
    // in the order of its fields.
    Bytes& u8(uint32_t v) {
        s += static_cast<char>(v);
        return *this;
    }
    // The shift binds tighter than the mask, so this is (v >> 8) & 0xFF. For example u16(0xEA60)
    // appends 60 EA, the two bytes an ARJ header begins with. Bits above the sixteenth are lost
    // without notice.
    Bytes& u16(uint32_t v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    Bytes& text(const std::string& t) {
        s += t;
        return *this;
    }
    Bytes& zeros(size_t n) {
        s.append(n, '\0');
        return *this;
    }
    size_t size() const { return s.size(); }
};

// A DOS stamp with the date in the high half and the time in the low half: the year counts from
// 1980 (21 here), and the seconds are left at 0. The date half is 0x2AB1 and the time half 0x63C0.
// Written as one u32 the time comes first, as ZIP and ARJ headers want it; Cab() has to write the
// halves itself in the other order.
constexpr uint32_t kStamp = (2001u - 1980) << 25 | 5u << 21 | 17u << 16 | 12u << 11 | 30u << 5;  // 2001-05-17 12:30

// --- ZIP -----------------------------------------------------------------------------------

struct ZipMember {
    std::string name{};
    std::string data{};
    // Not the checksum of data. The cases still expect "Done" with it, so they hold the reader to
    // listing the stored value without checking the contents.
    uint32_t crc = 0x12345678;
    uint16_t flag = 0;
    bool localSizes = true;  // false: zeros in the local header, as a stream writer leaves
    // The value is also the descriptor's length in bytes: CRC and two sizes make 12, the signature
    // adds 4. Zip() writes it whatever flag says, so a case that wants a well-formed streamed
    // member sets bit 3 (flag 8) as well.
    int descriptor = 0;      // 0 none, 12 without signature, 16 with it
    std::string extra{};     // in the local header and the central record
    uint32_t stamp = kStamp;
    // All ones stand for "not given", because 0 is a size a case may want to state. The data
    // itself is never padded to this size, which lets five bytes of data claim to be 4 GiB.
    uint64_t size = UINT64_MAX;  // the uncompressed size; the data's length when not given
    bool zip64 = false;          // sizes (and the central record's offset) in Zip64 extra fields
    std::string before{};        // bytes before the local header, which the central record skips
    uint16_t madeBy = 20;        // the central record's "version made by": host in the high byte
    // A central record that tells another story than the local header: left out, or with another
    // name, stamp or sizes.
    bool hidden = false;
    // Empty means the local name, so a case cannot ask for a nameless central record of a member
    // that has a name.
    std::string centralName{};
    // Zero means the local stamp, in the same way.
    uint32_t centralStamp = 0;
    // Added to both the compressed and the uncompressed size in the central record. It has no
    // effect on a zip64 member, whose 32-bit fields there are all ones.
    int32_t centralSizeDelta = 0;
};

// What follows the members besides the central directory.
struct ZipTail {
    std::string gap{};        // bytes between the last member and the central directory
    std::string comment{};    // the archive comment, after the end record
    int64_t offsetDelta = 0;  // added to the directory offset the end record gives
};

// Members, then (unless cut off) the central directory and its end record, with the Zip64 end
// record and locator before it when asked.
std::string Zip(const std::vector<ZipMember>& members, bool central = true, bool zip64End = false,
                const ZipTail& tail = {}) {
    // b grows into the archive while cd collects the central records on the side, so that each
    // record can name the place where its local header has just been put. cd is appended once all
    // members are written.
    Bytes b, cd;
    uint32_t count = 0;
    for (const auto& m : members) {
        const uint64_t size64 = m.size == UINT64_MAX ? m.data.size() : m.size;
        const auto size = static_cast<uint32_t>(size64);
        const auto compressed = static_cast<uint32_t>(m.data.size());
        b.text(m.before);
        // Taken after the before bytes, so the record leads past them to the header. Offsets count
        // from the start of this string: a test that puts more bytes in front of the result gets
        // an archive whose offsets are too low by that many bytes.
        const uint32_t offset = static_cast<uint32_t>(b.size());
        Bytes localExtra, centralExtra;
        if (m.zip64) {
            // Extra field 1 is the Zip64 field. It gives the uncompressed size first and then the
            // compressed one, the reverse of the order in the headers. The local field holds 16
            // bytes; the central one holds 24, since it also carries the offset of the local
            // header.
            localExtra.u16(1).u16(16).u64(size64).u64(compressed);
            centralExtra.u16(1).u16(24).u64(size64).u64(compressed).u64(offset);
        }
        localExtra.text(m.extra);
        centralExtra.text(m.extra);
        // The local header, 30 bytes before the name: "PK" 3 4, version needed, flags, method 0
        // (stored), then the stamp. The tests that patch or measure headers count on these fixed
        // places.
        b.u32(0x04034B50).u16(20).u16(m.flag).u16(0).u32(m.stamp);
        // Zip64 goes before localSizes: all ones in both size fields send the reader to the extra
        // field. In the last case the 12 zeros cover the CRC and both sizes.
        if (m.zip64)
            b.u32(m.crc).u32(UINT32_MAX).u32(UINT32_MAX);
        else if (m.localSizes)
            b.u32(m.crc).u32(compressed).u32(size);
        else
            b.zeros(12);
        b.u16(static_cast<uint32_t>(m.name.size()))
            .u16(static_cast<uint32_t>(localExtra.size()))
            .text(m.name)
            .text(localExtra.s)
            .text(m.data);
        // The descriptor comes straight after the data, with its optional signature first. Its
        // sizes are written in 32 bits here.
        if (m.descriptor == 16) b.u32(0x08074B50);
        if (m.descriptor) b.u32(m.crc).u32(compressed).u32(size);
        // The member's bytes stay in the archive but it gets no central record and is not counted,
        // so the directory and the end record still agree with each other while a walk over the
        // local headers meets one member more.
        if (m.hidden) continue;
        const std::string name = m.centralName.empty() ? m.name : m.centralName;
        cd.u32(0x02014B50).u16(m.madeBy).u16(20).u16(m.flag).u16(0).u32(m.centralStamp ? m.centralStamp : m.stamp);
        // The sum is unsigned, so a negative delta subtracts by wrapping: 5 with a delta of -2
        // gives 3. The delta must not be larger than the size, or the field becomes nearly 4 GiB.
        cd.u32(m.crc).u32(m.zip64 ? UINT32_MAX : compressed + m.centralSizeDelta);
        cd.u32(m.zip64 ? UINT32_MAX : size + m.centralSizeDelta);
        cd.u16(static_cast<uint32_t>(name.size())).u16(static_cast<uint32_t>(centralExtra.size())).u16(0);
        // The zeros are the disk number, the internal and the external attributes. A central
        // record is thus 46 bytes plus its name and extra field, which zip64Wrap() below uses to
        // find its way through the directory.
        cd.u16(0).u16(0).u32(0).u32(m.zip64 ? UINT32_MAX : offset).text(name).text(centralExtra.s);
        ++count;
    }
    // The members alone, as in an archive cut off before its directory. ZipOffset() measures this
    // result to learn where a member begins.
    if (!central) return b.s;
    b.text(tail.gap);
    // Only the number in the end record moves with offsetDelta; the directory itself stays right
    // after the gap. With -10 the end record points 10 bytes before the first central record.
    const uint32_t cdOffset = static_cast<uint32_t>(b.size() + tail.offsetDelta);
    b.text(cd.s);
    if (zip64End) {
        const uint32_t recordAt = static_cast<uint32_t>(b.size());
        // The Zip64 end record. Its 64-bit fields are written as a low half and a zero high half.
        // 44 is the length of what follows the length field: two versions of 2 bytes, two disk
        // numbers of 4, then two counts, the directory's size and its offset of 8 each.
        b.u32(0x06064B50).u32(44).u32(0).u16(45).u16(45).u32(0).u32(0).u32(count).u32(0).u32(count).u32(0);
        b.u32(static_cast<uint32_t>(cd.size())).u32(0).u32(cdOffset).u32(0);
        // The locator, which stands right before the ordinary end record and gives the place of
        // the Zip64 record; the 1 is the number of disks.
        b.u32(0x07064B50).u32(0).u32(recordAt).u32(0).u32(1);
    }
    // With a Zip64 end record, the counts, size and offset here are all ones, so that a reader
    // cannot reach the directory without going through the locator.
    b.u32(0x06054B50).u16(0).u16(0).u16(zip64End ? 0xFFFF : count).u16(zip64End ? 0xFFFF : count);
    b.u32(zip64End ? UINT32_MAX : static_cast<uint32_t>(cd.size())).u32(zip64End ? UINT32_MAX : cdOffset);
    // The comment's length has 16 bits, so 65,535 bytes is the longest comment that can be written
    // here; one of the zipinfo cases uses exactly that.
    b.u16(static_cast<uint32_t>(tail.comment.size())).text(tail.comment);
    return b.s;
}

// --- CAB -----------------------------------------------------------------------------------

struct CabFile {
    std::string name{};
    uint32_t size = 10;
    // 0x20 is the archive bit and 0x01 read-only, so 0x21 is listed as "RA". Bit 0x80 marks the
    // name as UTF-8.
    uint16_t attributes = 0x20;
};

// A cabinet header with its first file record at firstRecord; cbCabinet is the file's size
// unless given.
std::string Cab(const std::vector<CabFile>& files, uint32_t firstRecord = 0x2C, int fileCount = -1,
                uint32_t cabinetSize = 0) {
    Bytes records;
    // A record is 16 fixed bytes, the name and its zero, so one for "a.txt" takes 22 bytes; the
    // cases count on that when they put the cabinet's end at 0x2C + 22. The date goes before the
    // time here, unlike in ZIP.
    for (const auto& f : files)
        records.u32(f.size).u32(0).u16(0).u16(kStamp >> 16).u16(kStamp & 0xFFFF).u16(f.attributes).text(f.name).u8(0);
    const uint32_t total = firstRecord + static_cast<uint32_t>(records.size());
    Bytes b;
    b.text("MSCF").u32(0).u32(cabinetSize ? cabinetSize : total).u32(0).u32(firstRecord).u32(0);
    // Version 1.3, stored with its minor number first, then one folder and the number of files. A
    // fileCount of -1 means the true number, so 0 can still be given as a false one.
    b.u8(3).u8(1).u16(1).u16(fileCount < 0 ? static_cast<uint32_t>(files.size()) : static_cast<uint32_t>(fileCount));
    b.u16(0).u16(0).u16(0);
    // The header written so far has 36 bytes (0x24). A firstRecord of 0x2C leaves 8 zero bytes,
    // the room of one folder entry, and 0x24 puts the records directly after the header. The test
    // on the size keeps the unsigned subtraction from wrapping.
    b.zeros(firstRecord > b.size() ? firstRecord - b.size() : 0);
    b.s.resize(firstRecord);
    return b.s + records.s;
}

// --- ARJ -----------------------------------------------------------------------------------

struct ArjMember {
    std::string name{};
    std::string comment{};
    uint32_t compressed = 4;
    uint32_t size = 10;
    uint8_t type = 0;  // 3 directory, 4 volume label
    // Must be 30 or more, since ArjHeader() subtracts 30 from it without a sign. Anything above is
    // filled with zeros before the name: 34 gives four of them, and a reader that took 30 for
    // granted would find an empty name.
    uint8_t firstHeaderSize = 30;
    std::vector<std::string> extended{};
    uint8_t host = 0;  // 2 Unix
};

std::string ArjHeader(const ArjMember& m) {
    Bytes basic;
    // These fields come to 30 bytes, the last being the compressed and original sizes, the data's
    // CRC, the name's position, the access mode and the host data. The name and the comment
    // follow, each with its own zero, and all of it counts into the basic header size.
    basic.u8(m.firstHeaderSize).u8(11).u8(1).u8(m.host).u8(0).u8(0).u8(m.type).u8(0).u32(kStamp).u32(m.compressed);
    basic.u32(m.size).u32(0xCAFEF00D).u16(0).u16(0x20).u16(0);
    basic.zeros(m.firstHeaderSize - 30u).text(m.name).u8(0).text(m.comment).u8(0);
    Bytes b;
    // Header id, basic size, the basic header, then a zero where its CRC belongs. The cases expect
    // such archives to be listed to the end, so the reader must not demand a matching header CRC.
    b.u16(0xEA60).u16(static_cast<uint32_t>(basic.size())).text(basic.s).u32(0);
    // An extended header is its size, its bytes and a 4-byte CRC, so a one-byte one takes 7 bytes.
    // The size 0 written after the loop ends the chain, and the member's data begins right behind
    // it. An empty string in extended would end the chain too early.
    for (const auto& e : m.extended) b.u16(static_cast<uint32_t>(e.size())).text(e).u32(0);
    b.u16(0).zeros(m.compressed);
    return b.s;
}

// A main header of basic size mainSize, the members, then the end-of-archive header.
std::string Arj(const std::vector<ArjMember>& members, uint16_t mainSize = 34, bool end = true) {
    Bytes b;
    // Type 2 in the seventh byte makes it the main header. The zeros fill it up to mainSize, so
    // that must be at least 7. With the default of 34 the whole header takes 44 bytes: id and
    // size, the 34, a CRC and the empty chain of extended headers. The first member then begins at
    // 44.
    b.u16(0xEA60).u16(mainSize).u8(30).u8(11).u8(1).u8(0).u8(0).u8(0).u8(2).zeros(mainSize - 7u).u32(0).u16(0);
    for (const auto& m : members) b.text(ArjHeader(m));
    // The end of an ARJ archive is a header id with a basic size of 0.
    if (end) b.u16(0xEA60).u16(0);
    return b.s;
}

// --- Running a reader ----------------------------------------------------------------------

struct Listing {
    std::vector<TEntry_Rec> entries;
    // Compared as a whole text by the tests, so the wording of a reader's failure is part of what
    // they check.
    std::string outcome;  // "Done", "Aborted" or the failure text
    // Copied after the reader has returned, so these are the values a finished listing leaves
    // behind, not those seen during the walk.
    int32_t totalEntries, totalBytes, entriesRead, bytesRead;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.Name.str());
        return names;
    }
};

// How the source reads: as a local file, or as a web server where each read costs a round trip
// (the fast listing), with every byte at hand (a small archive in one window) or none.
enum class Reads { Plain, FewAllAtHand, FewNoneAtHand };

// Runs the reader of format over bytes; onRead, when given, sees every read first.
Listing List(const std::string& format, const std::string& bytes,
             std::function<void(uint64_t offset, uint64_t count, test::OwnListing& listing)> onRead = nullptr,
             TypeNameLookup typeNames = nullptr, NameCodePage codePage = {}, Reads reads = Reads::Plain) {
    test::OwnListing listing;
    struct Source : MemorySource {
        using MemorySource::MemorySource;
        std::function<void(uint64_t, uint64_t)> onRead;
        Reads reads = Reads::Plain;
        // The hook runs before the bytes are delivered. A test can thus ask for a stop while a
        // read is under way and see what the reader does with the header it is just fetching.
        void Read(uint64_t offset, uint64_t count, uint8_t* out) override {
            if (onRead) onRead(offset, count);
            MemorySource::Read(offset, count, out);
        }
        bool PrefersFewReads() const override { return reads != Reads::Plain; }
        // The answer does not depend on the range asked for: the source has either all bytes at
        // hand or none.
        bool Holds(uint64_t, uint64_t) const override { return reads == Reads::FewAllAtHand; }
    } source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
    source.reads = reads;
    // The hook given by a test also receives the listing, so it can look at the rows so far or ask
    // the walk to end. The test has no other way to reach it, as the listing lives in this
    // function.
    if (onRead) source.onRead = [&](uint64_t offset, uint64_t count) { onRead(offset, count, listing); };

    // Comes before the Walk and the reader, so that the counters start from their initial values.
    ResetListingState(listing.Records());
    Walk walk(listing.Records(), &source, typeNames, codePage);
    // The reader is picked by its tag, without DetectFormat(). That lets a case hand a reader
    // bytes that detection would never send to it, such as a ZIP with no directory behind other
    // bytes. A tag that no format has runs no reader, and the entries stay empty.
    for (const ArchiveFormat* f : StandardFormats())
        if (f->Facts().tag == format) f->NewReader()->Read(walk);

    Listing l;
    // The rows are copied under their lock, and the copy outlives the listing, which ends with
    // this function.
    listing.rows.WithLock([&](EntryRows& rows) { l.entries.assign(rows.begin(), rows.end()); });
    l.outcome = listing.thread.OutcomeText();
    l.totalEntries = listing.file.TotalEntries;
    l.totalBytes = listing.file.TotalBytes;
    l.entriesRead = listing.file.EntriesRead;
    l.bytesRead = listing.file.BytesRead;
    return l;
}

// The offset expected is that of the header where the walk had to stop, even if the missing or
// wrong bytes lie further on.
std::string Damaged(size_t offset, const std::string& reason) {
    return "Error: Damaged archive at offset " + std::to_string(offset) + ": " + reason;
}

struct WalkCase {
    const char* what;
    std::string format;
    // The bytes go to the reader named by format as they are; no file is written.
    std::string bytes;
    std::vector<std::string> names;
    std::string outcome;
};

// Where the member with index i of a ZIP begins.
size_t ZipOffset(const std::vector<ZipMember>& members, size_t i) {
    // Works because a member's bytes do not depend on those after it. The result is where the
    // member's before bytes start, if it has any. With i equal to the number of members it gives
    // their end, which is where the central directory goes.
    return Zip(std::vector<ZipMember>(members.begin(), members.begin() + static_cast<long>(i)), false).size();
}

TEST(ReaderWalk, HandBuiltArchives) {
    const std::vector<ZipMember> two = {{.name = "a.txt", .data = "hello"}, {.name = "b/c.txt", .data = "world!"}};
    const std::string twoZip = Zip(two);
    // 83: a.txt takes 30 + 5 + 5 = 40 bytes and b/c.txt 30 + 7 + 6 = 43.
    const size_t twoEnd = ZipOffset(two, 2);
    std::vector<ZipMember> wraps = two;
    wraps.push_back({.name = "wrap.bin", .data = "x"});
    std::string wrapZip = Zip(wraps);
    // The compressed size is at byte 18 of a local header. In 32 bits, 83 + 30 + 8 + 0xFFFFFFF0
    // would come out as 105, inside the file, and the walk would go on from there. The sum has to
    // be made in 64 bits for the size to be seen as too large. The central record keeps the true
    // size.
    wrapZip.replace(ZipOffset(wraps, 2) + 18, 4, "\xF0\xFF\xFF\xFF");  // compressed size 0xFFFFFFF0

    std::vector<ZipMember> streamedNoCentral = two;
    // Only a central record could tell how long this member's data is, and the archive is built
    // without one, so the walk cannot step over it and the member gets no row.
    streamedNoCentral[1].flag = 8;
    streamedNoCentral[1].localSizes = false;
    streamedNoCentral[1].descriptor = 16;

    std::vector<ZipMember> many;
    std::vector<std::string> manyNames;
    for (int i = 0; i < 1200; ++i) {
        // Long names make the directory large: 1,200 records of 46 bytes plus names of about 64
        // come to some 132,000 bytes. The number in the name keeps the names distinct, so a record
        // lost or read twice would show in the comparison.
        manyNames.push_back("folder/" + std::string(50, 'a' + i % 26) + std::to_string(i) + ".txt");
        many.push_back({.name = manyNames.back(),
                        .data = std::to_string(i),
                        .crc = 1000u + i,
                        .flag = 8,
                        .localSizes = false,
                        .descriptor = i % 2 ? 16 : 12});
    }

    // Six bytes after the last member, before the central directory, which its end record skips.
    std::string junkBeforeCentral = twoZip;
    junkBeforeCentral.insert(twoEnd, "junk!!");
    // The end record is the last 22 bytes, and its directory offset stands 6 bytes before the end,
    // ahead of the comment's length. It becomes 83 + 6 = 89, where the directory now begins.
    junkBeforeCentral.replace(junkBeforeCentral.size() - 6, 4, Bytes().u32(static_cast<uint32_t>(twoEnd + 6)).s);
    // Only the central records tell where the next member begins after the junk. Before c.txt
    // there are 300 bytes of it, and c.txt is streamed as well, so its sizes also have to come
    // from its record.
    const std::vector<ZipMember> junkBetween = {{.name = "a.txt", .data = "hello"},
                                                {.name = "b.txt", .data = "hi", .before = "junk!!"},
                                                {.name = "c.txt",
                                                 .data = "!",
                                                 .flag = 8,
                                                 .localSizes = false,
                                                 .descriptor = 12,
                                                 .before = std::string(300, 'j')}};
    // One member with Zip64 fields and one without: the reader has to decide for each member where
    // its sizes are.
    const std::vector<ZipMember> zip64Two = {
        {.name = "a.txt", .data = "hello", .zip64 = true},
        {.name = "b.txt", .data = "hi", .flag = 8, .localSizes = false, .descriptor = 16}};
    // Zip64 compressed sizes whose step wraps modulo 2^64 back to the first header.
    auto zip64Wrap = [](std::vector<ZipMember> members) {
        std::string bytes = Zip(members);
        const size_t last = members.size() - 1;
        const ZipMember& m = members[last];
        // 30 is the fixed part of the local header and 20 its Zip64 field, 4 bytes of id and
        // length and 16 of sizes. For loop.bin on its own this gives 0 + 30 + 8 + 20 = 58. The
        // last member must therefore be a zip64 one without other extra fields.
        const uint64_t dataAt = ZipOffset(members, last) + 30 + m.name.size() + 20;
        // Unsigned, so it is 2^64 - 58 for loop.bin. Adding it to the data's offset gives 0, the
        // first header again, and a walk that did not notice the overflow would never end.
        const uint64_t compressed = 0 - dataAt;  // dataAt + compressed == 2^64
        // The central record of the last member, then its Zip64 field: size, compressed, offset.
        size_t record = ZipOffset(members, members.size());
        // Steps over the central records before the last: 46 bytes, the name, and 28 for a Zip64
        // field, which is 4 bytes of id and length and 24 of content.
        for (size_t i = 0; i < last; ++i) record += 46 + members[i].name.size() + (members[i].zip64 ? 28 : 0);
        // Past the field's id and length (4) and the uncompressed size (8) to the compressed size.
        // Only the central record is changed; the local header keeps the true size.
        const size_t at = record + 46 + m.name.size() + 4 + 8;
        for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(compressed >> (8 * i));
        return bytes;
    };
    const std::vector<ZipMember> wrapAlone = {{.name = "loop.bin", .zip64 = true}};
    const std::vector<ZipMember> wrapBack = {{.name = "a.txt", .data = "hello"}, {.name = "back.bin", .zip64 = true}};

    const std::string cabTwo = Cab({{.name = "a.txt"}, {.name = "b.txt"}});
    const std::string name255(255, 'n');
    ArjMember arjWrap{.name = "WRAP.BIN", .compressed = 0};
    // WRAP.BIN is built with no data, and its compressed size is then overwritten at byte 16 of
    // its header: id and basic size take 4 bytes, the single-byte fields 8, the stamp 4. Building
    // it with the large size would make ArjHeader() append almost 4 GiB of zeros.
    std::string arjWrapBytes = Arj({{.name = "A.TXT"}, arjWrap});
    const size_t arjWrapAt = Arj({{.name = "A.TXT"}}, 34, false).size();
    arjWrapBytes.replace(arjWrapAt + 16, 4, "\xF0\xFF\xFF\xFF");

    // Rows read before the damage are expected to stay, and the offset is that of the member at
    // fault: with the file cut two bytes before twoEnd, at 81, the failure names 40, where b/c.txt
    // begins. A name ending in a slash is not enough to make a folder: "docs/" is left out, but
    // "full/" has data and is listed.
    const WalkCase cases[] = {
        {"two members", "ZIP", twoZip, {"a.txt", "b/c.txt"}, "Done"},
        {"data descriptors with and without signature, sizes in the local header", "ZIP",
         Zip({{.name = "a.txt", .data = "hello", .flag = 8, .descriptor = 16},
              {.name = "b.txt", .data = "hi", .flag = 8, .descriptor = 12},
              {.name = "c.txt", .data = "!"}}),
         {"a.txt", "b.txt", "c.txt"}, "Done"},
        {"streamed members: sizes from the central directory, descriptor with and without signature", "ZIP",
         Zip({{.name = "a.txt", .data = "hello", .flag = 8, .localSizes = false, .descriptor = 12},
              {.name = "b.txt", .data = "hi", .flag = 8, .localSizes = false, .descriptor = 16},
              {.name = "c.txt", .data = "!"}}),
         {"a.txt", "b.txt", "c.txt"}, "Done"},
        {"Zip64 sizes in extra fields; the central directory through the Zip64 end record", "ZIP",
         Zip({{.name = "a.txt", .data = "hello", .zip64 = true},
              {.name = "b.txt", .data = "hi", .flag = 8, .localSizes = false, .descriptor = 16}}, true, true),
         {"a.txt", "b.txt"}, "Done"},
        {"1,200 streamed members: a central directory larger than one read", "ZIP", Zip(many), manyNames, "Done"},
        {"directories: both sizes 0 and a slash", "ZIP",
         Zip({{.name = "docs/"}, {.name = "full/", .data = "x"}, {.name = "empty.txt"}, {.name = ""}, {.name = "e", .extra = std::string(28, 'x')}}),
         {"full/", "empty.txt", "", "e"}, "Done"},
        {"an empty archive is its end record alone", "ZIP", Zip({}), {}, "Done"},
        {"two bytes PK", "ZIP", "PK", {}, Damaged(0, "no ZIP local header at the start")},
        {"bytes that are no header after a member", "ZIP", twoZip.substr(0, twoEnd) + "garbage!", {"a.txt", "b/c.txt"},
         Damaged(twoEnd, "no ZIP header where the next member should begin")},
        {"cut off after the last member", "ZIP", twoZip.substr(0, twoEnd), {"a.txt", "b/c.txt"},
         Damaged(twoEnd, "the archive ends without its central directory")},
        {"cut off inside a member's data", "ZIP", twoZip.substr(0, twoEnd - 2), {"a.txt"},
         Damaged(ZipOffset(two, 1), "member data runs past the end of the archive")},
        {"a compressed size that would wrap past 4 GiB", "ZIP", wrapZip, {"a.txt", "b/c.txt"},
         Damaged(ZipOffset(wraps, 2), "member data runs past the end of the archive")},
        {"a Zip64 compressed size whose step wraps to the first header", "ZIP", zip64Wrap(wrapAlone), {},
         Damaged(0, "member data runs past the end of the archive")},
        {"a second member whose Zip64 step wraps back to the first", "ZIP", zip64Wrap(wrapBack), {"a.txt"},
         Damaged(ZipOffset(wrapBack, 1), "member data runs past the end of the archive")},
        {"a streamed member without a central directory", "ZIP", Zip(streamedNoCentral, false), {"a.txt"},
         Damaged(ZipOffset(two, 1), "member sizes are only in a central directory that cannot be found")},
        {"junk between members that the central directory skips", "ZIP", Zip(junkBetween), {"a.txt", "b.txt", "c.txt"}, "Done"},
        {"junk before the central directory, which its offset skips", "ZIP", junkBeforeCentral, {"a.txt", "b/c.txt"},
         "Done"},
        {"89 bytes in front, offsets as written", "ZIP", std::string(89, '\x90') + twoZip, {"a.txt", "b/c.txt"}, "Done"},
        {"bytes in front of a Zip64 archive, offsets as written", "ZIP", "MZ" + std::string(1022, '\0') + Zip(zip64Two, true, true),
         {"a.txt", "b.txt"}, "Done"},
        {"a split archive's mark in front", "ZIP", "PK00" + twoZip, {"a.txt", "b/c.txt"}, "Done"},
        {"bytes in front, no central directory", "ZIP", std::string(89, 'x') + Zip(two, false), {},
         Damaged(0, "no ZIP local header at the start")},

        {"first file record at 0x2C; attributes", "MSCAB",
         Cab({{.name = "ra.txt", .attributes = 0x21}, {.name = "none.txt", .attributes = 0}, {.name = "utf8.txt", .attributes = 0xA0}}),
         {"ra.txt", "none.txt", "utf8.txt"}, "Done"},
        {"a 255-byte name", "MSCAB", Cab({{.name = name255}, {.name = "next.txt"}}, 0x24), {name255, "next.txt"}, "Done"},
        {"no files", "MSCAB", Cab({}, 0x2C), {}, "Done"},
        {"more files counted than present", "MSCAB", Cab({{.name = "a.txt"}, {.name = "b.txt"}}, 0x2C, 5), {"a.txt", "b.txt"},
         Damaged(cabTwo.size(), "file record without a name")},
        {"records past the cabinet's size", "MSCAB", Cab({{.name = "a.txt"}, {.name = "b.txt"}}, 0x2C, -1, 0x2C + 22),
         {"a.txt"}, Damaged(0x2C + 22, "file record runs past the end of the cabinet")},
        {"a header that claims 2.4 GB in a small file", "MSCAB", Cab({{.name = "a.txt"}, {.name = "b.txt"}}, 0x2C, -1, 2400000000u),
         {"a.txt", "b.txt"}, Damaged(cabTwo.size(), "the file ends before the cabinet size its header gives")},
        {"a cabinet cut short after its records", "MSCAB", Cab({{.name = "a.txt"}}, 0x2C, -1, 0x2C + 22 + 100),
         {"a.txt"}, Damaged(0x2C + 22, "the file ends before the cabinet size its header gives")},
        {"first record inside the header", "MSCAB", Cab({{.name = "a.txt"}}).replace(16, 4, std::string("\x10\0\0\0", 4)), {},
         Damaged(0x10, "first file record lies inside the cabinet header")},
        {"a name without its zero", "MSCAB", Cab({{.name = std::string(300, 'n')}}), {},
         Damaged(0x2C, "file name without its terminating zero")},

        {"first_hdr_size 34, a comment, a main header of basic size 40", "ARJ",
         Arj({{.name = "A.TXT", .comment = "note", .firstHeaderSize = 34}, {.name = "DOCS\\B.TXT"}}, 40), {"A.TXT", "DOCS\\B.TXT"}, "Done"},
        {"an extended header of 10 bytes; two on the next member", "ARJ",
         Arj({{.name = "A.TXT", .extended = {std::string(10, 'e')}}, {.name = "B.TXT", .extended = {"xy", "z"}}}),
         {"A.TXT", "B.TXT"}, "Done"},
        {"directory and volume label not listed", "ARJ",
         Arj({{.name = "DIR", .compressed = 0, .type = 3}, {.name = "LABEL", .type = 4}, {.name = "C.TXT"}}), {"C.TXT"}, "Done"},
        {"a compressed size that would wrap past 4 GiB", "ARJ", arjWrapBytes, {"A.TXT"},
         Damaged(arjWrapAt, "member data runs past the end of the archive")},
        {"no end-of-archive header", "ARJ", Arj({{.name = "A.TXT"}}, 34, false), {"A.TXT"},
         Damaged(Arj({{.name = "A.TXT"}}, 34, false).size(), "the archive ends without its end-of-archive header")},
        {"bytes that are no header after a member", "ARJ", Arj({{.name = "A.TXT"}}, 34, false) + "junk", {"A.TXT"},
         Damaged(Arj({{.name = "A.TXT"}}, 34, false).size(), "no ARJ header where the next member should begin")},
        {"a name that runs out of its header", "ARJ", [] {
             std::string b = Arj({{.name = "A.TXT"}, {.name = "B.TXT"}});
             // The low byte of the first member's basic header size, at 44 + 2. A size of 32
             // leaves the fixed 30 bytes and "A." of the name, so the name's zero lies outside the
             // header. The high byte is 0 already, since the true size is 37.
             b[Arj({}, 34, false).size() + 2] = 30 + 2;  // basic header size cuts the name off
             return b;
         }(), {}, Damaged(Arj({}, 34, false).size(), "name or comment outside the header")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing l = List(c.format, c.bytes);
        EXPECT_EQ(l.Names(), c.names);
        EXPECT_EQ(l.outcome, c.outcome);
        // After damage as after success, the total is the number of rows listed. A stopped walk is
        // different: StopWhileTheThirdOfTenMembersIsRead expects the start values to stay.
        EXPECT_EQ(l.totalEntries, static_cast<int32_t>(c.names.size()));
        EXPECT_EQ(l.entriesRead, -1);
        EXPECT_EQ(l.bytesRead, -1);
        // Positions count the rows from 1, not the members: where "docs/" is left out, "full/"
        // gets position 1.
        for (size_t i = 0; i < l.entries.size(); ++i) EXPECT_EQ(l.entries[i].Position, static_cast<int32_t>(i + 1));
    }
}

// Extended headers come by the block, not one read each, and a chain longer than any archiver
// writes is damage.
TEST(ReaderWalk, ArjExtendedHeadersAreReadByTheBlock) {
    struct Case {
        const char* what;
        size_t count;  // one-byte extended headers on the first member
        std::vector<std::string> names;
        std::string outcome;
        // An upper bound, as a reader that needs fewer reads is welcome. The bounds of the first
        // two cases differ by one: 64 extended headers of 7 bytes, 448 in all, may cost one read
        // more than none. For 20,000 the walk has to give up early.
        int maxReads;
    };
    const size_t memberAt = Arj({}, 34, false).size();
    const Case cases[] = {
        {"none", 0, {"A.TXT", "B.TXT"}, "Done", 7},
        {"64, as many as allowed: one read for all", 64, {"A.TXT", "B.TXT"}, "Done", 8},
        {"20,000", 20000, {}, Damaged(memberAt, "more than 64 extended headers"), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes =
            Arj({{.name = "A.TXT", .extended = std::vector<std::string>(c.count, "x")}, {.name = "B.TXT"}});
        // The hook counts the reads of the whole listing, including those of the main header and
        // the second member.
        int reads = 0;
        const Listing l = List("ARJ", bytes, [&reads](uint64_t, uint64_t, test::OwnListing&) { ++reads; });
        EXPECT_EQ(l.Names(), c.names);
        EXPECT_EQ(l.outcome, c.outcome);
        EXPECT_LE(reads, c.maxReads);
    }
}

TEST(ReaderWalk, ZipFieldsComeFromTheLocalHeaderOrTheCentralDirectory) {
    // The first member has its sizes in the local header, the second only in its descriptor and
    // central record. The stated sizes differ from the data's length, so a reader that mixed up
    // the two size fields would be found out.
    const Listing l = List("ZIP", Zip({
                                      {.name = "grown.bin", .data = std::string(20, 'g'), .crc = 0x1A2B, .size = 5},
                                      {.name = "streamed.txt",
                                       .data = "abc",
                                       .crc = 0xDEADBEEF,
                                       .flag = 8,
                                       .localSizes = false,
                                       .descriptor = 16,
                                       .size = 1000},
                                      {.name = "bad\x80\xFF"
                                               "date",
                                       .data = "x",
                                       .stamp = 0x00000000},
                                      {.name = "hour25", .data = "y", .stamp = kStamp | 25u << 11},
                                  }));
    // An assertion that ends the test, because the lines below index the entries.
    ASSERT_EQ(l.entries.size(), 4u);
    const TEntry_Rec& grown = l.entries[0];
    EXPECT_EQ(grown.Size, 5u);
    EXPECT_EQ(grown.Compressed, 20u);
    // 20 bytes stored for 5 is a saving of 100 - 400 percent. The ratio may go below zero and is
    // not cut off there.
    EXPECT_EQ(grown.Ratio, -300);
    EXPECT_EQ(grown.CRC, 0x1A2Bu);
    // DateTime counts days, with the time of day as a fraction: 12.5 / 24 is half past twelve. The
    // tolerance of 1e-9 days is about a tenth of a millisecond.
    EXPECT_NEAR(grown.DateTime, 37028 + 12.5 / 24, 1e-9);  // 2001-05-17 12:30
    EXPECT_TRUE(grown.Attributes.empty() && grown.Comment.empty());
    const TEntry_Rec& streamed = l.entries[1];
    EXPECT_EQ(streamed.Size, 1000u);
    EXPECT_EQ(streamed.Compressed, 3u);
    EXPECT_EQ(streamed.CRC, 0xDEADBEEFu);
    // 3 of 1,000 bytes is a saving of 99.7 percent, which is cut to 99 and not rounded to 100.
    EXPECT_EQ(streamed.Ratio, 99);
    // An invalid stamp shows no date; the name keeps its bytes.
    EXPECT_EQ(l.entries[2].Name,
              "bad\x80\xFF"
              "date");
    EXPECT_EQ(l.entries[2].DateTime, 0.0);
    // The or puts 25 on top of the 12 already in the hour field: 01100 | 11001 is 11101, which is
    // 29. No such hour exists, so the entry has no date although its day is valid.
    EXPECT_EQ(l.entries[3].DateTime, 0.0);
    EXPECT_EQ(l.outcome, "Done");
}

// A Unicode Path extra field (version 1) whose CRC is that of crcOf.
std::string UnicodePath(const std::string& name, const std::string& crcOf) {
    // The length of 5 + name covers the version byte, the CRC and the name. The CRC ties the field
    // to the header name it was made for; with another crcOf the field looks like one left behind
    // after the member was renamed.
    return Bytes().u16(0x7075).u16(static_cast<uint32_t>(5 + name.size())).u8(1).u32(Crc32(crcOf)).text(name).s;
}

TEST(ReaderWalk, ZipSizesInAll64BitsAndUnicodePathNames) {
    const std::string placeholder = "File 1 - xx.txt";
    const std::string utf8 = "Привет мир.txt";
    // Seven members, of which four are listed: d/, e/ and f are empty folders. The last has no
    // slash in its header name and is a folder only by its Unicode name, so that name has to be
    // settled before folders are left out.
    const Listing l =
        List("ZIP", Zip(
                        {
                            {.name = "big.bin", .data = "12345", .crc = 0xC0FFEE, .size = 4294967301u, .zip64 = true},
                            {.name = placeholder,
                             .data = "x",
                             .extra = Bytes().u16(0x5455).u16(1).u8(0).s + UnicodePath(utf8, placeholder)},
                            {.name = placeholder, .data = "y", .extra = UnicodePath(utf8, "File 2 - xx.txt")},
                            {.name = "version2",
                             .data = "z",
                             .extra =
                                 [&] {
                                     std::string f = UnicodePath(utf8, "version2");
                                     // The version byte comes after the id and the length, 2 bytes
                                     // each. The CRC still matches, so it is the version alone
                                     // that makes the reader keep the header's name.
                                     f[4] = 2;
                                     return f;
                                 }()},
                            {.name = "d/", .extra = UnicodePath("Папка/", "d/")},
                            // Folders by the Unicode name's separator too; WinZip writes it as a backslash.
                            {.name = "e/", .extra = UnicodePath("Документы\\", "e/")},
                            {.name = "f", .extra = UnicodePath("Папка2/", "f")},
                        },
                        true, true));
    ASSERT_EQ(l.entries.size(), 4u);
    const TEntry_Rec& big = l.entries[0];
    // 2^32 + 5. Cut to 32 bits it would be 5, the same as the compressed size, and the ratio would
    // be 0 instead of 99.
    EXPECT_EQ(big.Size, 4294967301u);
    EXPECT_EQ(big.Compressed, 5u);
    EXPECT_EQ(big.Ratio, 99);
    EXPECT_EQ(big.CRC, 0xC0FFEEu);
    const auto texts = EntryColumnTexts(big, NameCodePage{}, false);
    EXPECT_EQ(texts[3], "4 294 967 301");
    EXPECT_EQ(texts[5], "99%");
    // The Unicode name only where the field's CRC is that of the header's name and its version 1.
    EXPECT_EQ(l.entries[1].Name, utf8);
    EXPECT_TRUE(l.entries[1].Utf8);
    EXPECT_EQ(EntryColumnTexts(l.entries[1], NameCodePage{}, false)[0], utf8);
    EXPECT_EQ(l.entries[2].Name, placeholder);
    EXPECT_FALSE(l.entries[2].Utf8);
    EXPECT_EQ(l.entries[3].Name, "version2");
    EXPECT_EQ(l.outcome, "Done");
}

// The fast listing lists the directory only where it tells the local headers' story; where a
// header at hand (here every one), or the first or the last, disagrees, the walk lists.
TEST(ReaderWalk, TheFastListingKeepsTheWalksRows) {
    // A whole local member of 41 bytes, to be hidden in another member's data. There the directory
    // gives a.txt 2 bytes instead of 43, so by the directory's sizes evil.txt would begin right
    // after "ab", while the local header steps over it.
    std::string planted = Zip({{.name = "evil.txt", .data = "bad"}}, false);
    const std::pair<const char*, std::string> cases[] = {
        {"an honest archive", Zip({{.name = "a.txt", .data = "hello"}, {.name = "b.txt", .data = "hi"}})},
        {"a member left out of the directory", Zip({{.name = "a.txt", .data = "hello"},
                                                    {.name = "hidden.txt", .data = "x", .hidden = true},
                                                    {.name = "c.txt"}})},
        {"another name",
         Zip({{.name = "a.txt", .data = "hello"}, {.name = "b.txt", .centralName = "z.txt"}, {.name = "c.txt"}})},
        {"another size",
         Zip({{.name = "a.txt", .data = "hello", .centralSizeDelta = -2}, {.name = "b.txt", .data = "hi"}})},
        {"another date",
         Zip({{.name = "a.txt", .data = "hello"}, {.name = "b.txt", .centralStamp = kStamp + 1}, {.name = "c.txt"}})},
        {"a folder record for a file",
         Zip({{.name = "d/", .data = "12345", .centralSizeDelta = -5}, {.name = "b.txt"}})},
        {"a member whose data holds another header, shorter in the directory",
         Zip({{.name = "a.txt", .data = "ab" + planted, .centralSizeDelta = -static_cast<int32_t>(planted.size())},
              {.name = "b.txt"}})},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // The plain walk over the same bytes is the yardstick, so no rows are written out by hand.
        // Size and date are compared as well as the names, because in some cases nothing but those
        // differs between the two headers.
        const Listing walk = List("ZIP", bytes);
        const Listing fast = List("ZIP", bytes, nullptr, nullptr, {}, Reads::FewAllAtHand);
        EXPECT_EQ(fast.Names(), walk.Names());
        EXPECT_EQ(fast.outcome, walk.outcome);
        ASSERT_EQ(fast.entries.size(), walk.entries.size());
        for (size_t i = 0; i < walk.entries.size(); ++i) {
            EXPECT_EQ(fast.entries[i].Size, walk.entries[i].Size) << i;
            EXPECT_EQ(fast.entries[i].DateTime, walk.entries[i].DateTime) << i;
        }
    }
}

// Without the bytes at hand, the fast listing reads the end, the directory, and the first and
// the last member's headers: not every header.
TEST(ReaderWalk, TheFastListingReadsNoHeaderBetweenTheFirstAndTheLast) {
    std::vector<ZipMember> members;
    for (int i = 0; i < 50; ++i)
        members.push_back({.name = "m" + std::to_string(i) + ".txt", .data = std::string(100, 'x')});
    int reads = 0;
    // Holds() answers false here, so looking at a local header costs a read of its own. One for
    // each of the 50 members would go far beyond the limit of 6 below.
    const Listing l = List(
        "ZIP", Zip(members), [&reads](uint64_t, uint64_t, test::OwnListing&) { ++reads; }, nullptr, {},
        Reads::FewNoneAtHand);
    EXPECT_EQ(l.entries.size(), 50u);
    EXPECT_EQ(l.outcome, "Done");
    EXPECT_LE(reads, 6);
}

// Detection by the first bytes stays; only bytes that name no format lead to the search for a
// ZIP from its end.
TEST(ReaderWalk, DetectionFindsAZipBehindOtherBytes) {
    // 113 bytes: 40 for the member, 51 for the directory and 22 for the end record. In the last
    // case only the end record is kept, and it claims a directory of 51 bytes where there is
    // nothing but x.
    const std::string zip = Zip({{.name = "a.txt", .data = "hello"}});
    const std::pair<std::string, const char*> cases[] = {
        {std::string(89, '\x90') + zip, "ZIP"},
        {"MZ" + std::string(1022, '\0') + zip, "ZIP"},
        {"MSCF" + std::string(85, '\0') + zip, "MSCAB"},
        {"\x60\xEA" + std::string(87, '\0') + zip, "ARJ"},
        {std::string(89, 'x') + Zip({{.name = "a.txt", .data = "hello"}}, false), ""},
        {std::string(89, 'x') + Zip({}), ""},  // an end record, but no member
        {"plain text", ""},
        {std::string(89, 'x') + zip.substr(zip.size() - 22), ""},  // an end record whose directory is not there
    };
    for (const auto& [bytes, tag] : cases) {
        MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
        test::OwnListing listing;
        Walk walk(listing.Records(), &source, nullptr, NameCodePage{});
        DetectedFormat format = DetectFormat(walk);
        EXPECT_EQ(format ? std::string(format.format->Facts().tag) : "", tag)
            << testing::PrintToString(bytes.substr(0, 8));
        // Detection also stores the tag in the listing. Where no format is found the text there is
        // empty, and the outcome stays Done: unknown bytes are not a failure at this point.
        EXPECT_EQ(listing.file.Format, tag);
        EXPECT_EQ(listing.thread.Outcome, OutcomeCode::Done);
    }
}

// The central directory that the search from the end found for detection serves the reader: its
// bytes are read once, not once for each (the end record's search reads the last 64 KiB too).
TEST(ReaderWalk, TheDirectoryFoundForDetectionServesTheReader) {
    std::vector<ZipMember> members;
    // The directory comes to about 200,000 bytes, three times the 64 KiB that the search from the
    // end reads. That size is what makes the limit at the end of the test meaningful.
    for (int i = 0; i < 3000; ++i)
        members.push_back({.name = "folder/member" + std::to_string(i) + ".txt", .data = "x"});
    const std::string bytes = std::string(1024, 'S') + Zip(members);
    const std::string end = bytes.substr(bytes.size() - 22);
    const auto u32 = [&end](size_t at) {
        // Through uint8_t first, since a char may be signed and a byte of 0x80 or more would
        // otherwise fill the upper bits with ones.
        return static_cast<uint64_t>(static_cast<uint8_t>(end[at])) |
               static_cast<uint64_t>(static_cast<uint8_t>(end[at + 1])) << 8 |
               static_cast<uint64_t>(static_cast<uint8_t>(end[at + 2])) << 16 |
               static_cast<uint64_t>(static_cast<uint8_t>(end[at + 3])) << 24;
    };
    // The end record gives the directory's size at byte 12 and its offset at byte 16. The offset
    // counts from the start of the ZIP, so the 1,024 bytes in front are added.
    const uint64_t directory = 1024 + u32(16), directorySize = u32(12);
    struct Source : MemorySource {
        using MemorySource::MemorySource;
        uint64_t from = 0, to = 0, overlap = 0;
        void Read(uint64_t offset, uint64_t count, uint8_t* out) override {
            // The part of the read that lies within the directory. Bytes read again are counted
            // again, so overlap grows with repeated reads and not just with the range covered.
            const uint64_t a = std::max(offset, from), b = std::min(offset + count, to);
            if (a < b) overlap += b - a;
            MemorySource::Read(offset, count, out);
        }
    } source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
    source.from = directory;
    source.to = directory + directorySize;

    test::OwnListing listing;
    ResetListingState(listing.Records());
    Walk walk(listing.Records(), &source, nullptr, NameCodePage{});
    DetectedFormat format = DetectFormat(walk);
    ASSERT_TRUE(format);
    // The reader that detection handed over, not a new one as in List(), and on the same walk.
    // Otherwise nothing found during detection could serve it.
    format.reader->Read(walk);
    EXPECT_EQ(listing.thread.OutcomeText(), "Done");
    EXPECT_EQ(listing.rows.Count(), 3000);
    // One full read of the directory plus its part in the last 64 KiB stays well below twice its
    // size. Reading it in full for detection and again for the listing would reach that limit.
    EXPECT_LT(source.overlap, 2 * directorySize);
}

// Name and uncompressed size of each central record as zipinfo -v shows them.
std::vector<std::pair<std::string, std::string>> ZipinfoNamesAndSizes(const std::string& bytes) {
    test::TempDir dir;
    std::string out;
    // The command's status is not looked at: without zipinfo, or when it refuses the archive, the
    // output gives no rows, and the caller's check for an empty result fails the test.
    test::RunCommand("LC_ALL=C.UTF-8 zipinfo -v " + test::ShellQuote(dir.Write("t.zip", bytes)) + " 2>/dev/null", &out);
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream in(out);
    bool nameNext = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Central directory entry #", 0) == 0) {
            // The name has no caption in this output; it is the first indented text after an
            // entry's heading. The flag tells that it is still to come, and a remark about extra
            // bytes before the file, which is indented as well, is passed over.
            nameNext = true;
        } else if (nameNext && line.rfind("  ", 0) == 0 &&
                   line.find("bytes preceding this file") == std::string::npos) {
            rows.push_back({line.substr(2), ""});
            nameNext = false;
        } else if (const auto at = line.find("uncompressed size:"); at != std::string::npos && !rows.empty()) {
            // 18 is the length of "uncompressed size:". Extraction skips the spaces after it and
            // stops at the next one, so the word behind the number is left out.
            std::istringstream(line.substr(at + 18)) >> rows.back().second;
        }
    }
    return rows;
}

// The hand-built cases listed as zipinfo lists them, name by name and size by size.
TEST(ReaderWalk, HandBuiltZipsAsZipinfoListsThem) {
    const std::string placeholder = "File 1 - xx.txt";
    const std::string utf8 = "Привет мир.txt";
    // In these archives the directory is intact but something else is unusual. zipinfo goes by the
    // central records while the reader walks the members, so equal lists show that both ways lead
    // to the same members.
    const std::pair<const char*, std::string> cases[] = {
        {"a Zip64 member of 4 GiB + 5 bytes",
         Zip({{.name = "big.bin", .data = "12345", .size = 4294967301u, .zip64 = true},
              {.name = "small.txt", .data = "x"}},
             true, true)},
        {"Unicode Path fields with a right and a wrong CRC",
         Zip({{.name = placeholder, .data = "x", .extra = UnicodePath(utf8, placeholder)},
              {.name = placeholder, .data = "y", .extra = UnicodePath(utf8, "File 2 - xx.txt")}})},
        {"junk between members", Zip({{.name = "a.txt", .data = "hello"},
                                      {.name = "b.txt", .data = "hi", .before = "junk!!"},
                                      {.name = "c.txt", .before = "??"}})},
        {"1,024 bytes in front, offsets as written",
         std::string(1024, 'S') + Zip({{.name = "a.txt", .data = "hello"}, {.name = "b.txt"}})},
        // An APK's signing block, or padding, between the members and the directory.
        {"4,096 bytes before the central directory",
         Zip({{.name = "a.txt", .data = "hello"}, {.name = "b.txt", .data = "hi"}}, true, false,
             {.gap = "APK Sig Block 42" + std::string(4080, '\x5A')})},
        {"zeros before the central directory",
         Zip({{.name = "a.txt", .data = "hello"}}, true, false, {.gap = std::string(7, '\0')})},
        // The streamed member's sizes are only in the directory, which the end record leads to.
        {"a comment of 65,535 bytes",
         Zip({{.name = "a.txt", .data = "hello", .flag = 0x0008, .localSizes = false, .descriptor = 16}}, true, false,
             {.comment = std::string(65535, 'c')})},
        {"bit 3 without data descriptors", Zip({{.name = "a.txt", .data = "hello", .flag = 0x0008},
                                                {.name = "b.txt", .data = "hi", .flag = 0x0008},
                                                {.name = "c.txt", .data = "!", .flag = 0x0008}})},
        {"streamed members, the end record's directory offset 10 too low",
         Zip({{.name = "a.txt", .data = "hello", .flag = 0x0008, .localSizes = false, .descriptor = 16},
              {.name = "b.txt", .data = "hi", .flag = 0x0008, .localSizes = false, .descriptor = 16}},
             true, false, {.offsetDelta = -10})},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const auto expected = ZipinfoNamesAndSizes(bytes);
        // Without this check an empty output from zipinfo would pass for a listing of nothing.
        ASSERT_FALSE(expected.empty());
        const Listing l = List("ZIP", bytes);
        std::vector<std::pair<std::string, std::string>> listed;
        for (const auto& e : l.entries) listed.push_back({e.Name.str(), std::to_string(e.Size)});
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(l.outcome, "Done");
    }
}

TEST(ReaderWalk, CabAndArjFields) {
    // 3,000,000,000 does not fit a signed 32-bit number, so the size must be kept unsigned or
    // wider all the way to the entry.
    const Listing cab = List("MSCAB", Cab({{.name = "ra.txt", .size = 3000000000u, .attributes = 0x21}}));
    ASSERT_EQ(cab.entries.size(), 1u);
    EXPECT_EQ(cab.entries[0].Size, 3000000000u);
    // A cabinet's file record has no compressed size, as files are packed together in folders; the
    // entry says so with a value of its own instead of 0.
    EXPECT_EQ(cab.entries[0].Compressed, kUnknownCompressed);
    EXPECT_EQ(cab.entries[0].Attributes, "RA");
    EXPECT_EQ(cab.entries[0].CRC, 0u);
    EXPECT_NEAR(cab.entries[0].DateTime, 37028 + 12.5 / 24, 1e-9);

    // The directory is given 7 bytes of data. It has no row, but the walk must step over those
    // bytes to reach A.TXT, and they count into the total: 7 + 20 = 27.
    const Listing arj = List("ARJ", Arj({{.name = "DIR", .compressed = 7, .type = 3},
                                         {.name = "A.TXT", .comment = "one\r\ntwo", .compressed = 20, .size = 5}}));
    ASSERT_EQ(arj.entries.size(), 1u);
    EXPECT_EQ(arj.entries[0].Comment, "one\r\ntwo");
    EXPECT_EQ(arj.entries[0].Ratio, -300);
    EXPECT_EQ(arj.entries[0].CRC, 0xCAFEF00Du) << "the CRC of the data, as the header keeps it";
    EXPECT_NEAR(arj.entries[0].DateTime, 37028 + 12.5 / 24, 1e-9);  // a DOS host: a DOS stamp
    EXPECT_EQ(arj.totalBytes, 27) << "the directory's compressed size counts too";
}

// Ten members made by each archiver; a stop asked for while the third is read (the first read
// of more than a signature after two entries) ends the walk after it.
TEST(ReaderWalk, StopWhileTheThirdOfTenMembersIsRead) {
    test::TempDir dir;
    std::string names;
    for (int i = 0; i < 10; ++i) {
        // Each file has its own length and letter, so the archives hold ten different members.
        dir.Write("m" + std::to_string(i) + ".txt", std::string(100 + i, 'a' + i));
        names += " m" + std::to_string(i) + ".txt";
    }
    const std::string cd = "cd " + test::ShellQuote(dir.Path()) + " && ";
    // Needs zip, gcab and arj on the machine; the test fails here if one of them is absent or
    // refuses.
    ASSERT_EQ(test::RunCommand(cd + "zip -q a.zip" + names + " && gcab -c a.cab" + names + " && arj a -y a.arj" +
                               names + " >/dev/null"),
              0);
    const std::pair<std::string, std::string> archives[] = {{"ZIP", "a.zip"}, {"MSCAB", "a.cab"}, {"ARJ", "a.arj"}};
    for (const auto& [format, file] : archives) {
        SCOPED_TRACE(format);
        std::string bytes;
        ASSERT_EQ(test::RunCommand("cat " + test::ShellQuote(dir.Path() + "/" + file), &bytes), 0);
        const Listing l = List(format, bytes, [](uint64_t, uint64_t count, test::OwnListing& listing) {
            // Reads of up to 4 bytes are let pass, since they may be a look at the next signature.
            // The first longer one after two rows fetches the third member's header, and that
            // member is still expected to be listed: the stop takes effect between members.
            if (listing.rows.Count() == 2 && count > 4) listing.thread.RequestEnd(OutcomeCode::Aborted);
        });
        EXPECT_EQ(l.Names(), (std::vector<std::string>{"m0.txt", "m1.txt", "m2.txt"}));
        EXPECT_EQ(l.outcome, "Aborted");
        // The totals keep their start values: the count CAB's header gives, the archive's size.
        EXPECT_EQ(l.totalEntries, format == "MSCAB" ? 10 : 0);
        // While the walk runs, the total is the archive's size. Only a walk that reaches its end,
        // or damage, replaces it, and here the stop came first.
        EXPECT_EQ(l.totalBytes, static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(l.entriesRead, -1);
        EXPECT_EQ(l.bytesRead, -1);
    }
}

// Which names each reader takes for UTF-8: the format's own marks, and a Unix archiver's names
// when they are well-formed UTF-8; every other name shows as a DOS archiver's, as before.
TEST(ReaderWalk, NamesMarkedOrWrittenAsUtf8) {
    const std::string privet = "Привет мир.txt";
    const std::string dosPrivet = "\x8F\xE0\xA8\xA2\xA5\xE2.TXT";  // Привет.TXT in code page 866
    // dosPrivet taken for UTF-8: E0 A8 A2 happens to be a character (U+0A22).
    const std::string r = "\xEF\xBF\xBD";
    const std::string dosAsUtf8 = r + "\xE0\xA8\xA2" + r + r + ".TXT";
    // The newer Unix field: a version, then user and group ID, each with its length before it,
    // which makes 11 bytes. A field like this shows that a Unix program wrote the member, so its
    // name may be UTF-8.
    const std::string ux = Bytes().u16(0x7875).u16(11).u8(1).u8(4).u32(1000).u8(4).u32(1000).s;
    const std::string uxOld = Bytes().u16(0x7855).u16(4).u16(1000).u16(1000).s;
    // The timestamp field is written on all kinds of systems and so says nothing about the name.
    // In some cases it stands before a Unix field, to see that the reader looks past the first
    // one.
    const std::string ut = Bytes().u16(0x5455).u16(5).u8(1).u32(0x5C000000).s;
    // The old Unix field as macOS writes it (times, then IDs), and PKWARE's Unix field.
    const std::string uxMac = Bytes().u16(0x5855).u16(12).u32(0x5C000000).u32(0x5C000000).u16(501).u16(20).s;
    const std::string pkUnix = Bytes().u16(0x000D).u16(12).u32(0x5C000000).u32(0x5C000000).u16(1000).u16(1000).s;
    // Host 3, Unix, in the high byte and format version 3.0 in the low one.
    const uint16_t unixMadeBy = 3 << 8 | 30;
    // The bytes D0 9F are well-formed UTF-8 for one Cyrillic letter, yet without a mark of UTF-8
    // or a Unix origin they are shown as two DOS ones: looking like UTF-8 is not enough. For ARJ
    // the name and comment are judged together: in the third member the comment is DOS text, so
    // the name counts as DOS text too, although it is well-formed UTF-8.
    const struct {
        const char* what;
        std::string format, bytes;
        std::vector<std::string> shown;
        std::vector<bool> utf8;
    } cases[] = {
        {"ZIP flag bit 11",
         "ZIP",
         Zip({{.name = privet, .data = "x", .flag = 0x0800}, {.name = dosPrivet, .data = "x", .flag = 0x0800}}),
         {privet, dosAsUtf8},
         {true, true}},
        {"ZIP Unix extra fields in the local header, alone or after another",
         "ZIP",
         Zip({{.name = privet, .data = "x", .extra = ux},
              {.name = "日本語.txt", .data = "x", .extra = ut + uxOld},
              {.name = dosPrivet, .data = "x", .extra = ut + ux}}),
         {privet, "日本語.txt", "Привет.TXT"},
         {true, true, false}},
        {"ZIP as macOS makes it: the old Unix field, made on Unix, streamed, no flag",
         "ZIP",
         Zip({{.name = privet,
               .data = "x",
               .flag = 8,
               .localSizes = false,
               .descriptor = 16,
               .extra = uxMac,
               .madeBy = unixMadeBy}}),
         {privet},
         {true}},
        {"ZIP with the old Unix field or PKWARE's alone in the local header",
         "ZIP",
         Zip({{.name = "Café.txt", .data = "x", .extra = uxMac}, {.name = privet, .data = "x", .extra = ut + pkUnix}}),
         {"Café.txt", privet},
         {true, true}},
        {"ZIP extra fields that any system writes tell nothing",
         "ZIP",
         Zip({{.name = "\xD0\x9F.txt", .data = "x", .extra = ut}}),
         {"РЯ.txt"},
         {false}},
        {"ZIP made on Unix by the central directory, read for a streamed member only",
         "ZIP",
         Zip({{.name = privet, .data = "x", .flag = 8, .localSizes = false, .descriptor = 16, .madeBy = unixMadeBy},
              {.name = "\xD0\x9F.txt", .data = "x", .madeBy = unixMadeBy}}),
         {privet, "РЯ.txt"},
         {true, false}},
        {"ZIP from DOS", "ZIP", Zip({{.name = dosPrivet, .data = "x"}}), {"Привет.TXT"}, {false}},
        {"CAB attribute 0x80",
         "MSCAB",
         Cab({{.name = privet, .attributes = 0xA0}, {.name = dosPrivet, .attributes = 0xA0}, {.name = dosPrivet}}),
         {privet, dosAsUtf8, "Привет.TXT"},
         {true, true, false}},
        {"ARJ host OS 2 with UTF-8 name and comment",
         "ARJ",
         Arj({{.name = privet, .comment = "Строка", .host = 2},
              {.name = dosPrivet, .host = 2},
              {.name = privet, .comment = "\x91\xE2\xE0\xAE\xAA\xA0", .host = 2},
              {.name = "\xD0\x9F.txt"}}),
         {privet, "Привет.TXT", Win1251ToUtf8(ConvertCodePage("dos", "win", privet)), "РЯ.txt"},
         {true, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing l = List(c.format, c.bytes);
        EXPECT_EQ(l.outcome, "Done");
        std::vector<std::string> shown;
        std::vector<bool> utf8;
        for (const auto& e : l.entries) {
            // The text as the user sees it is compared, next to the flag, since a right flag with
            // a wrong conversion would go unnoticed otherwise.
            shown.push_back(NameText(e, NameCodePage{}, false));
            utf8.push_back(e.Utf8);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(utf8, c.utf8);
    }
}

// The type name comes from the extension of the name as shown: for a name marked UTF-8 but not
// well-formed, never from bytes that are not text; for a DOS name, from the bytes as stored.
TEST(ReaderWalk, TypeNamesFromTheShownNamesExtension) {
    // The lookup given here returns the extension it was handed, so the Type column shows exactly
    // which bytes reach it. The last two names have the same bytes and differ only in the UTF-8
    // flag.
    const Listing l = List("ZIP",
                           Zip({{.name = "a.\xD1\x82\xD1\x85\xD1\x82", .data = "x", .flag = 0x0800},
                                {.name = "b.T\xE0", .data = "x", .flag = 0x0800},
                                {.name = "c.T\xE0", .data = "x"}}),
                           nullptr, [](const std::string& name) { return "type of " + ExtensionOf(name); });
    ASSERT_EQ(l.entries.size(), 3u);
    EXPECT_EQ(l.entries[0].Type, "type of .тхт");
    // E0 begins a character of three bytes but nothing follows, so the shown name has the
    // replacement character there, and the lookup gets that.
    EXPECT_EQ(l.entries[1].Type, "type of .T\xEF\xBF\xBD");
    // Unmarked, the name is passed on with its stored byte E0, not converted.
    EXPECT_EQ(l.entries[2].Type, "type of .T\xE0");

    // In another code page, the extension of the decoded name.
    const Listing cp = List(
        "ZIP", Zip({{.name = "c.T\x8A", .data = "x"}}), nullptr,
        [](const std::string& name) { return "type of " + ExtensionOf(name); }, NameCodePage{437});
    ASSERT_EQ(cp.entries.size(), 1u);
    // 8A is è in code page 437. With a code page set, the lookup receives the decoded UTF-8 text
    // and not the stored byte, unlike the unmarked name above.
    EXPECT_EQ(cp.entries[0].Type, "type of .Tè");
}

}  // namespace
}  // namespace skiffrail
