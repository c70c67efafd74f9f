#include "readers/walk.h"

#include <algorithm>
#include <utility>

#include "core/listing_state.h"
#include "readers/field_texts.h"
#include "readers/type_names.h"

namespace skiffrail {

namespace {

// Only the walk's thread uses it.
TypeNameCache type_names;

}  // namespace

void BeginWalk(int32_t totalEntries, int32_t totalBytes) {
    type_names.Clear();
    FileInfo.EntriesRead = 0;
    FileInfo.BytesRead = 0;
    FileInfo.TotalEntries = totalEntries;
    FileInfo.TotalBytes = totalBytes;
}

void AppendEntry(TEntry_Rec entry) {
    entry.Type = type_names.TypeNameOf(TypeLookupName(entry));
    // Only this thread appends, so the count cannot move between here and the append.
    entry.Position = EntryCount() + 1;
    Entries.Append(std::move(entry));
}

void PublishProgress(int64_t bytesRead, uint64_t part, int32_t whole) {
    FileInfo.EntriesRead = EntryCount();
    FileInfo.BytesRead = static_cast<int32_t>(std::clamp<int64_t>(bytesRead, 0, kArchiveReach));
    FileInfo.Percent = PercentOf(part, whole);
}

bool WalkStopped() { return ThreadInfo.Outcome > 0; }

void EndWalk() {
    const int32_t outcome = ThreadInfo.Outcome;
    if (outcome == kOutcomeDone || outcome == kOutcomeFailed) {
        FileInfo.TotalEntries = EntryCount();
        FileInfo.TotalBytes = FileInfo.BytesRead.load();
    }
    FileInfo.EntriesRead = -1;
    FileInfo.BytesRead = -1;
}

int32_t CompressionRatio(uint64_t size, uint64_t compressed) {
    if (size == 0) return 0;
    // 128 bits hold the difference of two 64-bit sizes times 100 exactly.
    const __int128 ratio = (static_cast<__int128>(size) - compressed) * 100 / size;
    return static_cast<int32_t>(std::max<__int128>(ratio, INT32_MIN));
}

int8_t PercentOf(uint64_t part, int32_t whole) {
    if (whole <= 0) return 0;
    if (part >= static_cast<uint64_t>(whole)) return 100;
    return static_cast<int8_t>(part * 100 / static_cast<uint64_t>(whole));
}

uint64_t WalkLimit(int64_t archiveSize) {
    const auto reach = static_cast<uint64_t>(kArchiveReach);
    return archiveSize >= 0 ? std::min<uint64_t>(static_cast<uint64_t>(archiveSize), reach) : reach;
}

}  // namespace skiffrail
