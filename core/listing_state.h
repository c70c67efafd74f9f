#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/entry_table.h"

namespace skiffrail {

// The archive being listed and the listing's progress. Strings are written on the window's
// thread before a worker starts; counters are shared with the worker and therefore atomic.
struct TFileInfo {
    std::string Address;
    std::string Login;
    std::string Password;
    std::string SourceKind;  // "FILE", "HTTP" or empty
    std::string Format;      // the tag of the detected format, or empty
    std::atomic<int32_t> TotalEntries{0};
    std::atomic<int32_t> TotalBytes{0};
    std::atomic<int32_t> EntriesRead{0};  // -1 while no reader runs (after the first reset)
    std::atomic<int32_t> BytesRead{0};
    std::atomic<int8_t> Percent{0};
    std::atomic<int32_t> ResponseCode{0};
    std::string ResponseText;
    std::string FailureText;  // the error text of a listing that failed; written by the worker
};

enum OutcomeCode : int32_t {
    kOutcomeDone = 0,
    kOutcomeAborted = 1,
    kOutcomeClosing = 2,
    kOutcomeFailed = 3,  // a damaged archive or an unusable answer; FailureText says what
};

struct TThreadInfo {
    std::atomic<uint64_t> Handle{0};    // last started worker; never cleared
    std::atomic<uint32_t> ThreadId{0};  // non-zero exactly while a worker and its completion run
    std::atomic<int32_t> Outcome{kOutcomeDone};
};

inline constexpr size_t kReadBufferSize = 65536;

extern TFileInfo FileInfo;
extern TThreadInfo ThreadInfo;
extern std::array<uint8_t, kReadBufferSize> ReadBuffer;

// Empties the listing state at the start of a listing; Login, Password, ReadBuffer and the
// settings are kept.
void ResetListingState();

// Ends the walk with an error text shown at completion; the outcome becomes kOutcomeFailed
// unless a stop or another failure came first, whose text then stands.
void ReportFailure(const std::string& text);

// A reader that meets bytes that are no archive structure: names the offset and the reason.
void ReportDamage(uint32_t offset, const std::string& reason);

}  // namespace skiffrail
