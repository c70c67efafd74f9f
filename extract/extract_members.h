#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "access/archive_source.h"
#include "core/listing_state.h"
#include "extract/member_sink.h"

namespace skiffrail {

// How the extraction of one member ended.
enum class MemberStatus {
    Extracted,
    Skipped,  // an existing file was kept
    Failed,   // refused, unsupported, unreadable or unwritable: nothing of it is left
    Damaged,  // its CRC (or size) does not match
    Stopped,  // the user stopped the extraction while it was being written
};

struct MemberReport {
    MemberStatus status = MemberStatus::Extracted;
    std::string text;  // why, for any status but Extracted and Skipped
};

// One extraction: the archive's source, its format's tag ("ZIP", "MSCAB", "ARJ", "RAR", "TAR",
// "ISO9660", ...), where the bytes go, and the run's state. A source whose reads fail ends the run
// through thread (its text then names why); a stop request (Aborted) ends it after the piece
// being written.
struct ExtractRun {
    ArchiveSource& source;
    std::string format;
    MemberSink& sink;
    TThreadInfo& thread;
    // Hears how each member ended, in the order taken.
    std::function<void(const MemberToExtract&, const MemberReport&)> report;
    // A 7z archive's folders, as its listing kept them (MemberPlaces::sevenZipStreams).
    const sevenzip::Streams* sevenZipStreams = nullptr;
};

// Takes the members out in the order given (archive order, so that a web source reads forward
// over its one connection), each read from where its data lies for its compressed size. Stops
// at a stop request or a failed read; a member that fails on its own (an unknown method, a
// refused name) leaves the others to go on.
void ExtractMembers(const ExtractRun& run, const std::vector<MemberToExtract>& members);

// Cabinets go through libmspack, which reads the cabinet's folders and data blocks itself: the
// members folder by folder, in each by their offsets, so that each folder is decoded once; their
// reports come in the order given.
void ExtractCabinetMembers(const ExtractRun& run, const std::vector<MemberToExtract>& members);

// 7z members come out of their folders, each folder decoded once from its start for the
// members chosen in it.
void ExtractSevenZipMembers(const ExtractRun& run, const std::vector<MemberToExtract>& members);

// How a member that came out whole in written bytes with crc compares with what its archive
// says: Extracted, or Damaged naming the size or the CRC (checked when expected is given).
MemberReport CheckedMember(uint64_t written, uint32_t crc, const MemberToExtract& m, std::optional<uint32_t> expected);

// What the sink keeps of a member that ended with status.
MemberSink::End SinkEndOf(MemberStatus status);

}  // namespace skiffrail
