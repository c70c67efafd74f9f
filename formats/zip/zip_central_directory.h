// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/zip/zip_format.h"
#include "readers/walk.h"

namespace skiffrail::zip {

// Where the central directory lies, from the end-of-central-directory record (or its Zip64
// form): its offset and size as recorded, where it should end (at that record), and the number
// of records it declares.
struct EndRecord {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t directoryEnd = 0;
    uint64_t entries = 0;
};

// The end record of an archive of archiveSize bytes (-1: unknown, then none is found) whose
// walk ends at end; nothing when it has none that can be found. comment, when given, gets the
// archive's comment that follows the record, when it came whole with it.
std::optional<EndRecord> LocateEndRecord(Walk& walk, int64_t archiveSize, uint64_t end, std::string* comment = nullptr);

// Keeps the end record's comment as the archive's. No flag marks its character set: it is taken
// for UTF-8 when it is well-formed as such with a character beyond ASCII, as Unix archivers
// write the system's text.
void KeepArchiveComment(Walk& walk, std::string comment);

// One record of the central directory, decoded.
struct CentralRecord {
    uint64_t at = 0;   // its offset
    uint64_t end = 0;  // the offset after it, its comment included
    uint16_t flags = 0;
    uint32_t stamp = 0;  // DOS date in the upper 16 bits, time in the lower
    MemberSizes sizes;   // with the Zip64 values where the record has them
    uint64_t localHeader = 0;
    // Whether the name and the extra fields were read: false for a record larger than one block
    // read, or cut by the directory's end (its Zip64 values are then not applied).
    bool complete = false;
    std::string name;
    std::string extra;
    // The member's comment, when the whole record came in one read (else empty).
    std::string comment;
};

// The records of a central directory in [from, stop), in order, read through windows of up to
// one block read; a record that does not fit in the window is read anew at its own offset.
class CentralRecords {
public:
    enum class Step { Record, End, Broken };

    CentralRecords(Walk& walk, uint64_t from, uint64_t stop) : walk_(walk), pos_(from), stop_(stop) {}

    // Record with the next one decoded into record; End at stop; Broken where no record begins
    // (another signature, or too few bytes before stop for a record's fixed part).
    Step Next(CentralRecord& record);
    // Reads the window anew at the next record, after another read took its place.
    void Reread() { view_ = BlockView(); }

private:
    void ReadWindow();

    Walk& walk_;
    uint64_t pos_;
    uint64_t stop_;
    uint64_t window_ = 0;
    BlockView view_;
};

// The fast listing: the members from the central directory alone, read in one or a few large
// blocks, for a source where each read costs a round trip. They are the walk's rows only when
// the directory adds up: it lies right before its end record, holds the number of records that
// record declares, and names members that follow one another from the archive's first byte,
// each with room for its name and data before the next. False, with nothing listed, when it
// does not; true when the listing ended here (also when a read failed or a stop came).
bool ListFromCentralDirectory(Walk& walk, int64_t archiveSize, uint64_t end);

}  // namespace skiffrail::zip
