// skiffrail-list ADDRESS: lists one archive without a window and prints its rows.
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/console_window.h"
#include "core/columns.h"
#include "core/entry_table.h"
#include "core/listing_session.h"
#include "core/listing_state.h"
#include "list/status_texts.h"
#include "readers/directory_readers.h"
#include "readers/field_texts.h"

using namespace skiffrail;

namespace {

constexpr int kExitDone = 0;
constexpr int kExitAborted = 1;
constexpr int kExitError = 2;
constexpr int kExitUsage = 64;

const char kUsage[] =
    "usage: skiffrail-list ADDRESS\n"
    "Lists the members of the ZIP, Microsoft Cabinet or ARJ archive at ADDRESS (an absolute\n"
    "path or an http:// URL) without reading member data.\n"
    "Rows go to standard output, TAB-separated, after a line of column captions; status\n"
    "messages and the final totals go to standard error.\n"
    "Exit status: 0 done, 1 aborted (Ctrl+C stops a listing), 2 error, 64 usage.\n";

extern "C" void StopOnSignal(int) { ThreadInfo.Outcome.store(kOutcomeAborted); }

// The row as the list shows it; names are never lower-cased here.
std::string RowLine(const TEntry_Rec& e) {
    const auto cells = EntryColumnTexts(e, false);
    std::string line;
    for (int i = 0; i < kColumnCount; ++i) {
        if (i) line += '\t';
        line += cells[i];
    }
    return line;
}

void PrintRows() {
    std::string header;
    for (int i = 0; i < kColumnCount; ++i) {
        if (i) header += '\t';
        header += ColumnCaptions[i];
    }
    std::printf("%s\n", header.c_str());
    Entries.WithLock([](std::vector<TEntry_Rec>& rows) {
        for (const auto& e : rows) std::printf("%s\n", RowLine(e).c_str());
    });
}

}  // namespace

int main(int argc, char** argv) {
    static_assert(std::atomic<int32_t>::is_always_lock_free, "the stop signal writes the outcome");
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    // Dates follow the user's regional settings.
    std::setlocale(LC_ALL, "");
    RegisterStandardReaders();

    std::signal(SIGINT, StopOnSignal);
    std::signal(SIGTERM, StopOnSignal);

    ConsoleWindow window(argv[1]);
    ListingSession session(window);
    session.StartListing();
    window.Loop().RunUntil([] { return ThreadInfo.ThreadId == 0; }, std::chrono::hours(24 * 365));

    PrintRows();
    std::fflush(stdout);
    if (window.ListTimerStarted())
        std::fprintf(stderr, "%s\n", TotalsText(FileInfo.TotalEntries, FileInfo.TotalBytes).c_str());

    const std::string& last = window.LastMessage();
    if (last == "Done") return kExitDone;
    if (last == "Aborted") return kExitAborted;
    return kExitError;
}
