// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/extract_members.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace skiffrail {

namespace {

// Takes archive members out one at a time, from compressed data in the source to checked bytes in
// the sink. ExtractEachMember walks the list and passes each member to ExtractOne, which asks the
// format for the data's place and decoder, lets the sink accept or refuse, then reads and decodes
// piece by piece. Output flows through the emit callback, which counts it and sums the CRC on its
// way to the sink. Once the sink has answered Write, each way out of the decode loop leads to its
// Finish.
constexpr uint64_t kPiece = 1 << 20;  // compressed bytes read at a time

std::string Hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

// archiveSize: the source's size (-1 when unknown), asked by the first member that gets this far
// and kept for the others (a local file's size costs a system call each time).
MemberReport ExtractOne(const ExtractRun& run, const MemberDataFinder& format, const MemberToExtract& m,
                        std::optional<int64_t>& archiveSize) {
    ArchiveSource& source = run.source;
    std::string why;
    std::optional<MemberData> place = format.FindMemberData(run, m, why);
    // Asked before place is looked at: a failed read also gives no place, and then the thread's
    // text holds the reason, not why.
    if (source.ReadFailed()) return {MemberStatus::Failed, run.thread.EndText()};
    if (!place) return {MemberStatus::Failed, why};
    if (!archiveSize) archiveSize = source.Size();
    const int64_t archiveBytes = *archiveSize;
    // The start is compared first so that the subtraction cannot wrap, and no sum is made that
    // could overflow. With 1000 archive bytes and a start of 900, 100 remain, so 200 compressed
    // bytes are refused.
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
        // written never passes m.size, so the subtraction cannot wrap. With size 10 and 8 written,
        // a count of 3 exceeds the 2 left and the whole piece is turned away.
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
        // An empty member gives count 0 and last at once: nothing is read, but the decoder still
        // gets its one final call.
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
            // Tested first because a refusing emit leaves both reasons unset when the size was
            // exceeded.
            if (overrun)
                report = {MemberStatus::Damaged, "the data decodes to more than the member's size"};
            else
                report = {why.empty() ? MemberStatus::Failed : MemberStatus::Damaged, why.empty() ? sinkWhy : why};
            break;
        }
        if (last) break;
    }
    source.ReadAhead(0, 0);

    // The status is still the default Extracted only when the loop ended on the last piece.
    if (report.status == MemberStatus::Extracted)
        report = CheckedMember(written, static_cast<uint32_t>(crc), m, place->crc);
    // A sink that cannot keep its output turns the result into Failed, but a stop stays a stop so
    // that the caller ends the run.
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

void ExtractEachMember(const ExtractRun& run, const MemberDataFinder& format,
                       const std::vector<MemberToExtract>& members) {
    // Empty means not asked yet, while -1 means asked and unknown, so an unknown size is not asked
    // for again.
    std::optional<int64_t> archiveSize;
    for (const MemberToExtract& m : members) {
        if (run.thread.StopRequested()) break;
        const MemberReport report = ExtractOne(run, format, m, archiveSize);
        // Reported before the loop may end, so the member that was stopped is heard of too; those
        // after it are not.
        if (run.report) run.report(m, report);
        if (report.status == MemberStatus::Stopped || run.source.ReadFailed()) break;
    }
}

}  // namespace skiffrail
