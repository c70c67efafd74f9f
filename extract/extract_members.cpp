#include "extract/extract_members.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "extract/arj_decoder.h"
#include "extract/member_decoders.h"
#include "readers/tar_header.h"
#include "readers/zip_format.h"

namespace skiffrail {

namespace {

constexpr uint64_t kPiece = 1 << 20;  // compressed bytes read at a time

uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32At(const uint8_t* p) { return static_cast<uint32_t>(U16At(p)) | static_cast<uint32_t>(U16At(p + 2)) << 16; }

std::string Hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

// Where a member's data lies and how it is coded, from its headers read again.
struct DataPlace {
    uint64_t start = 0;
    std::unique_ptr<MemberDecoder> decoder;
};

// ZIP: the local header gives the name's and extra field's lengths (the central directory's may
// differ), the flags and the method.
std::optional<DataPlace> ZipDataPlace(ArchiveSource& source, const MemberToExtract& m, std::string& why) {
    uint8_t h[zip::local::kFixedSize];
    source.Read(m.place.header, sizeof h, h);
    if (source.ReadFailed()) return std::nullopt;
    if (U32At(h) != zip::kLocalHeader) {
        why = "no local header where the member begins";
        return std::nullopt;
    }
    const uint16_t flags = U16At(h + zip::local::kFlags);
    const uint16_t method = U16At(h + zip::local::kMethod);
    if ((flags & 1) || method == 99) {
        why = "encrypted (" + ZipMethodName(method) + "), which is not supported";
        return std::nullopt;
    }
    DataPlace place;
    place.start = m.place.header + zip::local::kFixedSize + U16At(h + zip::local::kNameLength) +
                  U16At(h + zip::local::kExtraLength);
    place.decoder = ZipMethodDecoder(method, m.size, why);
    if (!place.decoder) return std::nullopt;
    return place;
}

// ARJ: the basic header gives the flags and the method; the listing found where the data begins.
std::optional<DataPlace> ArjDataPlace(ArchiveSource& source, const MemberToExtract& m, std::string& why) {
    uint8_t h[12];
    source.Read(m.place.header, sizeof h, h);
    if (source.ReadFailed()) return std::nullopt;
    if (U16At(h) != 0xEA60) {
        why = "no ARJ header where the member begins";
        return std::nullopt;
    }
    const uint8_t flags = h[8], method = h[9];
    if (flags & 0x01) {
        why = "encrypted (garbled), which is not supported";
        return std::nullopt;
    }
    DataPlace place{m.place.data, ArjMethodDecoder(method, m.size, why)};
    if (!place.decoder) return std::nullopt;
    return place;
}

// RAR 4: the file header gives the flags and the method (0x30 stores); the listing found where
// the data begins.
std::optional<DataPlace> Rar4DataPlace(ArchiveSource& source, const MemberToExtract& m, std::string& why) {
    constexpr size_t kFlags = 3, kMethod = 25;
    constexpr uint16_t kEncrypted = 0x04;
    constexpr uint8_t kStored = 0x30;
    uint8_t h[kMethod + 1];
    source.Read(m.place.header, sizeof h, h);
    if (source.ReadFailed()) return std::nullopt;
    if (U16At(h + kFlags) & kEncrypted) {
        why = "encrypted, which is not supported";
        return std::nullopt;
    }
    if (h[kMethod] != kStored) {
        why = "the RAR compression method " + std::to_string(h[kMethod] - kStored) + " is not supported";
        return std::nullopt;
    }
    return DataPlace{m.place.data, StoredDecoder()};
}

// RAR 5: the file header's compression information gives the method (0 stores), and an
// encryption record in its extra area says the data is encrypted.
std::optional<DataPlace> Rar5DataPlace(ArchiveSource& source, const MemberToExtract& m, std::string& why) {
    // The listing read the header whole; the one read again here holds what its fields need.
    const uint64_t size = std::min<uint64_t>(m.place.data - m.place.header, 1 << 16);
    std::vector<uint8_t> h(static_cast<size_t>(size));
    source.Read(m.place.header, size, h.data());
    if (source.ReadFailed()) return std::nullopt;
    size_t pos = 4;
    auto vint = [&] {
        uint64_t v = 0;
        for (int shift = 0; pos < h.size() && shift < 64; shift += 7) {
            const uint8_t b = h[pos++];
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        return v;
    };
    vint();  // the header's size
    vint();  // its type
    const uint64_t flags = vint();
    const uint64_t extraSize = (flags & 0x01) ? vint() : 0;
    if (flags & 0x02) vint();  // the data's size
    const uint64_t fileFlags = vint();
    vint();  // the unpacked size
    vint();  // the attributes
    pos += ((fileFlags & 0x02) ? 4 : 0) + ((fileFlags & 0x04) ? 4 : 0);
    const uint64_t method = vint() >> 7 & 7;
    // Extra records: each its size, then its type; type 1 encrypts the data.
    for (size_t at = extraSize < h.size() ? h.size() - static_cast<size_t>(extraSize) : h.size(); at < h.size();) {
        pos = at;
        const uint64_t recordSize = vint();
        const size_t next = pos + static_cast<size_t>(std::min<uint64_t>(recordSize, h.size()));
        if (vint() == 1) {
            why = "encrypted, which is not supported";
            return std::nullopt;
        }
        at = std::max(next, at + 1);
    }
    if (method != 0) {
        why = "the RAR compression method " + std::to_string(method) + " is not supported";
        return std::nullopt;
    }
    return DataPlace{m.place.data, StoredDecoder()};
}

// TAR: the member's own header tells a hard link and an old GNU sparse file; the listing found
// where the data (or a symbolic link's target) lies.
std::optional<DataPlace> TarDataPlace(ArchiveSource& source, const MemberToExtract& m, std::string& why) {
    uint8_t h[tar::kBlock];
    source.Read(m.place.header, sizeof h, h);
    if (source.ReadFailed()) return std::nullopt;
    if (tar::HeaderKind(h) == tar::Kind::None) {
        why = "no TAR header where the member begins";
        return std::nullopt;
    }
    const char type = static_cast<char>(h[tar::field::kTypeFlag]);
    if (type == tar::kHardLink) {
        why = "a hard link, whose data is another member's, which is not supported";
        return std::nullopt;
    }
    // Holes are not stored: the stored bytes are shorter than the file.
    if (type == tar::kGnuSparse || m.size != m.compressed) {
        why = "a sparse file, which is not supported";
        return std::nullopt;
    }
    return DataPlace{m.place.data, StoredDecoder()};
}

// ISO 9660: the listing found where the data lies, when it lies in one run.
std::optional<DataPlace> IsoDataPlace(const MemberToExtract& m, std::string& why) {
    if (m.place.data == kNoMemberData) {
        why = "a symbolic link or a file in extents apart, which is not supported";
        return std::nullopt;
    }
    return DataPlace{m.place.data, StoredDecoder()};
}

std::optional<DataPlace> FindDataPlace(const ExtractRun& run, const MemberToExtract& m, std::string& why) {
    if (run.format == "ARJ") return ArjDataPlace(run.source, m, why);
    if (run.format == "RAR") return Rar4DataPlace(run.source, m, why);
    if (run.format == "RAR5") return Rar5DataPlace(run.source, m, why);
    if (run.format == "TAR") return TarDataPlace(run.source, m, why);
    if (run.format == "ISO9660") return IsoDataPlace(m, why);
    return ZipDataPlace(run.source, m, why);
}

// The member's CRC for ARJ, which the listing does not keep, from the basic header.
uint32_t ArjCrc(ArchiveSource& source, const MemberToExtract& m) {
    uint8_t crc[4];
    source.Read(m.place.header + 24, 4, crc);
    return U32At(crc);
}

// archiveSize: the source's size (-1 when unknown), asked by the first member that gets this far
// and kept for the others (a local file's size costs a system call each time).
MemberReport ExtractOne(const ExtractRun& run, const MemberToExtract& m, std::optional<int64_t>& archiveSize) {
    ArchiveSource& source = run.source;
    std::string why;
    std::optional<DataPlace> place = FindDataPlace(run, m, why);
    // TAR and ISO 9660 keep no CRC: their members are checked by size alone.
    const bool hasCrc = run.format != "TAR" && run.format != "ISO9660";
    const uint32_t expectedCrc = run.format == "ARJ" ? ArjCrc(source, m) : m.crc;
    if (source.ReadFailed()) return {MemberStatus::Failed, run.thread.EndText()};
    if (!place) return {MemberStatus::Failed, why};
    if (!archiveSize) archiveSize = source.Size();
    const int64_t archiveBytes = *archiveSize;
    if (archiveBytes >= 0 && (place->start > static_cast<uint64_t>(archiveBytes) ||
                              m.compressed > static_cast<uint64_t>(archiveBytes) - place->start))
        return {MemberStatus::Failed, "its data runs past the end of the archive"};

    switch (run.sink.Begin(m, why)) {
        case MemberSink::Start::Skip: return {MemberStatus::Skipped, {}};
        case MemberSink::Start::Refuse: return {MemberStatus::Failed, why};
        case MemberSink::Start::Write: break;
    }
    // The data comes in few large requests, and nothing past it.
    source.ReadAhead(place->start, m.compressed);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t written = 0;
    std::string sinkWhy;
    // Nothing past the member's size is written: the free space was checked for that size, and
    // a small member must not unpack to fill the disk.
    bool overrun = false;
    const MemberDecoder::Emit emit = [&](const uint8_t* data, size_t count) {
        if (count > m.size - written) {
            overrun = true;
            return false;
        }
        crc = crc32_z(crc, data, count);
        written += count;
        return run.sink.Write(data, count, sinkWhy);
    };
    std::vector<uint8_t> piece(static_cast<size_t>(std::min(kPiece, std::max<uint64_t>(m.compressed, 1))));
    MemberReport report;
    for (uint64_t done = 0;;) {
        if (run.thread.StopRequested()) {
            report = {MemberStatus::Stopped, "stopped"};
            break;
        }
        const uint64_t count = std::min<uint64_t>(piece.size(), m.compressed - done);
        if (count) source.Read(place->start + done, count, piece.data());
        if (source.ReadFailed()) {
            report = {MemberStatus::Failed, run.thread.StopRequested() ? "stopped" : run.thread.EndText()};
            if (run.thread.StopRequested()) report.status = MemberStatus::Stopped;
            break;
        }
        done += count;
        const bool last = done == m.compressed;
        if (!place->decoder->Decode(piece.data(), static_cast<size_t>(count), last, emit, why)) {
            if (overrun)
                report = {MemberStatus::Damaged, "the data decodes to more than the member's size"};
            else
                report = {why.empty() ? MemberStatus::Failed : MemberStatus::Damaged, why.empty() ? sinkWhy : why};
            break;
        }
        if (last) break;
    }
    source.ReadAhead(0, 0);

    if (report.status == MemberStatus::Extracted)
        report =
            CheckedMember(written, static_cast<uint32_t>(crc), m, hasCrc ? std::optional(expectedCrc) : std::nullopt);
    if (!run.sink.Finish(SinkEndOf(report.status), why) && report.status != MemberStatus::Stopped)
        report = {MemberStatus::Failed, why};
    return report;
}

}  // namespace

MemberReport CheckedMember(uint64_t written, uint32_t crc, const MemberToExtract& m, std::optional<uint32_t> expected) {
    if (written != m.size)
        return {MemberStatus::Damaged, "its size is " + std::to_string(written) + ", not " + std::to_string(m.size)};
    if (expected && crc != *expected)
        return {MemberStatus::Damaged, "its CRC is " + Hex8(crc) + ", not " + Hex8(*expected)};
    return {};
}

MemberSink::End SinkEndOf(MemberStatus status) {
    return status == MemberStatus::Extracted ? MemberSink::End::Good
           : status == MemberStatus::Damaged ? MemberSink::End::Damaged
                                             : MemberSink::End::Dropped;
}

void ExtractMembers(const ExtractRun& run, const std::vector<MemberToExtract>& members) {
    if (run.format == "MSCAB") {
        ExtractCabinetMembers(run, members);
        return;
    }
    if (run.format == "7Z") {
        ExtractSevenZipMembers(run, members);
        return;
    }
    std::optional<int64_t> archiveSize;
    for (const MemberToExtract& m : members) {
        if (run.thread.StopRequested()) break;
        const MemberReport report = ExtractOne(run, m, archiveSize);
        if (run.report) run.report(m, report);
        if (report.status == MemberStatus::Stopped || run.source.ReadFailed()) break;
    }
}

}  // namespace skiffrail
