// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-list ADDRESS: lists one archive without a window and prints its rows.
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_address.h"
#include "cli/stop_signals.h"
#include "cli/terminal_login.h"
#include "cli/terminal_window.h"
#include "cli/usage_text.h"
#include "core/columns.h"
#include "core/control_escapes.h"
#include "core/entry_table.h"
#include "core/listing_state.h"
#include "core/name_code_pages.h"
#include "core/settings_records.h"
#include "core/version.h"
#include "list/entry_sort.h"
#include "list/file_types.h"
#include "list/status_texts.h"
#include "platform/registry.h"
#include "readers/field_texts.h"
#include "session/headless_window.h"
#include "session/listing_session.h"

using namespace skiffrail;

namespace {

// Scripts see these numbers, and the usage text below names them, so the two have to change
// together.
constexpr int kExitDone = 0;
constexpr int kExitAborted = 1;
constexpr int kExitError = 2;
constexpr int kExitUsage = 64;

const char kUsageText[] =
    "usage: skiffrail-list ADDRESS [--fast] [--names CP] [--sort KEY]...\n"
    "       skiffrail-list --help | --version\n"
    "Lists the members of the archive at ADDRESS (a path, a file: URL or an http:// or https://\n"
    "URL) without reading member data.\n"
    "Formats: FORMATS.\n"
    "Rows go to standard output, TAB-separated, after a line of column captions; status\n"
    "messages and the final totals go to standard error.\n"
    "--fast reads a web address over one kept connection in a few large requests (a ZIP from\n"
    "its central directory) instead of one small request per header; it also follows\n"
    "redirects and goes through the proxy that http_proxy, https_proxy, all_proxy and\n"
    "no_proxy name.\n"
    "--names CP reads names without a UTF-8 mark (and ARJ comments) in code page CP: 866 (the\n"
    "default, DOS Cyrillic), 437, 850, 852, 855, 857, 932, 936, 949, 950, 1250 to 1258, or auto\n"
    "(a name that is well-formed UTF-8 beyond ASCII as UTF-8, any other as 866).\n"
    "--sort KEY sorts the rows by a column once the listing has ended; KEY is its caption in\n"
    "any case or its number 1 to 10. Given more than once, the sorts run in that order and\n"
    "alternate like clicks on a column header: ascending first, then descending on the same\n"
    "column, and ascending again on another.\n"
    "Control characters in names, fields and messages are written as escapes (\\t, \\n, \\r,\n"
    "\\0, \\xHH; the bidirectional controls as \\uHHHH) and a backslash as \\\\, so every row is\n"
    "one line of ten fields.\n"
    "Ctrl+C (SIGINT) or SIGTERM stops a running listing after the member being read, writes the\n"
    "rows found and then ends the program by that signal, as the shell expects (a second one, or\n"
    "one before the listing runs, ends it at once); a signal ignored at start stays ignored.\n"
    "Exit status: 0 done, 2 error (a damaged archive, a failed or refused request, also when\n"
    "the rows cannot be written), 64 usage; ended by the signal when stopped.\n";

std::string Usage() { return UsageWithFormats(kUsageText); }

// The row as the list shows it; names are never lower-cased here.
std::string RowLine(const TEntry_Rec& e, NameCodePage codePage) {
    const auto cells = EntryColumnTexts(e, codePage, false);
    std::string line;
    // The tab goes before each cell but the first, so a row has no trailing tab.
    for (int i = 0; i < kColumnCount; ++i) {
        if (i) line += '\t';
        // Escaping cell by cell, before the joining, leaves the separators as the only real tabs:
        // a name holding a tab still fills one field.
        line += EscapeControls(cells[i]);
    }
    return line;
}

// The captions are printed even when the table is empty. The rows come in the table's present
// order, so a sort has to run before this, and the table stays locked until the last one is
// printed.
void PrintRows(EntryTable& table, NameCodePage codePage) {
    std::string header;
    for (int i = 0; i < kColumnCount; ++i) {
        if (i) header += '\t';
        header += ColumnCaptions[i];
    }
    std::printf("%s\n", header.c_str());
    table.WithLock([codePage](EntryRows& rows) {
        for (const auto& e : rows) std::printf("%s\n", RowLine(e, codePage).c_str());
    });
}

// The sort commands of the keys in turn, each with the direction its marks give.
void SortRows(EntryTable& table, const std::vector<int>& keys, NameCodePage codePage) {
    // Carried from one key to the next, so that a repeated key is known as such. The keys 3, 3, 5
    // sort by column 3 ascending, then by 3 descending, then by 5 ascending.
    SortMarks marks;
    for (int a : keys) {
        marks = NextSortMarks(marks, a);
        // Keys count from 1 and captions from 0, so key 1 takes ColumnCaptions[0]. A key of 0
        // would index before the array; main refuses it while reading the arguments.
        SortEntries(table, ColumnCaptions[static_cast<size_t>(a - 1)], marks.Mark, codePage);
    }
}

// The program's one instance of each record, handed to the session and to what works on the
// listing.
TFileInfo FileInfo;
TThreadInfo ThreadInfo;
EntryTable Entries;
BlockBuffer ReadBuffer{};
TUserSettings UserSettings;

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage().c_str(), stdout);
        // The text may still sit in the buffer, so success is known only after the flush.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitError;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(VersionText("skiffrail-list").c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitError;
    }
    const char* address = nullptr;
    std::vector<int> sortKeys;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sort") == 0) {
            // 0 covers both a missing value and a text that names no column. Stepping i past the
            // value keeps it from being read as the address.
            const int a = i + 1 < argc ? SortKeyOfText(argv[++i]) : 0;
            if (a == 0) {
                std::fprintf(stderr, "skiffrail-list: --sort needs a column caption or a number 1 to 10\n%s",
                             Usage().c_str());
                return kExitUsage;
            }
            sortKeys.push_back(a);
        } else if (std::strcmp(argv[i], "--fast") == 0) {
            UserSettings.FastWebListing = 1;
        } else if (std::strcmp(argv[i], "--names") == 0) {
            // A missing value gives null just as an unknown word does, so one message serves both.
            const NameCodePageChoice* choice = i + 1 < argc ? NameCodePageOfWord(argv[++i]) : nullptr;
            if (!choice) {
                std::fprintf(stderr, "skiffrail-list: --names needs a code page: 866, 437, ..., 1258 or auto\n%s",
                             Usage().c_str());
                return kExitUsage;
            }
            UserSettings.CodePageOfNames = choice->Number;
        } else if (address == nullptr) {
            address = argv[i];
        } else {
            // A second address is a usage error; leaving the loop here hands it to the check
            // below, which prints the usage.
            address = "";
            break;
        }
    }
    if (address == nullptr || address[0] == '\0') {
        std::fputs(Usage().c_str(), stderr);
        return kExitUsage;
    }

    // Dates follow the user's regional settings.
    std::setlocale(LC_ALL, "");
    // A broken classes.reg is left out of the type names; the user hears why once, here.
    if (const std::string why = RegistryFileError(RegistryRoot::ClassesRoot); !why.empty())
        std::fprintf(stderr, "Warning: %s\n", why.c_str());

    // A closed standard output keeps its number taken, so that no file opened later gets it;
    // writing the rows then fails and says so.
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF) {
        // Opened for reading only, so that writing rows to it fails instead of losing them
        // silently. open gives the lowest free number, so with standard input open the new
        // descriptor is already 1 and needs no copy.
        const int fd = ::open("/dev/null", O_RDONLY);
        if (fd > STDOUT_FILENO) {
            ::dup2(fd, STDOUT_FILENO);
            ::close(fd);
        }
    }

    // Installed before the session exists, so the handlers are in place when the listing starts.
    InstallStopSignals(ThreadInfo);

    TerminalWindow window(Entries);
    window.address = AddressOfArgument(address);
    window.ask_login = AskLoginOnTerminal;
    ListingSession session(window, {.listing = {FileInfo, ThreadInfo, Entries, ReadBuffer},
                                    .settings = UserSettings,
                                    .typeNames = GetFileTypeName});
    session.StartListing();
    // The listing goes on while this thread runs the window's loop. The rows are not touched below
    // until the session is no longer busy.
    window.loop.RunUntil([&session] { return !session.Busy(); }, std::chrono::hours(24 * 365));

    const NameCodePage codePage = NameCodePageOf(UserSettings.CodePageOfNames);
    // Sorting and printing do not look at the outcome, so a listing that was stopped or failed
    // still shows the rows it found.
    SortRows(Entries, sortKeys, codePage);
    PrintRows(Entries, codePage);
    // The printf calls are not checked one by one: ferror remembers a failure among them, and the
    // flush brings out one in the last buffered piece.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // Saved at once, because the fprintf that follows may change errno.
        const int why = errno;
        std::fprintf(stderr, "Error: The rows could not be written: %s\n", std::strerror(why));
        // A stop by signal takes precedence over the write error, so the return below serves only
        // when there was none.
        EndByStopSignal();
        return kExitError;
    }
    // The rows have been flushed by now, so on a terminal the totals come after them. They are
    // written only when the outcome says the archive was walked, which may also be so for a
    // listing that did not end as Done.
    const auto& outcome = session.LastOutcome();
    if (outcome && outcome->Walked)
        std::fprintf(stderr, "%s\n", TotalsText(outcome->TotalEntries, outcome->TotalBytes).c_str());
    // Stopped by Ctrl+C or SIGTERM: the rows found are out, now the signal ends the program.
    EndByStopSignal();

    // A session that left no outcome counts as an error.
    if (!outcome) return kExitError;
    // Reached only when EndByStopSignal has returned, so an Aborted outcome still needs a status
    // of its own here.
    switch (outcome->Code) {
        case OutcomeCode::Done: return kExitDone;
        case OutcomeCode::Aborted: return kExitAborted;
        default: return kExitError;
    }
}
