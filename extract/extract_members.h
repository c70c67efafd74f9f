// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/archive_source.h"
#include "codecs/member_decoders.h"
#include "core/listing_state.h"
#include "extract/member_sink.h"
#include "readers/member_places.h"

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

struct ExtractRun;

// The code on libraries that a program which only lists never maps (libbz2, libzstd, libmspack):
// a program that takes members out hands LinkedExtractLibraries() (formats/) to its runs, and
// formats reach that code only through it.
struct ExtractLibraries {
    std::unique_ptr<MemberDecoder> (*bzip2)(uint64_t size) = nullptr;
    std::unique_ptr<MemberDecoder> (*zstandard)(uint64_t size) = nullptr;
    // Cabinet members, through libmspack.
    void (*cabinetMembers)(const ExtractRun& run, const std::vector<MemberToExtract>& members) = nullptr;
};

// One extraction: the archive's source, where the bytes go, and the run's state. A source whose
// reads fail ends the run through thread (its text then names why); a stop request (Aborted)
// ends it after the piece being written.
struct ExtractRun {
    ArchiveSource& source;
    MemberSink& sink;
    TThreadInfo& thread;
    const ExtractLibraries& libraries;
    // Hears how each member ended, in the order taken.
    std::function<void(const MemberToExtract&, const MemberReport&)> report;
    // What the listing kept of the archive as a whole for its format (MemberPlaces::extras).
    const ArchiveExtras* extras = nullptr;
};

// Where a member's data lies, how it is coded, and the CRC it must have (none for a format that
// keeps none).
struct MemberData {
    uint64_t start = 0;
    std::unique_ptr<MemberDecoder> decoder;
    std::optional<uint32_t> crc;
};

// What the member loop asks of a format: each member's data, found from its headers.
class MemberDataFinder {
public:
    virtual ~MemberDataFinder() = default;
    // The member's data, read from the run's source; nothing, with why, for a member that cannot
    // come out. A failed read leaves the source's ReadFailed set.
    virtual std::optional<MemberData> FindMemberData(const ExtractRun& run, const MemberToExtract& m,
                                                     std::string& why) const = 0;
};

// Takes the members out one by one in the order given (archive order, so that a web source reads
// forward over its one connection), each read from where its data lies for its compressed size.
// Stops at a stop request or a failed read; a member that fails on its own (an unknown method, a
// refused name) leaves the others to go on.
void ExtractEachMember(const ExtractRun& run, const MemberDataFinder& format,
                       const std::vector<MemberToExtract>& members);

// How a member that came out whole in written bytes with crc compares with what its archive
// says: Extracted, or Damaged naming the size or the CRC (checked when expected is given).
MemberReport CheckedMember(uint64_t written, uint32_t crc, const MemberToExtract& m, std::optional<uint32_t> expected);

// What the sink keeps of a member that ended with status.
MemberSink::End SinkEndOf(MemberStatus status);

}  // namespace skiffrail
