// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/zip/zip_central_directory.h"

#include <algorithm>
#include <utility>

#include "core/utf8_text.h"

namespace skiffrail::zip {

namespace {

// The Zip64 end record's values, when the locator right before the end record at record leads
// to one.
void ReadZip64EndRecord(Walk& walk, uint64_t record, EndRecord& found) {
    // Cannot wrap below zero: LocateEndRecord calls this only when at least the locator's 20 bytes
    // precede the record.
    const uint64_t locator = record - zip64_locator::kFixedSize;
    const BlockView l = walk.ReadBlock(locator, zip64_locator::kFixedSize);
    // Each early return leaves found with the values of the plain end record.
    if (l.U32(0) != kZip64Locator) return;
    // Bytes in front of an archive whose offsets were not adjusted move the Zip64 end record
    // too; without extensible data it lies right before the locator.
    uint64_t zip64End = l.U64(zip64_locator::kEndRecordOffset);
    // With the locator at 1000, the second place tried is 1000 - 56 = 944. The size test keeps
    // that subtraction from wrapping.
    if (walk.ReadBlock(zip64End, 4).U32(0) != kZip64EndOfCentralDirectory && locator >= zip64_end::kFixedSize)
        zip64End = locator - zip64_end::kFixedSize;
    const BlockView e = walk.ReadBlock(zip64End, zip64_end::kFixedSize);
    if (e.U32(0) != kZip64EndOfCentralDirectory) return;
    found.size = e.U64(zip64_end::kDirectorySize);
    found.offset = e.U64(zip64_end::kDirectoryOffset);
    found.entries = e.U64(zip64_end::kTotalEntries);
    // The directory now ends at the Zip64 end record, which lies between it and the plain one.
    // ListFromCentralDirectory compares offset + size with this value, so it must move along with
    // them.
    found.directoryEnd = zip64End;
}

}  // namespace

std::optional<EndRecord> LocateEndRecord(Walk& walk, int64_t archiveSize, uint64_t end, std::string* comment) {
    // The signed comparison also turns away an unknown size of -1.
    if (archiveSize < static_cast<int64_t>(end_record::kFixedSize)) return std::nullopt;
    // The record ends the archive; its comment, up to 65,535 bytes, comes last. A record whose
    // comment does not reach the end is taken only when no exact one exists.
    const auto record = [comment](const BlockView& b, size_t i, uint64_t at) {
        EndRecord r;
        r.directoryEnd = at;
        r.size = b.U32(i + end_record::kDirectorySize);
        r.offset = b.U32(i + end_record::kDirectoryOffset);
        r.entries = b.U16(i + end_record::kTotalEntries);
        const size_t length = b.U16(i + end_record::kCommentLength);
        // Each call overwrites the comment, so it belongs to the record taken last. One that runs
        // past the block is given as empty, not cut short.
        if (comment)
            *comment = i + end_record::kFixedSize + length <= b.Count() ? b.Text(i + end_record::kFixedSize, length)
                                                                        : std::string();
        return r;
    };
    // With end at 1000, a record at 970 is exact when its comment length is 8: 970 + 22 + 8 =
    // 1000. This tells a real record from the same four bytes inside a comment.
    const auto exactAt = [end](const BlockView& b, size_t i, uint64_t at) {
        return b.U32(i) == kEndOfCentralDirectory &&
               at + end_record::kFixedSize + b.U16(i + end_record::kCommentLength) == end;
    };
    std::optional<EndRecord> found;
    bool exact = false;
    const uint64_t from = end > kReadBufferSize ? end - kReadBufferSize : 0;
    const BlockView tail = walk.ReadBlock(from, end - from);
    for (size_t i = tail.Count() - end_record::kFixedSize + 1; i-- > 0 && !exact;) {
        if (tail.U32(i) != kEndOfCentralDirectory) continue;
        exact = exactAt(tail, i, from + i);
        // The search runs backward, so the inexact candidate nearest the end is kept, and only an
        // exact one replaces it.
        if (exact || !found) found = record(tail, i, from + i);
    }
    // A record with the longest comments starts up to 21 bytes before what one read covers.
    constexpr uint64_t kFarthest = end_record::kFixedSize + 0xFFFF;
    const uint64_t first = end > kFarthest ? end - kFarthest : 0;
    if (!exact && first < from) {
        // Reads 21 bytes past from, so that a record starting on the last byte before from still
        // has its whole fixed part in this block. Later starts were covered by the tail.
        const BlockView head = walk.ReadBlock(first, from - first + end_record::kFixedSize - 1);
        // Only exact records count here. Their comment runs on to end, beyond this block, so the
        // caller gets the record with an empty comment.
        for (size_t i = static_cast<size_t>(from - first); i-- > 0 && !exact;)
            if ((exact = exactAt(head, i, first + i))) found = record(head, i, first + i);
    }
    if (!found) return std::nullopt;
    EndRecord& r = *found;
    // A field of all ones says that its value is in the Zip64 record; the entry count has only 16
    // bits, hence 0xFFFF. When no Zip64 record is found, the values stay as they are.
    const bool zip64 = r.offset == kAllBits || r.size == kAllBits || r.entries == 0xFFFF;
    if (zip64 && r.directoryEnd >= zip64_locator::kFixedSize) ReadZip64EndRecord(walk, r.directoryEnd, r);
    return r;
}

void KeepArchiveComment(Walk& walk, std::string comment) {
    if (comment.empty()) return;
    const bool beyondAscii = std::any_of(comment.begin(), comment.end(), [](char c) { return c & 0x80; });
    // A purely ASCII comment reads the same either way and is left unmarked.
    const bool utf8 = beyondAscii && IsValidUtf8(comment);
    walk.SetArchiveComment(std::move(comment), utf8);
}

// Starts the window at the next record, so that its offset in the view becomes 0. Next calls this
// only with pos_ below stop_, which keeps the subtraction from wrapping.
void CentralRecords::ReadWindow() {
    window_ = pos_;
    view_ = walk_.ReadBlock(pos_, std::min<uint64_t>(kReadBufferSize, stop_ - pos_));
}

CentralRecords::Step CentralRecords::Next(CentralRecord& record) {
    if (pos_ >= stop_) return Step::End;
    if (pos_ + central::kFixedSize > stop_) return Step::Broken;
    // After Reread the view is empty, so the second test holds and the window is loaded again.
    if (pos_ < window_ || pos_ + central::kFixedSize > window_ + view_.Count()) ReadWindow();
    size_t at = static_cast<size_t>(pos_ - window_);
    if (view_.U32(at) != kCentralHeader) return Step::Broken;
    const size_t nameLength = view_.U16(at + central::kNameLength);
    const size_t extraLength = view_.U16(at + central::kExtraLength);
    const size_t commentLength = view_.U16(at + central::kCommentLength);
    const size_t length = central::kFixedSize + nameLength + extraLength + commentLength;
    // In a view of 500 bytes, a record of 80 bytes at 440 would end at 520, so the window is moved
    // to begin with it. When at is already 0, another read would bring nothing more.
    if (at + length > view_.Count() && at > 0) {
        ReadWindow();
        at = 0;
    }
    record.at = pos_;
    record.end = pos_ + length;
    record.flags = view_.U16(at + central::kFlags);
    record.stamp = static_cast<uint32_t>(view_.U16(at + central::kDate)) << 16 | view_.U16(at + central::kTime);
    record.sizes = {view_.U32(at + central::kCrc), view_.U32(at + central::kCompressed), view_.U32(at + central::kSize),
                    view_.U16(at + central::kVersionMadeBy) >> 8 == kUnixHost};
    record.localHeader = view_.U32(at + central::kLocalHeaderOffset);
    // The comment is left out of this test: a record with only its comment cut off still has a
    // usable name and extra fields.
    record.complete = at + central::kFixedSize + nameLength + extraLength <= view_.Count();
    if (record.complete) {
        record.name = view_.Text(at + central::kFixedSize, nameLength);
        record.extra = view_.Text(at + central::kFixedSize + nameLength, extraLength);
        MemberSizes& m = record.sizes;
        if (m.compressed == kAllBits || m.size == kAllBits || record.localHeader == kAllBits)
            ReadZip64Extra(record.extra, m, record.localHeader);
    } else {
        // The caller may pass the same record again and again, so the strings of the one before
        // must go.
        record.name.clear();
        record.extra.clear();
    }
    if (at + length <= view_.Count())
        record.comment = view_.Text(at + central::kFixedSize + nameLength + extraLength, commentLength);
    else
        record.comment.clear();
    // Moves on even when the record is incomplete or reaches past stop_. With stop_ at 1000 and an
    // end of 1010, this call still returns Record and the next one End, so callers must compare
    // record.end themselves, as DirectoryRows does.
    pos_ = record.end;
    return Step::Record;
}

}  // namespace skiffrail::zip
