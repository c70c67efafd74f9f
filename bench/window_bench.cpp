// SPDX-License-Identifier: GPL-3.0-or-later
// window_bench ARCHIVE: lists ARCHIVE in the real main window (offscreen) and prints what the
// list costs: the time from the end of the reader to the rows shown (then scrolled to the bottom
// and back), the list timer's ticks while rows arrive, Select All with its summary, and the heap
// the window holds per entry beyond the entry table itself.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/entry_table.h"
#include "core/listing_state.h"
#include "core/settings_records.h"
#include "formats/format_table.h"
#include "formats/zip/zip_archive_format.h"
#include "list/file_types.h"
#include "window/main_window.h"

using namespace skiffrail;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<int64_t> g_reader_end_ns{0};

int64_t Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

void TimedZipReader(Walk& walk) {
    ReadZipDirectory(walk);
    g_reader_end_ns = Now();
}

size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What the entry table itself holds: its rows, the names' bytes in its arena and the comments
// (type names and attribute letters are shared by all rows).
size_t TableBytes(EntryTable& table) {
    return table.WithLock([](EntryRows& rows) {
        size_t bytes = rows.size() * sizeof(TEntry_Rec);
        for (const TEntry_Rec& e : rows) {
            if (!e.Name.empty()) bytes += e.Name.size() + 1;
            if (!e.Comment.empty()) bytes += sizeof(std::string) + e.Comment.size() + 1;
        }
        return bytes;
    });
}

double Ms(int64_t ns) { return ns / 1e6; }

void Settle() { QApplication::processEvents(QEventLoop::AllEvents, 50); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_bench ARCHIVE   (QT_QPA_PLATFORM=offscreen)\n");
        return 64;
    }
    QApplication app(argc, argv);

    // The records the window works on, as the program's root makes them; not on the heap.
    TFileInfo file;
    TThreadInfo thread;
    EntryTable entries;
    BlockBuffer buffer{};
    TLocalSettings local;
    TUserSettings user;

    const size_t heap_start = HeapInUse();
    TMain main({file, thread, entries, buffer}, {local, user}, argv[1], FormatsWithReader("ZIP", TimedZipReader));
    auto* list = main.findChild<QTableView*>("ListView");
    auto* tick_timer = main.findChild<QTimer*>("ListViewTimer");

    // A tick is timed from the timer's event to the end of the window's handler, which runs
    // first among the timeout's receivers.
    std::vector<double> ticks;
    int64_t tick_start = 0;
    struct TickStart : QObject {
        int64_t* start;
        explicit TickStart(int64_t* s) : start(s) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Timer) *start = Now();
            return false;
        }
    } tick_filter(&tick_start);
    tick_timer->installEventFilter(&tick_filter);
    QObject::connect(tick_timer, &QTimer::timeout, [&] {
        if (tick_start) ticks.push_back(Ms(Now() - tick_start));
        tick_start = 0;
    });

    main.show();
    const int64_t started = Now();
    QElapsedTimer wait;
    wait.start();
    // The listing starts once the window is shown; wait for it to start, then to complete.
    while ((thread.ThreadId == 0 && g_reader_end_ns == 0) && wait.elapsed() < 10000) Settle();
    while (thread.ThreadId != 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
    list->viewport()->repaint();
    const int64_t shown = Now();
    const int64_t reader_end = g_reader_end_ns;

    list->scrollToBottom();
    list->viewport()->repaint();
    const int64_t bottom = Now();
    list->scrollToTop();
    list->viewport()->repaint();
    const int64_t top = Now();
    while (tick_timer->isActive()) Settle();

    const int rows = list->model()->rowCount();
    const size_t heap_listed = HeapInUse();
    const size_t table = TableBytes(entries);

    const int64_t select_start = Now();
    main.findChild<QAction*>("pmListViewSelectAll")->trigger();
    list->viewport()->repaint();
    const int64_t selected = Now();
    const size_t heap_selected = HeapInUse();

    std::sort(ticks.begin(), ticks.end());
    const double median = ticks.empty() ? 0 : ticks[ticks.size() / 2];
    const double worst = ticks.empty() ? 0 : ticks.back();
    std::printf("rows %d\n", rows);
    std::printf("listing, start to reader end        %9.1f ms\n", Ms(reader_end - started));
    std::printf("reader end to rows shown            %9.1f ms\n", Ms(shown - reader_end));
    std::printf("scroll to the bottom and paint      %9.1f ms\n", Ms(bottom - shown));
    std::printf("scroll back to the top and paint    %9.1f ms\n", Ms(top - bottom));
    std::printf("list timer ticks while reading      %9zu, median %.3f ms, slowest %.3f ms\n", ticks.size(), median,
                worst);
    std::printf("Select All with its summary         %9.1f ms  (%s)\n", Ms(selected - select_start),
                main.StatusText(StatusPanel::Message).c_str());
    std::printf("entry table                         %9.1f bytes per entry\n", rows ? double(table) / rows : 0.0);
    std::printf("window beyond the table             %9.1f bytes per entry\n",
                rows ? (double(heap_listed) - double(heap_start) - double(table)) / rows : 0.0);
    std::printf("  with every row selected           %9.1f bytes per entry\n",
                rows ? (double(heap_selected) - double(heap_start) - double(table)) / rows : 0.0);
    thread.ResetOutcome();
    return 0;
}
