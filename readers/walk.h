#pragma once

#include <cstdint>

#include "access/archive_source.h"
#include "core/entry.h"

namespace skiffrail {

// The steps that the three directory readers share: counters at the start and end of a walk,
// the progress of each member, and how an entry joins the table.

// Counters to 0, totals to their start values.
void BeginWalk(int32_t totalEntries, int32_t totalBytes);

// Fills in Type and Position and appends the finished entry under the table's lock.
void AppendEntry(TEntry_Rec entry);

// Publishes the progress after a member; percent is part × 100 ÷ whole, 0 while whole is not
// positive.
void PublishProgress(int64_t bytesRead, uint64_t part, int32_t whole);

// Whether the listing asked the reader to stop (a stop, a close, a failed read, a damage report).
bool WalkStopped();

// Ends a walk. A walk that ran to its end, or to a failure, leaves the totals of what it covered;
// a stopped walk leaves the start values. No reader runs afterwards (counters at -1).
void EndWalk();

// Percent saved by compression, rounded toward zero; 0 for an empty member. A member grown
// more than 21 million times over gives INT32_MIN.
int32_t CompressionRatio(uint64_t size, uint64_t compressed);

// part × 100 ÷ whole in 0 to 100; 0 when whole is not positive.
int8_t PercentOf(uint64_t part, int32_t whole);

// Where a walk must stop: the archive's size when known, else the block reader's reach.
uint64_t WalkLimit(int64_t archiveSize);

}  // namespace skiffrail
