#include "core/listing_state.h"

#include <mutex>
#include <utility>

namespace skiffrail {

TFileInfo FileInfo;
TThreadInfo ThreadInfo;
std::array<uint8_t, kReadBufferSize> ReadBuffer{};

void ResetListingState() {
    FileInfo.Address.clear();
    FileInfo.SourceKind.clear();
    FileInfo.Format.clear();
    FileInfo.TotalEntries = 0;
    FileInfo.TotalBytes = 0;
    FileInfo.EntriesRead = -1;
    FileInfo.BytesRead = -1;
    FileInfo.Percent = 0;
    FileInfo.ResponseCode = 0;
    FileInfo.ResponseText.clear();
    FileInfo.FailureText.clear();

    ThreadInfo.Outcome = kOutcomeDone;

    Entries.Clear();
}

void ReportFailure(const std::string& text) {
    // The text is written before the outcome is published, and only by the thread that wins.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (ThreadInfo.Outcome != kOutcomeDone) return;
    FileInfo.FailureText = text;
    int32_t expected = kOutcomeDone;
    ThreadInfo.Outcome.compare_exchange_strong(expected, kOutcomeFailed);
}

void ReportDamage(uint32_t offset, const std::string& reason) {
    ReportFailure("Error: Damaged archive at offset " + std::to_string(offset) + ": " + reason);
}

}  // namespace skiffrail
