// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/sevenzip/sevenzip_format.h"

#include <algorithm>

#include "core/utf16_text.h"

namespace skiffrail::sevenzip {

namespace {

// More coders or streams in one folder than any 7z writer uses is damage.
constexpr uint64_t kMaxFolderStreams = 64;

// Thrown by the cursor and the parsers at the first byte that does not fit; caught at the
// entry points, which return nothing. A count beyond the limits is damage whatever follows it.
struct Damage {
    // Counted from the start of the whole header, even when a property's own cursor fails.
    size_t at;
    // Not owned: the reasons thrown here are string literals, which outlive the unwinding.
    const char* reason;
    // Set only by Within. CountsSoFar needs it to tell a count that is too large from a header
    // that merely stops early.
    bool overLimit = false;
};

// Reads the header's numbers, bytes and bit vectors in order.
class Cursor {
public:
    // base is where bytes begins in the whole header, so a cursor over one property still reports
    // header-wide positions.
    explicit Cursor(std::string_view bytes, size_t base = 0) : bytes_(bytes), base_(base) {}

    size_t Pos() const { return base_ + pos_; }
    size_t Left() const { return bytes_.size() - pos_; }

    [[noreturn]] void Fail(const char* reason) const { throw Damage{Pos(), reason}; }
    // A count just read that is more than most.
    void Within(uint64_t n, uint64_t most, const char* reason) const {
        if (n > most) throw Damage{Pos(), reason, true};
    }

    uint8_t Byte() {
        if (pos_ >= bytes_.size()) Fail("the header ends inside a record");
        return static_cast<uint8_t>(bytes_[pos_++]);
    }
    // The format's variable-length number: the leading one bits of the first byte count the
    // bytes that follow, low byte first.
    uint64_t Number() {
        // For 0x81 0x23, the one leading bit takes 0x23 as the low byte, and the remaining bits of
        // 0x81 add 1 << 8, giving 0x123. A first byte of 0xFF is followed by all eight bytes of
        // the value.
        const uint8_t first = Byte();
        uint64_t value = 0;
        uint8_t mask = 0x80;
        for (int i = 0; i < 8; ++i, mask >>= 1) {
            if (!(first & mask)) return value | static_cast<uint64_t>(first & (mask - 1)) << (8 * i);
            value |= static_cast<uint64_t>(Byte()) << (8 * i);
        }
        return value;
    }
    // A count of items that each take at least one of the bytes left, and no more than most.
    size_t Count(uint64_t most = UINT64_MAX, const char* overMost = nullptr) {
        const uint64_t n = Number();
        Within(n, most, overMost);
        // Checked before the caller sizes anything by n, so a short header cannot ask for a huge
        // allocation.
        if (n > Left()) Fail("a count larger than the header");
        return static_cast<size_t>(n);
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
    uint64_t U64() { return U32() | static_cast<uint64_t>(U32()) << 32; }
    std::string_view Bytes(uint64_t n) {
        // Compared in 64 bits before the cast, so a huge size cannot be narrowed into one that
        // fits.
        if (n > Left()) Fail("a record runs past the end of the header");
        // A view, not a copy: the header's bytes must outlive whatever keeps it.
        const std::string_view b = bytes_.substr(pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return b;
    }
    // A property's data: its size, then its bytes, as a cursor of their own.
    Cursor Property() {
        const uint64_t size = Number();
        // Taken after the size is read and before Bytes moves on. This cursor then stands past the
        // whole property, however little of it the returned one reads.
        const size_t at = Pos();
        return Cursor(Bytes(size), at);
    }
    // n bits, the first in the high bit of the first byte.
    std::vector<bool> Bits(size_t n) {
        // The division rounds down, so this only stops a vast n before the allocation; a missing
        // last byte is caught by Byte. Nine bits with one byte left pass here and fail at the
        // ninth.
        if (n / 8 > Left()) Fail("a bit vector runs past the end of the header");
        std::vector<bool> bits(n);
        uint8_t byte = 0;
        for (size_t i = 0; i < n; ++i) {
            if (i % 8 == 0) byte = Byte();
            // For n = 10, the bytes 0xA0 0x40 set bits 0, 2 and 9.
            bits[i] = byte & (0x80 >> (i % 8));
        }
        return bits;
    }
    // The "all defined" byte, then a bit vector unless it is set.
    std::vector<bool> Defined(size_t n) { return Byte() ? std::vector<bool>(n, true) : Bits(n); }
    void Expect(uint64_t id, const char* reason) {
        if (Number() != id) Fail(reason);
    }

private:
    std::string_view bytes_;
    size_t base_;
    size_t pos_ = 0;
};

// Reads the flags of all n items first, then a CRC only for those flagged; the others stay empty
// rather than zero.
std::vector<std::optional<uint32_t>> Digests(Cursor& c, size_t n) {
    const std::vector<bool> defined = c.Defined(n);
    std::vector<std::optional<uint32_t>> crcs(n);
    for (size_t i = 0; i < n; ++i)
        if (defined[i]) crcs[i] = c.U32();
    return crcs;
}

void ParsePackInfo(Cursor& c, Streams& s, const HeaderLimits& limits) {
    s.packPos = c.Number();
    const size_t n = c.Count(limits.packedStreams, "more packed streams than the archive has bytes for");
    // Records other than sizes and CRCs are skipped by their own length.
    for (uint64_t id = c.Number(); id != id::kEnd; id = c.Number()) {
        if (id == id::kSize) {
            s.packSizes.resize(n);
            for (auto& size : s.packSizes) size = c.Number();
        } else if (id == id::kCrc) {
            Digests(c, n);  // whole-stream CRCs: the members' own are checked instead
        } else {
            c.Property();
        }
    }
    // With no packed streams the size record may be absent, since zero sizes then match n.
    if (s.packSizes.size() != n) c.Fail("pack info without its sizes");
}

// Reads one folder's coders, bind pairs and packed streams. The unpack sizes are only given room
// here, one per out stream; ParseUnpackInfo fills them and sets firstPackStream, because the sizes
// come after the last folder.
Folder ParseFolder(Cursor& c) {
    Folder f;
    const uint64_t coders = c.Number();
    if (coders == 0 || coders > kMaxFolderStreams) c.Fail("a folder with no coder or too many");
    uint64_t inTotal = 0, outTotal = 0;
    for (uint64_t i = 0; i < coders; ++i) {
        Coder coder;
        const uint8_t flags = c.Byte();
        // The low four bits are the method id's length, 0x10 says stream counts follow and 0x20
        // says properties follow.
        if (flags & 0xC0) c.Fail("a coder with reserved flags");
        coder.method = std::string(c.Bytes(flags & 0x0F));
        if (flags & 0x10) {
            const uint64_t in = c.Number(), out = c.Number();
            // Checked before the counts are narrowed to 32 bits and added to the totals.
            if (in > kMaxFolderStreams || out > kMaxFolderStreams) c.Fail("a coder with too many streams");
            coder.inStreams = static_cast<uint32_t>(in);
            coder.outStreams = static_cast<uint32_t>(out);
        }
        if (flags & 0x20) coder.properties = std::string(c.Bytes(c.Number()));
        inTotal += coder.inStreams;
        outTotal += coder.outStreams;
        f.coders.push_back(std::move(coder));
    }
    // Having at least as many in streams as out streams leaves at least one packed stream, so the
    // subtraction below cannot wrap.
    if (outTotal == 0 || inTotal < outTotal || inTotal > kMaxFolderStreams || outTotal > kMaxFolderStreams)
        c.Fail("a folder whose coders' streams do not bind");
    std::vector<bool> inBound(inTotal), outBound(outTotal);
    // All out streams but one are bound to an in stream; the one left over is the folder's output.
    for (uint64_t i = 0; i + 1 < outTotal; ++i) {
        const uint64_t in = c.Number(), out = c.Number();
        // Refusing a stream bound twice is what leaves exactly one out stream free, so the search
        // below finds it.
        if (in >= inTotal || out >= outTotal || inBound[in] || outBound[out]) c.Fail("a bind pair out of range");
        inBound[in] = outBound[out] = true;
        f.bindPairs.emplace_back(in, out);
    }
    f.mainOutStream = static_cast<size_t>(std::find(outBound.begin(), outBound.end(), false) - outBound.begin());
    // In streams that no pair feeds take packed data: 7 in and 4 out streams have 3 pairs, which
    // leaves 4 packed streams.
    const uint64_t packed = inTotal - (outTotal - 1);
    // A single packed stream's index is not written in the header; it is the one in stream left
    // unbound. Several are listed in order.
    if (packed == 1) {
        f.packedStreams.push_back(
            static_cast<uint64_t>(std::find(inBound.begin(), inBound.end(), false) - inBound.begin()));
    } else {
        for (uint64_t i = 0; i < packed; ++i) {
            const uint64_t in = c.Number();
            if (in >= inTotal || inBound[in]) c.Fail("a packed stream out of range");
            f.packedStreams.push_back(in);
        }
    }
    f.unpackSizes.resize(outTotal);
    return f;
}

void ParseUnpackInfo(Cursor& c, Streams& s) {
    c.Expect(id::kFolder, "unpack info without its folders");
    // Each folder uses a packed stream at least.
    const size_t n = c.Count(s.packSizes.size(), "folders use more packed streams than there are");
    if (c.Byte() != 0) c.Fail("folders kept outside the header");
    // Folders take their packed streams consecutively, so this running index gives each folder its
    // first one.
    size_t pack = 0;
    for (size_t i = 0; i < n; ++i) {
        s.folders.push_back(ParseFolder(c));
        s.folders.back().firstPackStream = pack;
        pack += s.folders.back().packedStreams.size();
    }
    // PackedSize indexes packSizes without a check of its own and relies on this one.
    if (pack > s.packSizes.size()) c.Fail("folders use more packed streams than there are");
    c.Expect(id::kCodersUnpackSize, "unpack info without its sizes");
    for (auto& f : s.folders)
        for (auto& size : f.unpackSizes) size = c.Number();
    for (uint64_t id = c.Number(); id != id::kEnd; id = c.Number()) {
        if (id == id::kCrc) {
            const auto crcs = Digests(c, n);
            for (size_t i = 0; i < n; ++i) s.folders[i].crc = crcs[i];
        } else {
            c.Property();
        }
    }
}

// Splits the folders' output into streams, appending one entry to sizes and one to crcs per
// stream, in folder order. The id read last is carried from the counts to the sizes to the CRCs,
// so the three steps must keep this order.
void ParseSubStreamsInfo(Cursor& c, Streams& s, const HeaderLimits& limits) {
    const size_t folders = s.folders.size();
    // Without a count record each folder holds one stream.
    s.unpackStreams.assign(folders, 1);
    uint64_t id = c.Number();
    for (; id != id::kCrc && id != id::kSize && id != id::kEnd; id = c.Number()) {
        if (id != id::kNumUnpackStream) {
            c.Property();
            continue;
        }
        // Every stream but a folder's last takes a size of at least one byte below.
        const uint64_t most = c.Left() + folders;
        uint64_t total = 0;
        for (auto& n : s.unpackStreams) {
            n = c.Number();
            // total never exceeds the limit, so the subtraction cannot wrap.
            c.Within(n, limits.members - total, "more streams than the packed header's size allows");
            if (n > most - total) c.Fail("more streams than the header could size");
            total += n;
        }
    }
    for (size_t f = 0; f < folders; ++f) {
        const uint64_t n = s.unpackStreams[f];
        // A folder without streams has no entry, and no size is read for it.
        if (n == 0) continue;
        if (n > 1 && id != id::kSize) c.Fail("a folder of several streams without their sizes");
        const uint64_t folderSize = s.folders[f].UnpackSize();
        uint64_t sum = 0;
        for (uint64_t j = 1; j < n; ++j) {
            const uint64_t size = c.Number();
            // Comparing with what remains avoids adding sizes that could overflow, and keeps the
            // remainder below from wrapping.
            if (size > folderSize - sum) c.Fail("streams larger than their folder");
            sum += size;
            s.sizes.push_back(size);
        }
        // The last stream's size is not written: a folder of 100 bytes with sizes 30 and 50 leaves
        // 20.
        s.sizes.push_back(folderSize - sum);
    }
    // Only a size record is used up here; a CRC or end id is still waiting for the loop below.
    if (id == id::kSize) id = c.Number();

    // CRCs are given for the streams whose folder's CRC does not serve as theirs.
    size_t unknown = 0;
    for (size_t f = 0; f < folders; ++f)
        if (s.unpackStreams[f] != 1 || !s.folders[f].crc) unknown += static_cast<size_t>(s.unpackStreams[f]);
    std::vector<std::optional<uint32_t>> digests;
    for (; id != id::kEnd; id = c.Number()) {
        if (id == id::kCrc)
            digests = Digests(c, unknown);
        else
            c.Property();
    }
    // Counts only streams that needed a CRC of their own, so it steps through digests while
    // folders with a usable CRC are passed over. Without a CRC record these streams get an empty
    // value.
    size_t next = 0;
    for (size_t f = 0; f < folders; ++f) {
        if (s.unpackStreams[f] == 1 && s.folders[f].crc) {
            s.crcs.push_back(s.folders[f].crc);
            continue;
        }
        for (uint64_t j = 0; j < s.unpackStreams[f]; ++j, ++next)
            s.crcs.push_back(next < digests.size() ? digests[next] : std::nullopt);
    }
}

// Streams info from after its id to its kEnd. Without substreams info each folder holds one
// stream, which its own size and CRC describe.
Streams ParseStreams(Cursor& c, const HeaderLimits& limits) {
    Streams s;
    // Each section is optional but their order is fixed: an id that is not the expected one is
    // kept for the next test, and what is left at the end must be kEnd.
    uint64_t id = c.Number();
    if (id == id::kPackInfo) {
        ParsePackInfo(c, s, limits);
        id = c.Number();
    }
    if (id == id::kUnpackInfo) {
        ParseUnpackInfo(c, s);
        id = c.Number();
    }
    if (id == id::kSubStreamsInfo) {
        ParseSubStreamsInfo(c, s, limits);
        id = c.Number();
    } else {
        s.unpackStreams.assign(s.folders.size(), 1);
        for (const auto& f : s.folders) {
            s.sizes.push_back(f.UnpackSize());
            s.crcs.push_back(f.crc);
        }
    }
    if (id != id::kEnd) c.Fail("an unknown record in the streams info");
    return s;
}

}  // namespace

// Finds the files' properties; their values are read file by file. Counting alone stops after
// the files' count.
struct FilesParser {
    static void Parse(Cursor& c, Files& files, const HeaderLimits& limits, bool countOnly) {
        const uint64_t count = c.Number();
        c.Within(count, limits.members, "more files than the packed header's size allows");
        if (countOnly) return;
        // A file takes at least its name's terminating zero, two bytes.
        if (count > c.Left() / 2) c.Fail("more files than the header could name");
        const size_t n = files.count_ = static_cast<size_t>(count);
        // Without the record below, each file counts as having a stream.
        files.emptyStream_.assign(n, false);
        for (uint64_t type = c.Number(); type != id::kEnd; type = c.Number()) {
            // Reads stay inside this property, and whatever a case leaves unread is already
            // skipped in c.
            Cursor p = c.Property();
            switch (type) {
                case id::kEmptyStream: files.emptyStream_ = p.Bits(n); break;
                case id::kEmptyFile:
                    // This vector has one bit per file without a stream, not per file, so it
                    // depends on kEmptyStream having been read before it.
                    files.emptyFile_ = p.Bits(
                        static_cast<size_t>(std::count(files.emptyStream_.begin(), files.emptyStream_.end(), true)));
                    break;
                case id::kName:
                    if (p.Byte() != 0) p.Fail("names kept outside the header");
                    files.names_ = Column(p, {});  // one name for every file
                    break;
                case id::kMTime:
                case id::kWinAttributes: {
                    std::vector<bool> defined = p.Defined(n);
                    if (p.Byte() != 0) p.Fail("file times or attributes kept outside the header");
                    (type == id::kMTime ? files.mtimes_ : files.attributes_) = Column(p, std::move(defined));
                    break;
                }
                default: break;  // times of creation and access, anti-items, padding: not shown
            }
        }
    }

    static FileColumn Column(Cursor& p, std::vector<bool> defined) {
        // Taken first because Bytes moves the cursor to the property's end.
        const size_t at = p.Pos();
        return {p.Bytes(p.Left()), at, 0, std::move(defined)};
    }
};

namespace {

// Runs a parser and turns its exceptions into an empty result with damage filled in, so neither
// kind leaves the entry points. damage is untouched on success.
template <typename T, typename Parse>
std::optional<T> Guarded(HeaderDamage& damage, Parse parse) {
    try {
        return parse();
    } catch (const Damage& d) {
        damage = {d.at, d.reason};
    } catch (const std::bad_alloc&) {
        // Running out of memory has no place in the header, so the position is 0.
        damage = {0, "the header needs more memory than there is"};
    }
    return std::nullopt;
}

}  // namespace

HeaderKind KindOf(std::string_view bytes) {
    if (bytes.empty()) return HeaderKind::Other;
    if (bytes[0] == id::kHeader) return HeaderKind::Plain;
    if (bytes[0] == id::kEncodedHeader) return HeaderKind::Encoded;
    return HeaderKind::Other;
}

namespace {

// A plain header; counting alone, up to its files' count.
Header Parse(std::string_view bytes, const HeaderLimits& limits, bool countOnly) {
    Cursor c(bytes);
    c.Expect(id::kHeader, "no header record");
    Header h;
    uint64_t id = c.Number();
    if (id == id::kArchiveProperties) {
        while (c.Number() != id::kEnd) c.Property();
        id = c.Number();
    }
    if (id == id::kAdditionalStreamsInfo) {
        // Parsed only to move past it; the result is dropped.
        ParseStreams(c, limits);
        id = c.Number();
    }
    if (id == id::kMainStreamsInfo) {
        h.streams = ParseStreams(c, limits);
        id = c.Number();
    }
    if (id == id::kFilesInfo) {
        FilesParser::Parse(c, h.files, limits, countOnly);
        // The streams before the files have been parsed in full by now, so their limits are
        // checked when counting too. The files' properties stay unread.
        if (countOnly) return h;
        id = c.Number();
    }
    if (id != id::kEnd) c.Fail("an unknown record in the header");
    return h;
}

}  // namespace

std::optional<Header> ParseHeader(std::string_view bytes, HeaderDamage& damage, const HeaderLimits& limits) {
    return Guarded<Header>(damage, [&] { return Parse(bytes, limits, false); });
}

std::optional<Streams> ParseEncodedHeader(std::string_view bytes, HeaderDamage& damage, const HeaderLimits& limits) {
    return Guarded<Streams>(damage, [&] {
        Cursor c(bytes);
        c.Expect(id::kEncodedHeader, "no packed header record");
        return ParseStreams(c, limits);
    });
}

// Meant for a header's first bytes, before the rest is at hand: a parse that runs out of bytes is
// an expected result, not damage. damage is written only for Over.
Counted CountsSoFar(std::string_view headerStart, const HeaderLimits& limits, HeaderDamage& damage) {
    try {
        Parse(headerStart, limits, true);
        return Counted::Within;
    } catch (const Damage& d) {
        // Any other failure may come from the cut, so it settles nothing.
        if (!d.overLimit) return Counted::NotYet;
        damage = {d.at, d.reason};
        return Counted::Over;
    } catch (const std::bad_alloc&) {
        return Counted::NotYet;
    }
}

// Gives the next file's values, keeping a separate position in each column, so files come strictly
// in order. Call it no more than count_ times: the index into emptyStream_ is not checked. After
// false, file may be partly filled.
bool Files::Next(File& file, HeaderDamage& damage) {
    const size_t i = next_++;
    try {
        file.hasStream = !emptyStream_[i];
        file.emptyFile = false;
        // nextEmpty_ moves only for files without a stream, matching how emptyFile_ was read.
        if (!file.hasStream) file.emptyFile = nextEmpty_ < emptyFile_.size() && emptyFile_[nextEmpty_++];
        file.name.clear();
        if (!names_.bytes.empty()) {
            // Starts where the last name ended, with a base that keeps reported positions
            // header-wide.
            Cursor c(names_.bytes.substr(names_.pos), names_.at + names_.pos);
            std::u16string name;
            for (;;) {
                const uint8_t low = c.Byte();
                const auto unit = static_cast<char16_t>(low | c.Byte() << 8);
                if (unit == 0) break;
                name += unit;
            }
            // Pos is header-wide, so the column's own start is taken off again.
            names_.pos = c.Pos() - names_.at;
            file.name = Utf16ToUtf8(name);
        }
        file.mtime.reset();
        // An absent record leaves defined empty, so the file has no time.
        if (i < mtimes_.defined.size() && mtimes_.defined[i]) {
            Cursor c(mtimes_.bytes.substr(mtimes_.pos), mtimes_.at + mtimes_.pos);
            file.mtime = c.U64();
            // Only files with a time take up room: if files 0 and 2 have one, file 2's is at byte
            // 8.
            mtimes_.pos += 8;
        }
        file.attributes.reset();
        if (i < attributes_.defined.size() && attributes_.defined[i]) {
            Cursor c(attributes_.bytes.substr(attributes_.pos), attributes_.at + attributes_.pos);
            file.attributes = c.U32();
            attributes_.pos += 4;
        }
    } catch (const Damage& d) {
        damage = {d.at, d.reason};
        return false;
    }
    return true;
}

// Adds up the packed streams of folder f, which lie side by side in packSizes from firstPackStream
// on. f must be a valid folder index.
uint64_t PackedSize(const Streams& streams, size_t f) {
    const Folder& folder = streams.folders[f];
    uint64_t sum = 0;
    for (size_t i = 0; i < folder.packedStreams.size(); ++i) sum += streams.packSizes[folder.firstPackStream + i];
    return sum;
}

}  // namespace skiffrail::sevenzip
