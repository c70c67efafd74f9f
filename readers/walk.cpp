#include "readers/walk.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/listing_state.h"
#include "list/file_types.h"

namespace skiffrail {

namespace {

// Type names by extension, for one walk: a type name depends on the extension alone, the file
// classes do not change while one archive is listed, and a lookup for every member would cost a
// large part of the walk. Only the worker thread uses it.
std::unordered_map<std::string, std::string> type_names;

const std::string& TypeNameOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    auto it = type_names.find(extension);
    if (it == type_names.end()) it = type_names.emplace(std::move(extension), GetFileTypeName(name)).first;
    return it->second;
}

}  // namespace

void BeginWalk(int32_t totalEntries, int32_t totalBytes) {
    type_names.clear();
    FileInfo.EntriesRead = 0;
    FileInfo.BytesRead = 0;
    FileInfo.TotalEntries = totalEntries;
    FileInfo.TotalBytes = totalBytes;
}

void AppendEntry(TEntry_Rec entry) {
    entry.Type = TypeNameOf(entry.Name);
    // Only this thread appends, so the count cannot move between here and the append.
    entry.Position = EntryCount() + 1;
    Entries.Append(std::move(entry));
}

void PublishProgress(int64_t bytesRead, uint64_t part, int32_t whole) {
    FileInfo.EntriesRead = EntryCount();
    FileInfo.BytesRead = static_cast<int32_t>(std::clamp<int64_t>(bytesRead, 0, kReachLimit));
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

int32_t CompressionRatio(uint32_t size, uint32_t compressed) {
    if (size == 0) return 0;
    const int64_t ratio = (static_cast<int64_t>(size) - compressed) * 100 / size;
    return static_cast<int32_t>(std::max<int64_t>(ratio, INT32_MIN));
}

int8_t PercentOf(uint64_t part, int32_t whole) {
    if (whole <= 0) return 0;
    if (part >= static_cast<uint64_t>(whole)) return 100;
    return static_cast<int8_t>(part * 100 / static_cast<uint64_t>(whole));
}

uint64_t WalkLimit(int64_t archiveSize) {
    return archiveSize >= 0 ? std::min<uint64_t>(static_cast<uint64_t>(archiveSize), kReachLimit) : kReachLimit;
}

}  // namespace skiffrail
