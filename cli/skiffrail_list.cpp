// skiffrail-list ADDRESS: lists one archive without a window and prints its rows.
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/terminal_login.h"
#include "core/columns.h"
#include "core/entry_table.h"
#include "core/listing_state.h"
#include "core/session/headless_window.h"
#include "core/session/listing_session.h"
#include "list/entry_sort.h"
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
    "usage: skiffrail-list ADDRESS [--sort KEY]...\n"
    "Lists the members of the ZIP, Microsoft Cabinet or ARJ archive at ADDRESS (an absolute\n"
    "path or an http:// URL) without reading member data.\n"
    "Rows go to standard output, TAB-separated, after a line of column captions; status\n"
    "messages and the final totals go to standard error.\n"
    "--sort KEY sorts the rows by a column once the listing has ended; KEY is its caption in\n"
    "any case or its number 1 to 10. Given more than once, the sorts run in that order and\n"
    "alternate like clicks on a column header: ascending first, then descending on the same\n"
    "column, and ascending again on another.\n"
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

// The sort commands of the keys in turn, each with the direction its marks give.
void SortRows(const std::vector<int>& keys) {
    SortMarks marks;
    for (int a : keys) {
        marks = NextSortMarks(marks, a);
        SortEntries(ColumnCaptions[static_cast<size_t>(a - 1)], marks.Mark);
    }
}

}  // namespace

int main(int argc, char** argv) {
    static_assert(std::atomic<int32_t>::is_always_lock_free, "the stop signal writes the outcome");
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    const char* address = nullptr;
    std::vector<int> sortKeys;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sort") == 0) {
            const int a = i + 1 < argc ? SortKeyOfText(argv[++i]) : 0;
            if (a == 0) {
                std::fprintf(stderr, "skiffrail-list: --sort needs a column caption or a number 1 to 10\n%s", kUsage);
                return kExitUsage;
            }
            sortKeys.push_back(a);
        } else if (address == nullptr) {
            address = argv[i];
        } else {
            address = "";
            break;
        }
    }
    if (address == nullptr || address[0] == '\0') {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    // Dates follow the user's regional settings.
    std::setlocale(LC_ALL, "");
    SetTypeNameLookup(GetFileTypeName);

    std::signal(SIGINT, StopOnSignal);
    std::signal(SIGTERM, StopOnSignal);

    HeadlessWindow window;
    window.address = address;
    window.echo_messages = stderr;
    window.ask_login = AskLoginOnTerminal;
    ListingSession session(window);
    session.StartListing();
    window.loop.RunUntil([] { return ThreadInfo.ThreadId == 0; }, std::chrono::hours(24 * 365));

    SortRows(sortKeys);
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
