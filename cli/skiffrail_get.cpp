// SPDX-License-Identifier: GPL-3.0-or-later
// skiffrail-get ADDRESS [NAME...]: lists one archive as skiffrail-list does, then takes the chosen
// members out into a folder or onto standard output.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/web_source.h"
#include "cli/command_address.h"
#include "cli/stop_signals.h"
#include "cli/terminal_login.h"
#include "cli/terminal_window.h"
#include "cli/usage_text.h"
#include "core/control_escapes.h"
#include "core/entry_table.h"
#include "core/listing_state.h"
#include "core/name_code_pages.h"
#include "core/settings_records.h"
#include "core/version.h"
#include "extract/extract_members.h"
#include "extract/member_names.h"
#include "extract/member_sink.h"
#include "formats/linked_libraries.h"
#include "formats/listed_archive.h"
#include "list/file_types.h"
#include "session/headless_window.h"
#include "session/listing_session.h"

using namespace skiffrail;

namespace {

// ParseOptions returns these too: kExitDone lets main go on, and another value becomes the exit
// status at once.
constexpr int kExitDone = 0;
constexpr int kExitAborted = 1;
constexpr int kExitError = 2;
constexpr int kExitDamaged = 3;
constexpr int kExitUsage = 64;

const char kUsageText[] =
    "usage: skiffrail-get [-d DIR | -p] [-o | -n] [--fast] [--keep-damaged] [--names CP] ADDRESS [NAME...]\n"
    "       skiffrail-get --help | --version\n"
    "Takes members out of the archive at ADDRESS (an absolute path or an http:// or https://\n"
    "URL). Formats: FORMATS.\n"
    "NAME is a member as skiffrail-list shows it in its first column, or a pattern with *, ?\n"
    "and [...] (which match / too); without NAME, every member.\n"
    "-d DIR         extract under DIR (made when missing; default: the current folder), making\n"
    "               the folders of the members' names; no name writes outside DIR\n"
    "-p             write the members' bytes to standard output instead\n"
    "-o             overwrite existing files without asking\n"
    "-n             never overwrite existing files (without -o or -n, a terminal is asked and\n"
    "               existing files are kept otherwise)\n"
    "--fast         list a web address in the fast mode (extraction always reads over one kept\n"
    "               connection in large requests)\n"
    "--keep-damaged keep a member whose CRC does not match as NAME.damaged\n"
    "--names CP     read names without a UTF-8 mark in code page CP (as skiffrail-list does)\n"
    "Ctrl+C (SIGINT) or SIGTERM stops after the piece being written, removes the member begun and\n"
    "then ends the program by that signal, as the shell expects; a signal ignored at start stays\n"
    "ignored.\n"
    "Exit status: 0 every member extracted, 2 an error (the first member that failed is named, or\n"
    "the request that failed), 3 a member whose CRC does not match, 64 usage; ended by the\n"
    "signal when stopped.\n";

std::string Usage() { return UsageWithFormats(kUsageText); }

// address points into argv and stays null until ParseOptions meets the first argument that is not
// an option. An empty names list stands for every member.
struct Options {
    std::string folder = ".";
    bool toStdout = false;
    Overwrite overwrite = Overwrite::Ask;
    bool keepDamaged = false;
    const char* address = nullptr;
    std::vector<std::string> names;
};

// The question about an existing file, on the terminal; 'N' (keep this and the rest) at its end.
char AskReplace(const std::string& name) {
    for (;;) {
        std::fprintf(stderr, "Replace %s? [y]es, [n]o, [A]ll, [N]one: ", EscapeControls(name).c_str());
        std::fflush(stderr);
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) {
            std::fputc('\n', stderr);
            return 'N';
        }
        // strchr also finds the zero that ends its string, so line[0] is tested on its own. The
        // letter must be the whole line: "y" is taken, "yes" brings the question again. Case
        // matters, as n and N are different answers.
        if (std::strchr("ynAN", line[0]) && line[0] && (line[1] == '\n' || line[1] == '\0')) return line[0];
    }
}

// The members chosen by the names, in archive order; names that choose none are added to unmatched.
std::vector<MemberToExtract> ChooseMembers(EntryTable& table, const std::vector<std::string>& names,
                                           const MemberPlaces& places, NameCodePage codePage,
                                           std::vector<std::string>& unmatched) {
    std::vector<MemberToExtract> chosen;
    // One mark per name given, at the same index as in names; what is still false after the walk
    // over the table becomes unmatched.
    std::vector<bool> used(names.size(), false);
    table.WithLock([&](EntryRows& rows) {
        for (const TEntry_Rec& e : rows) {
            // An entry that yields no member is passed over before the names are tried, so a name
            // that fits only such an entry ends in unmatched.
            const std::optional<MemberToExtract> member = MemberOfEntry(e, places, codePage);
            if (!member) continue;
            bool take = names.empty();
            // The loop goes on after a match so that each name that fits gets its mark. With the
            // names "*.txt" and "a.txt", the member a.txt marks both and is still pushed only
            // once; stopping at the first would report "a.txt" as unmatched.
            for (size_t i = 0; i < names.size(); ++i)
                if (MemberNameMatches(names[i], member->name)) take = used[i] = true;
            if (take) chosen.push_back(*member);
        }
    });
    // Walks the names as given, so the complaints come in command-line order.
    for (size_t i = 0; i < names.size(); ++i)
        if (!used[i]) unmatched.push_back(names[i]);
    return chosen;
}

// Reads the options into o, and --fast and --names into settings.
int ParseOptions(int argc, char** argv, Options& o, TUserSettings& settings) {
    // Set by "--"; from then on an argument beginning with a dash is taken as the address or a
    // member name.
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" is too short to be an option and falls to the address or the names.
        if (!optionsEnd && a.size() > 1 && a[0] == '-') {
            if (a == "--") {
                optionsEnd = true;
            } else if (a == "-d" && i + 1 < argc) {
                o.folder = argv[++i];
            } else if (a == "-p") {
                o.toStdout = true;
            } else if (a == "-o") {
                // -o and -n write the same field, so the later one on the command line wins.
                o.overwrite = Overwrite::Always;
            } else if (a == "-n") {
                o.overwrite = Overwrite::Never;
            } else if (a == "--fast") {
                settings.FastWebListing = 1;
            } else if (a == "--keep-damaged") {
                o.keepDamaged = true;
            } else if (a == "--names" && i + 1 < argc) {
                const NameCodePageChoice* choice = NameCodePageOfWord(argv[++i]);
                if (!choice) {
                    std::fprintf(stderr, "skiffrail-get: --names needs a code page: 866, 437, ..., 1258 or auto\n");
                    return kExitUsage;
                }
                settings.CodePageOfNames = choice->Number;
            } else {
                // -d and --names land here too when they are the last argument, because their
                // branches ask for a value after them.
                std::fprintf(stderr, "skiffrail-get: unknown option or missing value: %s\n%s", a.c_str(),
                             Usage().c_str());
                return kExitUsage;
            }
        } else if (!o.address) {
            o.address = argv[i];
        } else {
            o.names.push_back(a);
        }
    }
    // An empty argument also fills address, so the pointer being set is not enough and its first
    // character is tested as well.
    if (!o.address || !o.address[0]) {
        std::fputs(Usage().c_str(), stderr);
        return kExitUsage;
    }
    bool folderGiven = false;
    for (int i = 1; i < argc; ++i) folderGiven = folderGiven || std::strcmp(argv[i], "-d") == 0;
    if (folderGiven && o.toStdout) {
        std::fprintf(stderr, "skiffrail-get: -d and -p exclude each other\n%s", Usage().c_str());
        return kExitUsage;
    }
    return kExitDone;
}

// The program's one instance of each record, handed to the session, the extraction and what
// works on the listing.
TFileInfo FileInfo;
// InstallStopSignals is given this record, and the session and the extraction work on the same
// one. Being global, it outlives everything in main that refers to it.
TThreadInfo ThreadInfo;
EntryTable Entries;
BlockBuffer ReadBuffer{};
TUserSettings UserSettings;

}  // namespace

int main(int argc, char** argv) {
    // Taken only as the sole argument; beside others the word is left to ParseOptions, which has
    // no such option.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage().c_str(), stdout);
        // Output is buffered, so a failure such as a full disk may show only at the flush; the
        // status therefore waits for it.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitError;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(VersionText("skiffrail-get").c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitError;
    }
    Options options;
    // ParseOptions has already written its message, so only the status is left to pass on.
    if (const int status = ParseOptions(argc, argv, options, UserSettings); status != kExitDone) return status;

    // A C program starts in the "C" locale; this takes over the one set in the environment.
    std::setlocale(LC_ALL, "");
    InstallStopSignals(ThreadInfo);

    // The listing, as skiffrail-list makes it, keeping where each member lies.
    MemberPlaces places;
    TerminalWindow window(Entries, "Done");  // the members taken out say how it went
    window.address = AddressOfArgument(options.address);
    window.ask_login = AskLoginOnTerminal;
    // The session gets references to the global records and a pointer to places, which is declared
    // before it and so is destroyed after it. places must stay alive past the listing, since the
    // choice of members and the opening of the archive both use it.
    ListingSession session(window, {.listing = {FileInfo, ThreadInfo, Entries, ReadBuffer},
                                    .settings = UserSettings,
                                    .typeNames = GetFileTypeName,
                                    .places = &places});
    session.StartListing();
    // Runs the window's loop on this thread until the session is no longer busy. The limit of 24 *
    // 365 = 8760 hours is in effect no limit.
    window.loop.RunUntil([&session] { return !session.Busy(); }, std::chrono::hours(24 * 365));
    const auto& outcome = session.LastOutcome();
    // Nothing is extracted unless the listing ended as Done, even if members were already found.
    // EndByStopSignal comes before the return because a run stopped by a signal has to end by that
    // signal; the statuses below serve when it returns.
    if (!outcome || outcome->Code != OutcomeCode::Done) {
        EndByStopSignal();
        return outcome && outcome->Code == OutcomeCode::Aborted ? kExitAborted : kExitError;
    }

    const NameCodePage codePage = NameCodePageOf(UserSettings.CodePageOfNames);
    std::vector<std::string> unmatched;
    // Without names each entry that yields a member is chosen and unmatched stays empty.
    const std::vector<MemberToExtract> chosen = ChooseMembers(Entries, options.names, places, codePage, unmatched);
    bool error = false;
    // A name that fits nothing does not end the run: the members chosen by other names are still
    // extracted, and the error flag shows in the exit status.
    for (const std::string& name : unmatched) {
        std::fprintf(stderr, "Error: No member matches %s\n", EscapeControls(name).c_str());
        error = true;
    }

    // The members' data is read over a source of its own: on the web, always one kept connection
    // in large requests, whatever the listing's mode.
    const ListedArchive archive = ListedArchiveOf(FileInfo, places);
    std::unique_ptr<ArchiveSource> source = OpenListedArchive(archive, LoadedWebSource, ThreadInfo);
    if (!source) {  // the listing loaded the web module, so this is only a defence
        std::fprintf(stderr, "%s\n", EscapeControls(ThreadInfo.EndText()).c_str());
        return kExitError;
    }

    std::unique_ptr<MemberSink> sink;
    if (options.toStdout) {
        sink = std::make_unique<StreamSink>(STDOUT_FILENO);
    } else {
        // Without a terminal on standard input there is nobody to answer, so the sink gets no
        // question to call.
        auto folder = std::make_unique<FolderSink>(options.folder, options.overwrite, options.keepDamaged,
                                                   isatty(STDIN_FILENO) ? AskReplace : nullptr);
        std::string why;
        // Open is called while the pointer still has its FolderSink type, before it becomes a
        // plain MemberSink. With no member chosen the folder is not opened at all.
        if (!chosen.empty() && !folder->Open(why)) {
            std::fprintf(stderr, "Error: %s\n", EscapeControls(why).c_str());
            return kExitError;
        }
        sink = std::move(folder);
    }

    // The report below sets these, together with error, and the end of main turns them into one
    // exit status.
    bool stopped = false, damaged = false, readFailed = false;
    // Handed to the extraction to tell how a member went. It writes the message and sets main's
    // flags through references, and it asks source whether a read failed, so source has to live
    // until the extraction has returned. Name and reason are escaped first, so that control
    // characters in them do not reach the terminal.
    auto report = [&](const MemberToExtract& m, const MemberReport& r) {
        const std::string name = EscapeControls(m.name);
        const std::string why = EscapeControls(r.text);
        switch (r.status) {
            case MemberStatus::Extracted:
                // With -p the members taken out are not announced; skipped, failed and damaged
                // ones still are.
                if (!options.toStdout) std::fprintf(stderr, "Extracted %s\n", name.c_str());
                break;
            case MemberStatus::Skipped: std::fprintf(stderr, "Kept the existing %s\n", name.c_str()); break;
            case MemberStatus::Failed:
                error = true;
                // A failed read ends the run, whichever member it met: said once, in the source's
                // own words ("Error: 404 Not Found"), as a listing says it.
                if (source->ReadFailed()) {
                    if (!readFailed) std::fprintf(stderr, "%s\n", why.c_str());
                    readFailed = true;
                    break;
                }
                std::fprintf(stderr, "Error: %s: %s\n", name.c_str(), why.c_str());
                break;
            case MemberStatus::Damaged:
                std::fprintf(stderr, "Damaged: %s: %s%s\n", name.c_str(), why.c_str(),
                             options.keepDamaged && !options.toStdout ? " (kept with .damaged added)" : "");
                // Kept apart from error because a CRC mismatch has an exit status of its own.
                damaged = true;
                break;
            case MemberStatus::Stopped:
                std::fprintf(stderr, "Stopped at %s\n", name.c_str());
                stopped = true;
                break;
        }
        std::fflush(stderr);
    };

    // Ctrl+C stops the extraction after the piece being written, as it stops a listing's reader.
    ThreadInfo.ResetOutcome();
    // The listing left its own outcome in ThreadInfo. The reset just above clears it, so that the
    // test for Aborted after the extraction sees only what happened during the extraction. The two
    // SetStoppableWork calls enclose exactly that span.
    SetStoppableWork(true);
    ExtractListedMembers(archive, {*source, *sink, ThreadInfo, LinkedExtractLibraries(), report, archive.extras.get()},
                         chosen);
    SetStoppableWork(false);
    // A stop counts even when no member was reported as Stopped.
    stopped = stopped || ThreadInfo.Outcome.load() == OutcomeCode::Aborted;
    // Both are destroyed here by hand because a program ended by a signal runs no destructors, and
    // EndByStopSignal may not return. The source goes first, and report must not be called after
    // this.
    source.reset();
    sink.reset();
    // Stopped by Ctrl+C or SIGTERM: the member begun is removed, now the signal ends the program.
    EndByStopSignal();

    // The gravest result wins: a stop before an error, an error before damage. One failed and one
    // damaged member together give 2, not 3.
    if (stopped) return kExitAborted;
    if (error) return kExitError;
    return damaged ? kExitDamaged : kExitDone;
}
