// skiffrail-list ADDRESS: lists one archive without a window and prints its rows.
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/terminal_login.h"
#include "core/columns.h"
#include "core/entry_table.h"
#include "core/listing_state.h"
#include "core/session/headless_window.h"
#include "core/session/listing_session.h"
#include "list/file_types.h"
#include "list/status_texts.h"
#include "readers/field_texts.h"
#include "readers/type_names.h"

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
    SetTypeNameLookup(GetFileTypeName);

    std::signal(SIGINT, StopOnSignal);
    std::signal(SIGTERM, StopOnSignal);

    HeadlessWindow window;
    window.address = argv[1];
    window.echo_messages = stderr;
    window.ask_login = AskLoginOnTerminal;
    ListingSession session(window);
    session.StartListing();
    window.loop.RunUntil([] { return ThreadInfo.ThreadId == 0; }, std::chrono::hours(24 * 365));

    PrintRows();
    std::fflush(stdout);
    const auto& outcome = session.LastOutcome();
    if (outcome && outcome->Walked)
        std::fprintf(stderr, "%s\n", TotalsText(outcome->TotalEntries, outcome->TotalBytes).c_str());

    if (!outcome) return kExitError;
    switch (outcome->Code) {
        case kOutcomeDone: return kExitDone;
        case kOutcomeAborted: return kExitAborted;
        default: return kExitError;
    }
}
