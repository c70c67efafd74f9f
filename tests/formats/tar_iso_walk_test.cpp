// SPDX-License-Identifier: GPL-3.0-or-later
// TAR and ISO 9660 over hand-built bytes, for what tar and xorriso do not write: base-256 and
// pax sizes, v7 headers and bytes that only look like one, damaged and cut-off archives,
// compressed TARs, directory loops and directories that overlap.
#include <gtest/gtest.h>

#include <cstring>

#include "access/memory_source.h"
#include "formats/format_table.h"
#include "readers/dos_date_time.h"
#include "support/hand_built_tar.h"
#include "support/own_listing.h"

namespace skiffrail {
namespace {

using test::Magic;
using test::Octal;
using test::PaxRecords;
using test::Tar;
using test::TarHeader;
using test::TarMember;

// --- TAR -----------------------------------------------------------------------------------

struct Listing {
    // Stays empty when no format is detected, which is how the cases with "" as their format tell
    // that the bytes were turned down.
    std::string format;
    std::vector<TEntry_Rec> entries;
    // The text the listing thread ends with, "Done" or an error; empty when detection found
    // nothing and no reader ran.
    std::string outcome;

    // Keeps the order in which the reader recorded the rows, so a comparison of names also checks
    // the order of the walk.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.Name);
        return names;
    }
};

// Detects the format of bytes named address, as the session does, and runs its reader.
Listing List(const std::string& bytes, const std::string& address = "/tmp/a") {
    test::OwnListing listing;
    MemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
    ResetListingState(listing.Records());
    // Set before detection, because a compressed TAR is told from other compressed files by its
    // address as well as by its leading bytes.
    listing.file.Address = address;
    listing.file.SourceKind = address.starts_with("http") ? "HTTP" : "FILE";
    Walk walk(listing.Records(), &source, nullptr, NameCodePage{});
    DetectedFormat format = DetectFormat(walk);
    Listing l;
    // No reader runs here: format, entries and outcome all stay empty, which the undetected cases
    // compare against.
    if (!format) return l;
    l.format = format.format->Facts().tag;
    // The reader goes on with the same walk that detection used, so detection has to come first.
    format.reader->Read(walk);
    // The rows are copied out under their lock, since the listing that holds them ends with this
    // function.
    listing.rows.WithLock([&](EntryRows& rows) { l.entries.assign(rows.begin(), rows.end()); });
    l.outcome = listing.thread.OutcomeText();
    return l;
}

// The whole text of the outcome, compared for equality: a test that uses it pins the exact offset
// in the bytes and the exact wording, not just that an error came up.
std::string Damaged(size_t offset, const std::string& reason) {
    return "Error: Damaged archive at offset " + std::to_string(offset) + ": " + reason;
}

// One row of the table tests, for TAR and ISO 9660 alike. The names are those expected in listing
// order, including the ones recorded before an error ended the walk.
struct WalkCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
    std::string outcome;
    // Last and with a default, so that TAR cases can leave it out; ISO cases and the undetected
    // one have to give it.
    std::string format = "TAR";
};

TEST(TarIsoWalk, HandBuiltTars) {
    const std::vector<TarMember> two = {{.name = "a.txt", .data = "hello"},
                                        {.name = "b.txt", .data = std::string(600, 'b')}};
    // Without closing zeros, a.txt takes a 512-byte header and 512 bytes of padded data, so the
    // header of b.txt is at 1024 and its data at 1536. The case cut inside the data keeps 1024 +
    // 512 + 100 bytes: a whole header and 100 of its 600 bytes. The damage is expected at 1024,
    // the member's header, not at the point of the cut.
    const std::string twoTar = Tar(two, false);
    // A path of 209 characters, more than the 100-byte name field of a header holds. The size
    // agrees with the "abc" of the member that follows it in the table.
    const std::string pax = PaxRecords({{"path", "long/" + std::string(200, 'p') + ".txt"}, {"size", "3"}});
    // Extended headers in a row, then a member; each header and its data take 1024 bytes.
    const auto extendedRun = [](size_t count) {
        // The headers come first and the member last, so header number n, counted from 0, starts
        // at n * 1024. With 17 of them the one too many starts at 16 * 1024 = 16384, where the
        // damage is expected.
        std::vector<TarMember> members(count, {.name = "p", .data = PaxRecords({{"comment", "c"}}), .type = 'x'});
        members.push_back({.name = "a"});
        return Tar(members);
    };
    // Looks like a v7 header by its checksum, but its size is no octal number.
    std::string notV7 = TarHeader({.name = "x", .magic = Magic::V7});
    // Fills the 11 digits of the size field at 124 with text that has an 8, a 9, a space and a
    // letter, none of them an octal digit.
    notV7.replace(124, 11, "12345678 9a");
    // A TAR checksum is summed with its own 8 bytes taken as spaces, so they are blanked before
    // the sum. The size is changed earlier still: otherwise the checksum would not match, and the
    // header would be turned down for that instead of for its size.
    notV7.replace(148, 8, "        ");
    unsigned sum = 0;
    // Summed as unsigned char: with a signed char, bytes from 0x80 up would count as negative.
    for (unsigned char c : notV7) sum += c;
    Octal(notV7, 148, 7, sum);

    const WalkCase cases[] = {
        {"ustar with a name prefix", Tar({{.name = "c.txt", .data = "x", .prefix = "a/b"}}), {"a/b/c.txt"}, "Done"},
        {"GNU keeps no prefix", Tar({{.name = "c.txt", .magic = Magic::Gnu}}), {"c.txt"}, "Done"},
        {"v7: no magic",
         Tar({{.name = "old.txt", .data = "v7", .magic = Magic::V7}, {.name = "dir/", .magic = Magic::V7}}),
         {"old.txt"},
         "Done"},
        {"bytes whose checksum matches but whose fields are no v7 header", notV7 + std::string(1024, '\0'), {}, "", ""},
        {"a base-256 size",
         Tar({{.name = "big", .data = std::string(700, 'x'), .base256Size = true}, {.name = "next"}}),
         {"big", "next"},
         "Done"},
        {"pax path and size over the header's",
         Tar({{.name = "././@PaxHeader", .data = pax, .type = 'x'},
              {.name = "short", .data = "abc"},
              {.name = "after"}}),
         {"long/" + std::string(200, 'p') + ".txt", "after"},
         "Done"},
        {"GNU long name and long link",
         Tar({{.name = "././@LongLink", .data = std::string(150, 'L') + '\0', .type = 'L', .magic = Magic::Gnu},
              {.name = "cut", .magic = Magic::Gnu},
              {.name = "././@LongLink", .data = std::string(130, 'T') + '\0', .type = 'K', .magic = Magic::Gnu},
              {.name = "link", .type = '2', .magic = Magic::Gnu}}),
         {std::string(150, 'L'), "link"},
         "Done"},
        {"folders, a global header and a volume label are no members",
         Tar({{.name = "d", .type = '5'},
              {.name = "g", .data = PaxRecords({{"comment", "x"}}), .type = 'g'},
              {.name = "label", .type = 'V', .magic = Magic::Gnu},
              {.name = "f"}}),
         {"f"},
         "Done"},
        {"no blocks of zeros at the end", twoTar, {"a.txt", "b.txt"}, "Done"},
        {"cut off inside a member's data",
         twoTar.substr(0, 1024 + 512 + 100),
         {"a.txt"},
         Damaged(1024, "member data runs past the end of the archive")},
        {"cut off inside a header",
         twoTar.substr(0, 1024) + std::string(300, '\0'),
         {"a.txt"},
         Damaged(1024, "the archive ends inside a header")},
        {"bytes that are no header after a member",
         twoTar.substr(0, 1024) + std::string(512, 'j'),
         {"a.txt"},
         Damaged(1024, "no TAR header where the next member should begin")},
        {"an extended header at the end",
         Tar({{.name = "a"}, {.name = "p", .data = pax, .type = 'x'}}, false),
         {"a"},
         Damaged(512, "extended header without its member")},
        {"a pax record that does not add up",
         Tar({{.name = "p", .data = "99 path=x\n", .type = 'x'}, {.name = "a"}}),
         {},
         Damaged(0, "extended header record that does not add up")},
        {"16 extended headers before a member", extendedRun(16), {"a"}, "Done"},
        {"17 extended headers in a row",
         extendedRun(17),
         {},
         Damaged(16 * 1024, "more than 16 extended headers in a row")},
        {"an extended header longer than 1 MiB",
         Tar({{.name = "p", .data = std::string((1 << 20) + 1, 'x'), .type = 'x'}, {.name = "a"}}),
         {},
         Damaged(0, "extended header longer than 1 MiB")},
        {"an old GNU sparse map that runs past the end",
         Tar({{.name = "a"}, {.name = "s", .type = 'S', .magic = Magic::Gnu, .sparseMapGoesOn = true}}, false),
         {"a"},
         Damaged(512, "sparse map runs past the end of the archive")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing l = List(c.bytes);
        EXPECT_EQ(l.format, c.format);
        EXPECT_EQ(l.Names(), c.names);
        EXPECT_EQ(l.outcome, c.outcome);
        // Positions count from 1 over the listed rows alone. Where a folder, a global header and a
        // label come before "f", it still gets position 1.
        for (size_t i = 0; i < l.entries.size(); ++i) EXPECT_EQ(l.entries[i].Position, static_cast<int32_t>(i + 1));
    }
}

TEST(TarIsoWalk, TarFieldsFromHeadersAndExtensions) {
    // Not a whole second and before 1970, so that rounding down (-2) can be told from cutting the
    // fraction off (-1).
    const std::string paxTime = PaxRecords({{"mtime", "-1.5"}});
    // Seven members make six rows: the pax header "p" is no row, it only gives its time to
    // "before-1970". The indexes below count rows, so "link" is 3, "hard" 4 and "fifo" 5.
    const Listing l = List(Tar({{.name = "ro.txt", .data = "abc", .mode = "0000444", .mtime = "01234567012"},
                                {.name = "base256-time", .base256Mtime = true, .mtimeValue = 4102444800},  // 2100-01-01
                                {.name = "p", .data = paxTime, .type = 'x'},
                                {.name = "before-1970"},
                                {.name = "link", .type = '2', .linkName = "target.txt"},
                                {.name = "hard", .type = '1', .linkName = "ro.txt"},
                                {.name = "fifo", .type = '6'}}));
    ASSERT_EQ(l.outcome, "Done");
    // Stops the test before the indexes below could reach past the rows.
    ASSERT_EQ(l.entries.size(), 6u);
    const TEntry_Rec& ro = l.entries[0];
    EXPECT_EQ(ro.Attributes.str(), "R");
    EXPECT_EQ(ro.Size, 3u);
    EXPECT_EQ(ro.Compressed, 3u);
    // TAR keeps no checksum of a member's data, so there is none to show.
    EXPECT_EQ(ro.CRC, 0u);
    // The leading zero makes this literal octal, the same digits as the text in the header's time
    // field.
    EXPECT_EQ(ro.DateTime, UnixDateTime(01234567012));
    EXPECT_EQ(l.entries[1].Attributes.str(), "");
    // Past 2147483647, the largest signed 32-bit value, so a time narrowed on the way would come
    // out as another date.
    EXPECT_EQ(l.entries[1].DateTime, UnixDateTime(4102444800));
    EXPECT_EQ(l.entries[2].DateTime, UnixDateTime(-2)) << "a fraction rounds down";
    // "target.txt" has 10 characters: a symbolic link's size is the length of the path it holds,
    // though the archive stores no data for it.
    EXPECT_EQ(l.entries[3].Size, 10u) << "a link's size is its target's";
    // A hard link shows 0, not the 3 bytes of the ro.txt it names.
    EXPECT_EQ(l.entries[4].Size, 0u);
    EXPECT_EQ(l.entries[5].Size, 0u);
}

TEST(TarIsoWalk, TarGlobalHeaderHoldsForLaterMembers) {
    // Its time and charset hold for every member after it; its path and size for none.
    const std::string global = PaxRecords({{"mtime", "86400"}, {"hdrcharset", "BINARY"}, {"path", "x"}, {"size", "9"}});
    const Listing l = List(Tar({{.name = "before"},
                                {.name = "g", .data = global, .type = 'g'},
                                {.name = "plain", .data = "abc"},
                                {.name = "p", .data = PaxRecords({{"path", "caf\xE9"}, {"mtime", "5"}}), .type = 'x'},
                                {.name = "cafe"}}));
    ASSERT_EQ(l.outcome, "Done");
    ASSERT_EQ(l.Names(), (std::vector<std::string>{"before", "plain", "caf\xE9"}));
    // This member comes before the global header, so the header's time must not reach back to it.
    EXPECT_EQ(l.entries[0].DateTime, UnixDateTime(0));
    EXPECT_EQ(l.entries[1].DateTime, UnixDateTime(86400));
    EXPECT_EQ(l.entries[1].Size, 3u);
    EXPECT_EQ(l.entries[2].DateTime, UnixDateTime(5)) << "the member's own pax time wins";
    // The member's own pax header gives no charset, so this can only come from the global one. The
    // byte E9 at the end of the name is not valid UTF-8 on its own.
    EXPECT_FALSE(l.entries[2].Utf8) << "a pax name of the system's bytes";
}

TEST(TarIsoWalk, CompressedTarsAreNamedAndRefused) {
    // The length is given because the bytes contain zeros, at the first of which a plain C string
    // would end.
    const std::string gzip("\x1F\x8B\x08\x00\0\0\0\0\0\x03", 10);
    // The flag byte 08 in place of 00 says that a file name follows the 10-byte header, ended by a
    // zero. Its ".TAR" marks the stream as a TAR even though the address "/tmp/download" says
    // nothing.
    const std::string gzipNamed = std::string("\x1F\x8B\x08\x08\0\0\0\0\0\x03", 10) + "backup.TAR" + '\0';
    // Split in two because a hex escape takes in every hex digit after it: written in one piece,
    // the 7 would become part of the escape.
    const std::string xz(
        "\xFD"
        "7zXZ\0\0\0",
        8);
    // Both signs are needed: gzip bytes at "a.gz" and plain text at "a.tar.gz" are both left
    // undetected. The case of the ending does not matter, and in an HTTP address only the part
    // before "?" counts: "x.tbz2?version=2" is taken, "x.bz2?name=a.tar.bz2" is not.
    const struct {
        std::string bytes, address, format, outcome;
    } cases[] = {
        {gzip, "/tmp/a.tar.gz", "COMPRESSED-TAR",
         "Error: A compressed TAR (gzip) cannot be listed without reading it all"},
        {gzip, "/tmp/A.TGZ", "COMPRESSED-TAR",
         "Error: A compressed TAR (gzip) cannot be listed without reading it all"},
        {gzip, "/tmp/a.gz", "", ""},
        {gzipNamed, "/tmp/download", "COMPRESSED-TAR",
         "Error: A compressed TAR (gzip) cannot be listed without reading it all"},
        {"BZh91AY&SY", "http://h/x.tbz2?version=2", "COMPRESSED-TAR",
         "Error: A compressed TAR (bzip2) cannot be listed without reading it all"},
        {"BZh91AY&SY", "http://h/x.bz2?name=a.tar.bz2", "", ""},
        {xz, "/tmp/a.tar.xz", "COMPRESSED-TAR", "Error: A compressed TAR (xz) cannot be listed without reading it all"},
        {std::string("\x28\xB5\x2F\xFD", 4), "/tmp/a.tar.zst", "COMPRESSED-TAR",
         "Error: A compressed TAR (Zstandard) cannot be listed without reading it all"},
        {"plain text", "/tmp/a.tar.gz", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Listing l = List(c.bytes, c.address);
        EXPECT_EQ(l.format, c.format);
        EXPECT_EQ(l.outcome, c.outcome);
        // Holds for all the cases: a compressed TAR is recognised only to be refused, and the
        // others have no reader.
        EXPECT_TRUE(l.entries.empty());
    }
}

// --- ISO 9660 ------------------------------------------------------------------------------

std::string BothEndian32(uint32_t v) {
    std::string s(8, '\0');
    // Bytes 0 to 3 hold the value little-endian and 4 to 7 the same value big-endian. For 2048
    // (0x800) that gives 00 08 00 00 00 00 08 00.
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i)), s[7 - i] = static_cast<char>(v >> (8 * i));
    return s;
}

// A directory record of a file or (flags 2) a directory, with its system use area.
std::string IsoRecord(const std::string& name, uint32_t extent, uint32_t length, uint8_t flags,
                      const std::string& systemUse = "") {
    // The fixed part of a record is 33 bytes and the name starts right after it, so a one-byte
    // name such as that of "." makes a record of 34 bytes.
    std::string r(33, '\0');
    r.replace(2, 8, BothEndian32(extent));
    r.replace(10, 8, BothEndian32(length));
    const char date[7] = {101, 5, 17, 12, 30, 0, 0};  // 2001-05-17 12:30 UTC
    r.replace(18, 7, date, 7);
    r[25] = static_cast<char>(flags);
    // The volume number 1 in 16 bits, little-endian at 28 and big-endian at 30.
    r[28] = 1, r[31] = 1;
    r[32] = static_cast<char>(name.size());
    r += name;
    // The name is padded to an even offset before the system use area: "SUB" ends at 36 and needs
    // nothing, "D1" ends at 35 and gets one byte.
    if (r.size() % 2) r += '\0';
    r += systemUse;
    // Written last, as it counts the name, the padding and the system use area. It is a single
    // byte, so the whole record must stay within 255.
    r[0] = static_cast<char>(r.size());
    return r;
}

// A volume descriptor of a type (1 primary, 2 supplementary, 255 the terminator) and its root.
std::string IsoDescriptor(uint8_t type, uint32_t root = 0, uint32_t rootLength = 0) {
    std::string d(2048, '\0');
    d[0] = static_cast<char>(type);
    d.replace(1, 5, "CD001");
    d[6] = 1;
    // The terminator has neither a block size nor a root directory.
    if (type == 255) return d;
    d[128] = 0, d[129] = 8;  // 2048-byte blocks
    // The root's record has a fixed place of 34 bytes, exactly what a one-byte name gives; any
    // other length would shift the rest of the descriptor.
    d.replace(156, 34, IsoRecord(std::string(1, '\0'), root, rootLength, 2));
    if (type == 2) d.replace(88, 3, "%/E");  // Joliet, UCS-2 level 3
    return d;
}

// An image of 2 KiB sectors: the primary descriptor at 16 (its root at sector 18), the
// terminator at 17, then the given sectors from 18 on.
std::string Iso(const std::vector<std::string>& sectors, uint32_t rootLength = 2048) {
    std::string iso = std::string(16 * 2048, '\0') + IsoDescriptor(1, 18, rootLength) + IsoDescriptor(255);
    for (std::string s : sectors) {
        // Pads a short sector with zeros, which also end its directory records, but cuts a longer
        // one without notice: callers must keep each string within 2048 bytes.
        s.resize(2048, '\0');
        iso += s;
    }
    return iso;
}

TEST(TarIsoWalk, HandBuiltIsoImages) {
    const std::string dot = IsoRecord(std::string(1, '\0'), 18, 2048, 2) + IsoRecord(std::string(1, '\1'), 18, 2048, 2);
    // The two dot records take 34 bytes each, so the first record after them is at 36864 + 68 =
    // 36932.
    const size_t firstRecord = 18 * 2048 + dot.size();
    // Eight records of 234 bytes: the next begins 108 bytes before the sector's end.
    std::string fill;
    std::vector<std::string> fillNames;
    for (char c = 'A'; c < 'I'; ++c) {
        fillNames.push_back(std::string(200, c));
        // Each of these is 33 + 200 bytes, padded to 234. The case that uses them then adds a
        // record claiming 0xF0 = 240 bytes, where only 108 are left in the sector.
        fill += IsoRecord(fillNames.back(), 18, 0, 0);
    }
    // The offset expected depends on what is damaged: a bad record or a looping directory is
    // reported at its record, file data past the end at the place where the data would begin (9000
    // * 2048), and a root that is too long at the primary descriptor in sector 16, which names it.
    const WalkCase cases[] = {
        {"plain ISO names lose their version and a lone dot; folders are walked, not listed",
         Iso({dot + IsoRecord("A.TXT;1", 20, 5, 0) + IsoRecord("SUB", 19, 2048, 2) + IsoRecord("NOEXT.;1", 20, 0, 1),
              IsoRecord(std::string(1, '\0'), 19, 2048, 2) + IsoRecord(std::string(1, '\1'), 18, 2048, 2) +
                  IsoRecord("B.TXT;1", 20, 3, 0),
              "hello"}),
         {"A.TXT", "SUB/B.TXT", "NOEXT"},
         "Done",
         "ISO9660"},
        {"a directory that contains itself",
         Iso({dot + IsoRecord("LOOP", 18, 2048, 2)}),
         {},
         Damaged(firstRecord, "directory that contains itself"),
         "ISO9660"},
        {"a file past the end of the image",
         Iso({dot + IsoRecord("FAR.BIN;1", 9000, 100, 0)}),
         {},
         Damaged(9000 * 2048, "file data runs past the end of the image"),
         "ISO9660"},
        {"a record shorter than its fields",
         Iso({dot + std::string(1, '\x14')}),
         {},
         Damaged(firstRecord, "directory record shorter than its name"),
         "ISO9660"},
        {"a record that runs past its sector", Iso({dot + fill + std::string(1, '\xF0')}), fillNames,
         Damaged(firstRecord + fill.size(), "directory record runs past its sector"), "ISO9660"},
        {"a root directory past the end",
         Iso({dot}, 4096),
         {},
         Damaged(16 * 2048, "directory runs past the end of the image"),
         "ISO9660"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing l = List(c.bytes);
        EXPECT_EQ(l.format, c.format);
        EXPECT_EQ(l.Names(), c.names);
        EXPECT_EQ(l.outcome, c.outcome);
    }
    // Lists the first case again for its fields, so that case has to stay first in the table.
    const Listing plain = List(cases[0].bytes);
    ASSERT_EQ(plain.entries.size(), 3u);
    // Row 2 is NOEXT, since the file in SUB is listed where SUB stands, between the two files of
    // the root.
    EXPECT_EQ(plain.entries[2].Attributes.str(), "H") << "the hidden flag";
    EXPECT_EQ(plain.entries[0].Size, 5u);
    EXPECT_EQ(plain.entries[0].Compressed, 5u);
}

// A Joliet image: the primary descriptor at 16 (a root of its own at 19), Joliet's at 17 (its
// root at 20, of rootLength), the terminator at 18, then the given sectors from 20 on.
std::string JolietIso(const std::vector<std::string>& sectors, uint32_t rootLength = 2048) {
    std::string iso = std::string(16 * 2048, '\0') + IsoDescriptor(1, 19, 2048) + IsoDescriptor(2, 20, rootLength) +
                      IsoDescriptor(255);
    // This root holds nothing but its dot records. Rows can therefore only come from the Joliet
    // tree, and a reader that walked the primary one would list none.
    std::string primaryRoot =
        IsoRecord(std::string(1, '\0'), 19, 2048, 2) + IsoRecord(std::string(1, '\1'), 19, 2048, 2);
    primaryRoot.resize(2048, '\0');
    iso += primaryRoot;
    for (std::string s : sectors) {
        s.resize(2048, '\0');
        iso += s;
    }
    return iso;
}

// A name as Joliet records it: UCS-2, big-endian.
std::string Ucs2(const std::string& ascii) {
    std::string s;
    // The zero byte is built by count, because a literal "\0" would add an empty string. "A"
    // becomes 00 41, so a Joliet name takes twice its length in the record.
    for (char c : ascii) s += std::string(1, '\0') + c;
    return s;
}

// Rock Ridge system use entries: the SUSP mark of the root's ".", a name, a directory moved
// elsewhere (CL, by its block), the moved directory in its new place (RE), and a continuation
// area.
const std::string kSuspMark("SP\x07\x01\xBE\xEF\x00", 7);
std::string NameEntry(const std::string& name) {
    // The length byte counts the 5 bytes before the name too, so a name can have at most 250
    // characters. Starting from a std::string makes each + append a byte; two plain chars would be
    // added as numbers.
    return std::string("NM") + static_cast<char>(5 + name.size()) + '\x01' + '\0' + name;
}
// The length 0x0C is 12: 4 bytes of entry header and the block number in both byte orders.
std::string ChildLink(uint32_t block) { return std::string("CL\x0C\x01", 4) + BothEndian32(block); }
const std::string kRelocated("RE\x04\x01", 4);
std::string Continuation(uint32_t block, uint32_t length) {
    // Block, offset and length of the area, 8 bytes each after the 4 of the header: 28, or 0x1C.
    // The offset is 0, so all records given the same block share the area from its start.
    return std::string("CE\x1C\x01", 4) + BothEndian32(block) + BothEndian32(0) + BothEndian32(length);
}

// The "." and ".." records of a directory at an extent (of one sector), "." with a system use
// area.
std::string Dots(uint32_t extent, uint32_t parent, const std::string& systemUse = "") {
    // 68 bytes without a system use area, the figure that the expected offsets below are built on.
    return IsoRecord(std::string(1, '\0'), extent, 2048, 2, systemUse) +
           IsoRecord(std::string(1, '\1'), parent, 2048, 2);
}

// Each directory extent is walked once, in each of the trees: one walked before, in whole or in
// part, ends the listing at the record that names it, after the rows before it.
TEST(TarIsoWalk, DirectoriesThatOverlapAreWalkedOnce) {
    const size_t root = 18 * 2048;
    const std::string rootDots = Dots(18, 18);
    // The root names A (sectors 19 and 20) and B (20): B is A's second sector.
    const std::string overlapRoot = rootDots + IsoRecord("A", 19, 4096, 2) + IsoRecord("B", 20, 2048, 2);
    // A and B both name C (sector 21).
    const std::string twoParentsRoot = rootDots + IsoRecord("A", 19, 2048, 2) + IsoRecord("B", 20, 2048, 2);
    // Rock Ridge: DEEP moved to RR_MOVED/DEEP (sector 20) for depth, marked there (RE) or not.
    const std::string rrRoot =
        Dots(18, 18, kSuspMark) + IsoRecord("DEEP", 0, 0, 0, ChildLink(20)) + IsoRecord("RR_MOVED", 19, 2048, 2);
    // DEEP is reached first through its link in the root, which comes before RR_MOVED. With the
    // mark, this second record is passed over and the listing ends with "Done"; without it, the
    // record is an overlap, reported at 19 * 2048 + 68.
    auto rrMoved = [&](const std::string& mark) { return Dots(19, 18) + IsoRecord("DEEP", 20, 2048, 2, mark); };
    const std::string moved = Dots(20, 19) + IsoRecord("F.TXT;1", 0, 0, 0);
    // Joliet: the root names A (sectors 21 and 22) and B (22).
    const std::string jolietRoot = Dots(20, 20) + IsoRecord(Ucs2("A"), 21, 4096, 2) + IsoRecord(Ucs2("B"), 22, 2048, 2);
    const WalkCase cases[] = {
        {"a directory that begins inside one walked before",
         Iso({overlapRoot, Dots(19, 18) + IsoRecord("X;1", 0, 0, 0), IsoRecord("Y;1", 0, 0, 0)}),
         {"A/X", "A/Y"},
         Damaged(root + overlapRoot.size() - 34, "directory that overlaps another directory"),
         "ISO9660"},
        {"a directory inside its own parent's extent",
         Iso({rootDots + IsoRecord("A;1", 0, 0, 0) + IsoRecord("IN", 19, 2048, 2), IsoRecord("B;1", 0, 0, 0)}, 4096),
         {"A"},
         Damaged(root + rootDots.size() + 36, "directory that overlaps another directory"),
         "ISO9660"},
        {"a directory reached from two parents",
         Iso({twoParentsRoot, Dots(19, 18) + IsoRecord("C", 21, 2048, 2), Dots(20, 18) + IsoRecord("C", 21, 2048, 2),
              Dots(21, 19) + IsoRecord("F;1", 0, 0, 0)}),
         {"A/C/F"},
         Damaged(20 * 2048 + 68, "directory that overlaps another directory"),
         "ISO9660"},
        {"Joliet: a directory that begins inside one walked before",
         JolietIso({jolietRoot, Dots(21, 20) + IsoRecord(Ucs2("X"), 0, 0, 0), IsoRecord(Ucs2("Y"), 0, 0, 0)}),
         {"A/X", "A/Y"},
         Damaged(20 * 2048 + jolietRoot.size() - IsoRecord(Ucs2("B"), 22, 2048, 2).size(),
                 "directory that overlaps another directory"),
         "ISO9660"},
        {"Rock Ridge: a moved directory is walked at its place, not again where it was moved to",
         Iso({rrRoot, rrMoved(kRelocated), moved}),
         {"DEEP/F.TXT"},
         "Done",
         "ISO9660"},
        {"Rock Ridge: a moved directory left unmarked where it was moved to",
         Iso({rrRoot, rrMoved(""), moved}),
         {"DEEP/F.TXT"},
         Damaged(19 * 2048 + 68, "directory that overlaps another directory"),
         "ISO9660"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing l = List(c.bytes);
        EXPECT_EQ(l.format, c.format);
        EXPECT_EQ(l.Names(), c.names);
        EXPECT_EQ(l.outcome, c.outcome);
    }
}

// Directories that begin one sector after another inside the root's extent: walked each in
// full, they list 57,743 rows from a root of 64 sectors. The first overlap ends the listing,
// after the files before it.
TEST(TarIsoWalk, NestedOverlapsEndAtTheFirst) {
    const uint32_t sectors = 64;
    std::vector<std::string> image;
    std::string first = Dots(18, 18);
    for (char c = 'A'; c <= 'Z'; ++c) first += IsoRecord(std::string(1, c) + ";1", 0, 0, 0);
    const size_t firstDirectory = 18 * 2048 + first.size();
    // D1 starts at sector 19, D2 at 20 and so on, all running to the end of the image and all
    // inside the root's own 64 sectors. Even D1 is thus an overlap. With these 19 records the
    // first sector holds 1688 bytes, within its 2048.
    for (uint32_t s = 1; s < 20; ++s) first += IsoRecord("D" + std::to_string(s), 18 + s, (sectors - s) * 2048, 2);
    image.push_back(first);
    for (uint32_t s = 1; s < sectors; ++s) {
        std::string files;
        // The records are 38 bytes, so leaving 40 free keeps the last one whole: 53 fit in a
        // sector. Walked in full, the root's other 63 sectors and the 1026 that D1 to D19 cover
        // between them would give 1089 * 53 rows, and 26 more from the first sector: 57,743.
        for (int i = 0; files.size() + 40 <= 2048; ++i) files += IsoRecord("F" + std::to_string(i) + ";1", 0, 0, 0);
        image.push_back(files);
    }
    const Listing l = List(Iso(image, sectors * 2048));
    EXPECT_EQ(l.outcome, Damaged(firstDirectory, "directory that overlaps another directory"));
    EXPECT_EQ(l.entries.size(), 26u) << "the files before the first overlap";
}

// Rock Ridge records that all continue in one shared area: the areas read add up to no more
// than the image, so that names and reads stay within it.
TEST(TarIsoWalk, RockRidgeContinuationsStayWithinTheImage) {
    std::string root = Dots(18, 18, kSuspMark);
    std::vector<size_t> at;
    for (int i = 0; i < 30; ++i) {
        at.push_back(18 * 2048 + root.size());
        // 64 bytes a record. The 30 of them and the 75 bytes of dots and mark make 1995, so the
        // directory fits its one sector. Each record asks for the whole of sector 19.
        root += IsoRecord("F" + std::to_string(i), 0, 0, 0, Continuation(19, 2048));
    }
    // Eight entries of 255 bytes fit, 2040 in all; Iso pads the rest of the sector with zeros.
    std::string area;
    while (area.size() + 255 <= 2048) area += NameEntry(std::string(250, 'n'));
    const std::string image = Iso({root, area});
    // 16 empty sectors, two descriptors, the root and the area. Twenty reads of 2048 bytes add up
    // to exactly the image, so the 21st record, at[20], is the first to go over.
    const size_t areasInImage = image.size() / 2048;  // 20
    const Listing l = List(image);
    EXPECT_EQ(l.outcome, Damaged(at[areasInImage], "Rock Ridge continuation areas larger than the image"));
    ASSERT_EQ(l.entries.size(), areasInImage);
    // Eight pieces of 250 characters are joined into one name of 2000, which takes the place of
    // the record's own "F0".
    EXPECT_EQ(l.entries[0].Name.size(), area.size() / 255 * 250) << "a name continued in its area";
}

}  // namespace
}  // namespace skiffrail
