// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven by object names, under the offscreen platform.
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include "access/block_reader.h"
#include "core/entry_table.h"
#include "core/listing_state.h"
#include "core/settings_records.h"
#include "formats/format_table.h"
#include "list/file_types.h"
#include "list/icon_cache.h"
#include "platform/registry.h"
#include "settings/settings_store.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "window/entry_list_model.h"
#include "window/main_window.h"
#include "window_fixture.h"

using namespace skiffrail;
using test::AnswerNextModal;
using test::HttpAnswer;
using test::RangeAnswer;
using test::ReadFile;
using test::ScriptedServer;

namespace {

// A reader that publishes one member at 42 % and then waits until the test lets it end.
struct HeldReader {
    // Guards released, which the test thread sets and the reading thread checks.
    std::mutex mutex;
    // Wakes the reader as soon as the test releases it, instead of after its full wait.
    std::condition_variable cv;
    // Goes from false to true once and is not set back, so after the first release every later
    // pass through the reader runs straight on. StopAndRefresh counts on that for its second
    // listing.
    bool released = false;

    // Sets the flag under the lock, so the reader cannot miss it between its check and its wait.
    // The notify comes after the inner block has given the lock up, so the woken thread can take
    // it at once. Calling it twice does no harm.
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        cv.notify_all();
    }
};
// The reader is a plain function that gets only the Walk, so the test hands it its HeldReader
// through this global. Each test that uses it points it at an object on its own stack and sets it
// back to null as its last step.
HeldReader* held = nullptr;

// Stands in for a real reader: it makes up its two rows without looking at the archive's content.
// It blocks in the middle, so a test can look at a listing that is half done. What it writes into
// File is what the window shows: 42 becomes " [42%]" in the title, and EntriesRead 1 becomes
// "Download list of files: 1".
void ReaderHeldAt42(Walk& walk) {
    TFileInfo& file = walk.Listing().File;
    EntryTable& rows = walk.Listing().Rows;
    file.EntriesRead = 0;
    file.TotalBytes = walk.GetArchiveSize();
    TEntry_Rec entry;
    entry.Name = "first.txt";
    entry.Size = 2048;
    // The row goes in before the percentage and the count are raised, so a window that shows one
    // member read finds that row in the table.
    rows.Append(entry);
    file.Percent = 42;
    file.EntriesRead = 1;
    {
        std::unique_lock<std::mutex> lock(held->mutex);
        // The flag is tested before waiting as well as after each wake-up, so a reader released
        // earlier does not wait at all. The 20 seconds let the thread end even when no release
        // comes.
        held->cv.wait_for(lock, std::chrono::seconds(20), [] { return held->released; });
    }
    // Both a released and a stopped listing come through here, as the reader does not leave early
    // when the thread has been told to end.
    entry.Name = "second.txt";
    rows.Append(entry);
    file.Percent = 100;
    // The total is set only for a listing that was not stopped; after an abort or a close request
    // it stays as it was.
    if (!walk.Listing().Thread.Ended()) file.TotalEntries = rows.Count();
    file.EntriesRead = -1;
    file.BytesRead = -1;
}

}  // namespace

// Each test may first put values in the registry, then calls Open, drives the window by object
// names and waits with the QTRY macros, which run the event loop so that timers and the reading
// thread's results get through. A slot whose name ends in _data gives the rows for the test of the
// same name, which then runs once for each row.
class MainWindowTest : public test::WindowTest {
    Q_OBJECT

    int32_t Stored(const char* name) {
        // The registry is loaded again before the read, so the answer reflects what the window
        // saved. A value that is absent comes back as -12345, which no test expects, so a missing
        // value cannot pass for a stored 0.
        ReloadRegistry();
        return Registry(RegistryRoot::CurrentUser).ReadInteger(kSettingsKey, name).value_or(-12345);
    }

private slots:
    void initTestCase() {
        // a.zip, a.cab and a.arj hold the same three files, so one list of expected names serves
        // all of them. zip -r also stores an entry for the docs folder, yet the tests expect three
        // rows. cut.zip is the first 90 bytes of a.zip: the central directory at the end is gone,
        // but enough is left for a row before the error. The copy under www/private is for the
        // server that asks for a login.
        MakeArchives(
            "mkdir -p src/docs www/private; cd src; head -c 2048 /dev/zero > README.TXT;"
            " seq 1 3000 > docs/numbers.txt; printf 'x' > docs/x.c;"
            " zip -qr ../a.zip README.TXT docs; gcab -c ../a.cab README.TXT docs/numbers.txt docs/x.c;"
            " arj a -y ../a.arj README.TXT docs/numbers.txt docs/x.c >/dev/null;"
            " cp ../a.zip ../www/private/a.zip; head -c 90 ../a.zip > ../cut.zip;"
            // A name as a DOS system in the US writes it: code page 437, no mark.
            " mkdir ../cp437; touch \"../cp437/$(printf 'Café Über.txt' | iconv -f UTF-8 -t CP437)\"; cd ../cp437; zip "
            "-qX ../cp437.zip *");
    }

    // Qt Test calls init before and cleanup after every test, and once more for each data row, so
    // each of them starts with a window and records of its own.
    void init() { BeginTest(); }
    void cleanup() {
        if (held) held->Release();
        EndTest();
    }

    void ObjectNamesOfTheDesign() {
        Open();
        // The tests find widgets and actions by these names, so renaming one breaks them even when
        // the window looks the same. The name is also the failure message, which tells which one
        // is absent.
        for (const char* name : {"PanelMain",
                                 "Bevel1",
                                 "PanelAddress",
                                 "LabelAddress",
                                 "ComboBoxAddress",
                                 "SpeedButtonAddress",
                                 "BevelAddress",
                                 "ListView",
                                 "StatusBar",
                                 "PopupMenuListView",
                                 "OpenLocalFileDialog",
                                 "StatusTimer",
                                 "ListViewTimer",
                                 "Login",
                                 "mmFileOpen",
                                 "mmFileExit",
                                 "mmEditCut",
                                 "mmEditCopy",
                                 "mmEditPaste",
                                 "mmViewToolbarsAddressBar",
                                 "mmViewStatusBar",
                                 "mmViewColumnsType",
                                 "mmViewColumnsDateTime",
                                 "mmViewSortbyName",
                                 "mmViewSortByRatio",
                                 "mmViewGridLines",
                                 "mmViewStop",
                                 "mmViewRefresh",
                                 "mmOptionsClipboardMonitor",
                                 "mmOptionsClipboardAutoStart",
                                 "mmOptionsCopyURL",
                                 "mmOptionsLowerCase",
                                 "mmOptionsClearHistory",
                                 "mmHelpAbout",
                                 "pmListViewSelectAll",
                                 "pmListViewInvertSelection",
                                 "pmListViewFileProperties",
                                 "pmListViewColumnsDate",
                                 "pmListViewSortbyRatio"})
            QVERIFY2(main_->findChild<QObject*>(name), name);
        QCOMPARE(main_->windowTitle(), QString("Vellomark Skiffrail"));
        QCOMPARE(Find<QLabel>("LabelAddress")->text(), QString("  Address:"));
        // The object name and the caption speak of different things here. The ampersand is part of
        // the text: it marks the letter used with Alt.
        QCOMPARE(Item("mmOptionsCopyURL")->text(), QString("Offer in &Open With menus"));
        QCOMPARE(Item("mmViewStop")->shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(Item("mmViewRefresh")->shortcut(), QKeySequence(Qt::Key_F5));
        QCOMPARE(Item("mmFileExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QCOMPARE(Item("mmFileOpen")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        // Both intervals are in milliseconds: the status is refreshed up to five times a second
        // and the list up to ten times.
        QCOMPARE(Find<QTimer>("StatusTimer")->interval(), 200);
        QCOMPARE(Find<QTimer>("ListViewTimer")->interval(), 100);
        const std::pair<const char*, int> panels[] = {{"StatusBarMessage", 250},
                                                      {"StatusBarTotals", 250},
                                                      {"StatusBarActivity", 22},
                                                      {"StatusBarSelection", 200}};
        // The size hint is compared and not the width, since the status bar's layout may give a
        // label more or less room than it asks for.
        for (const auto& [name, width] : panels) QCOMPARE(Find<QLabel>(name)->sizeHint().width(), width);
        // The address bar as laid out: box 59 from the left, go button 2 from the right edge.
        auto* panel = Find<QWidget>("PanelAddress");
        // The height with the address bar shown; with the bar hidden the panel shrinks to 4, as
        // AddressBarHiddenByTheSettings checks.
        QCOMPARE(Find<QWidget>("PanelMain")->height(), 31);
        auto* label = Find<QLabel>("LabelAddress");
        // The label may grow with the font, and the box then moves along: at the least width of 57
        // the box starts at 57 + 2 = 59.
        QVERIFY(label->width() >= 57);
        QCOMPARE(Find<QComboBox>("ComboBoxAddress")->x(), label->width() + 2);
        auto* go = Find<QToolButton>("SpeedButtonAddress");
        QCOMPARE(go->x() + go->width(), panel->width() - 2);
        QCOMPARE(Icon16List.Count() >= 2, true);
        // Nothing is listed yet, so there are no rows for these commands to work on.
        for (const char* disabled : {"pmListViewSelectAll", "pmListViewInvertSelection", "pmListViewFileProperties"})
            QVERIFY2(!Item(disabled)->isEnabled(), disabled);
        QStringList filters = Find<QFileDialog>("OpenLocalFileDialog")->nameFilters();
        // The order counts: the first filter is the one a file dialog starts with, and the one
        // that lets every file through comes last.
        QCOMPARE(filters.first(), QString("All archives (*.7z *.arj *.cab *.iso *.rar *.tar *.zip)"));
        QCOMPARE(filters.last(), QString("All files (*)"));
    }

    // A window works on the records it is handed: two at once, over records of their own, list
    // two archives side by side, and each window's rows and records hold its own archive.
    void TwoWindowsListIntoRecordsOfTheirOwn() {
        Open();
        test::WindowRecords other;
        // Declared after the records it works on, so it is destroyed before them. The address
        // given to the constructor starts its listing without any key or click.
        TMain second(other.listing.Records(), other.Settings(), Archive("cp437.zip"));
        second.show();
        ListByEnter(Archive("a.zip"));
        // The first listing is started without waiting for the second window, so the two may
        // overlap. The wait ends only when both windows are idle and both say "Done".
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done" && !second.Session().Busy() &&
                                     second.StatusText(StatusPanel::Message) == "Done",
                                 kWait);
        QCOMPARE(File().Address, Archive("a.zip"));
        QCOMPARE(other.listing.file.Address, Archive("cp437.zip"));
        // Three rows against one: had the windows shared a table, at least one of these counts
        // would be wrong.
        QCOMPARE(records_->listing.rows.Count(), 3);
        QCOMPARE(other.listing.rows.Count(), 1);
        QCOMPARE(List()->model()->rowCount(), 3);
        QCOMPARE(test::FindNamed<QTableView>(second, "ListView")->model()->rowCount(), 1);
        QCOMPARE(second.windowTitle(), QString::fromStdString("Vellomark Skiffrail - " + Archive("cp437.zip")));
    }

    // The rows cover each way to start a listing. compressedKnown is false for CAB only, because
    // that format compresses files together in folders and stores no compressed size for a single
    // file.
    void ListsAnArchive_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("compressedKnown");
        QTest::newRow("zip by Enter") << "a.zip"
                                      << "enter" << true;
        QTest::newRow("cab by the go button") << "a.cab"
                                              << "go" << false;
        QTest::newRow("arj by File > Open") << "a.arj"
                                            << "open" << true;
        QTest::newRow("zip by File > Open") << "a.zip"
                                            << "open" << true;
        QTest::newRow("arj from the command line") << "a.arj"
                                                   << "argument" << true;
    }
    void ListsAnArchive() {
        QFETCH(QString, archive);
        QFETCH(QString, start);
        QFETCH(bool, compressedKnown);
        const std::string path = Archive(qPrintable(archive));
        // Only the "argument" row hands the path to the window as it opens; the other rows start
        // with an empty address and one of the blocks below begins the listing.
        Open(start == "argument" ? path : "");
        if (start == "enter") ListByEnter(path);
        if (start == "go") {
            Find<QComboBox>("ComboBoxAddress")->setEditText(QString::fromStdString(path));
            QTest::mouseClick(Find<QToolButton>("SpeedButtonAddress"), Qt::LeftButton);
        }
        if (start == "open") {
            // The answer is set before the command is triggered, since the dialog runs a loop of
            // its own and has to find its answer waiting.
            AnswerNextModal([path](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                // A check that fails inside the lambda leaves only the lambda. The test is marked
                // as failed but runs on to its next wait.
                QVERIFY(dialog && dialog->objectName() == "OpenLocalFileDialog");
                // Typed into the name box and confirmed, as a person would.
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                QVERIFY(name);
                name->setText(QString::fromStdString(path));
                QTest::keyClick(name, Qt::Key_Return);
            });
            Item("mmFileOpen")->trigger();
        }
        // Both conditions are needed: a window that has not begun to read is idle too, and only
        // "Done" tells that this listing has ended well.
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
        QCOMPARE(main_->windowTitle(), QString::fromStdString("Vellomark Skiffrail - " + path));
        QCOMPARE(QString::fromStdString(main_->ApplicationTitle()), main_->windowTitle());
        QCOMPARE(List()->model()->rowCount(), 3);
        QStringList names;
        for (int r = 0; r < 3; ++r) names << Cell(r, 0);
        // CAB names keep the backslash the format stores.
        names.replaceInStrings("\\", "/");
        // The formats and the list's own sorting may give different orders, so the names are
        // sorted here. The sort is by character code, which puts README.TXT, with its capital R,
        // before docs.
        names.sort();
        QCOMPARE(names, QStringList({"README.TXT", "docs/numbers.txt", "docs/x.c"}));
        for (int r = 0; r < 3; ++r) {
            QVERIFY(!List()->model()->index(r, 0).data(Qt::DecorationRole).isNull());
            // Checked in both directions: the cell must be empty when the format gives no
            // compressed size and filled when it does. Column 5, which needs that size, follows
            // the same rule.
            QCOMPARE(Cell(r, 4).isEmpty(), !compressedKnown);
            QCOMPARE(Cell(r, 5).isEmpty(), !compressedKnown);
        }
        QVERIFY2(Panel(1).startsWith("Total: 3 files, ") && Panel(1).endsWith(" bytes"), qPrintable(Panel(1)));
        // The dots that move while reading are gone once the listing has ended.
        QCOMPARE(Panel(2), QString());
        QVERIFY(Item("pmListViewSelectAll")->isEnabled());
        QVERIFY(Find<QComboBox>("ComboBoxAddress")->isEnabled());
        // Enter never puts the typed address into the box's list.
        QCOMPARE(Find<QComboBox>("ComboBoxAddress")->count(), 0);
    }

    void TitleWhileReadingAndCloseDuringListing() {
        HeldReader reader;
        held = &reader;
        // With the held reader in place of the ZIP one, the rows are first.txt and second.txt and
        // not the members of a.zip.
        Open("", FormatsWithReader("ZIP", ReaderHeldAt42));
        const std::string path = Archive("a.zip");
        ListByEnter(path);
        const QString title = QString::fromStdString("Vellomark Skiffrail - " + path);
        // The percentage reaches the title by way of a timer, so the test waits for it. Once it is
        // there the reader has made its first row and the checks below find a listing that stands
        // still.
        QTRY_COMPARE_WITH_TIMEOUT(main_->windowTitle(), title + " [42%]", kWait);
        QCOMPARE(Panel(0), QString("Download list of files: 1"));
        QCOMPARE(List()->model()->rowCount(), 1);
        QVERIFY(!Find<QComboBox>("ComboBoxAddress")->isEnabled());
        QVERIFY(!Item("mmFileOpen")->isEnabled());
        QVERIFY(Find<QTimer>("StatusTimer")->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(Panel(2).startsWith("."), kWait);
        // F5 while reading starts nothing.
        Item("mmViewRefresh")->trigger();
        // A refresh that did start would clear the rows or add to them, so the count of 1 shows
        // that the command was ignored.
        QCOMPARE(List()->model()->rowCount(), 1);

        // A close request while reading is refused, saved, and done after the current member.
        QVERIFY(!main_->close());
        QVERIFY(main_->isVisible());
        // The refused close leaves its mark in the thread's outcome at once, while the reader is
        // still held. The window's place is already stored by then as well, before the listing has
        // ended.
        QCOMPARE(Thread().Outcome.load(), OutcomeCode::Closing);
        QCOMPARE(Stored("WindowWidth"), main_->width());
        reader.Release();
        // There is no second call of close: the window remembers the request and closes by itself
        // when the reading thread is done.
        QTRY_VERIFY_WITH_TIMEOUT(!main_->isVisible(), kWait);
        held = nullptr;
    }

    void StopAndRefresh() {
        HeldReader reader;
        held = &reader;
        Open("", FormatsWithReader("ZIP", ReaderHeldAt42));
        ListByEnter(Archive("a.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(List()->model()->rowCount() == 1, kWait);
        // Shortcuts such as Esc and F5 reach only an active window, so the test waits until it is
        // one.
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        QTest::keyClick(List(), Qt::Key_Escape);
        // Looked at before the release, so that the outcome can come only from Esc and not from a
        // listing that ran to its end.
        QCOMPARE(Thread().Outcome.load(), OutcomeCode::Aborted);
        reader.Release();
        QTRY_VERIFY_WITH_TIMEOUT(Idle(), kWait);
        QCOMPARE(Panel(0), QString("Aborted"));
        // The title keeps the address of the aborted listing but loses the percentage.
        QCOMPARE(main_->windowTitle(), QString::fromStdString("Vellomark Skiffrail - " + Archive("a.zip")));

        // F5 lists the address again; the held reader lets this one through at once.
        QTest::keyClick(List(), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
        // The two rows the held reader makes up. An old row left over from the aborted listing
        // would make the count larger.
        QCOMPARE(List()->model()->rowCount(), 2);
        held = nullptr;
    }

    // A server that never answers: the window repaints and its timers run while it is asked, and
    // Esc or a close ends the request at once.
    void SilentServerDoesNotFreezeTheWindow() {
        QFETCH(bool, close);
        test::ScriptedServer server([](const std::string&) { return test::ScriptedServer::Answer{"", true}; });
        Open();
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        ListByEnter(server.Url("/a.zip"));
        // Busy from the moment Enter is handled, before the server has been reached.
        QVERIFY(main_->Session().Busy());
        // Waits until the server has the request in hand, so the Esc or close that follows falls
        // into the wait for the answer and not into the time before it.
        QTRY_VERIFY_WITH_TIMEOUT(!server.Requests().empty(), kWait);
        // The activity panel's dots move: the window's loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(Panel(2).startsWith(".."), kWait);
        QVERIFY(!Find<QToolButton>("SpeedButtonAddress")->isEnabled());
        // Measures from just before the stop to the moment the session is idle. The wait below
        // would allow as much as kWait, so the limit of 2000 ms is what proves that the request
        // was cut short.
        QElapsedTimer asked;
        asked.start();
        if (close) {
            // As with any listing under way, the first close is refused and the window goes away
            // by itself afterwards.
            QVERIFY(!main_->close());
        } else {
            QTest::keyClick(List(), Qt::Key_Escape);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!main_->Session().Busy(), kWait);
        QVERIFY2(asked.elapsed() < 2000, qPrintable(QString::number(asked.elapsed())));
        if (close) {
            QTRY_VERIFY_WITH_TIMEOUT(!main_->isVisible(), kWait);
        } else {
            QCOMPARE(Panel(0), QString("Aborted"));
            QVERIFY(Find<QToolButton>("SpeedButtonAddress")->isEnabled());
        }
    }
    void SilentServerDoesNotFreezeTheWindow_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("Esc") << false;
        QTest::newRow("close") << true;
    }

    void SelectionSummary() {
        Open();
        ListByEnter(Archive("a.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
        // The outcome stays until the rows are redrawn for another cause.
        QTest::qWait(150);
        // The pause of 150 ms is longer than the 100 ms interval of ListViewTimer, so a tick of
        // that timer would have replaced the text by now.
        QCOMPARE(Panel(0), QString("Done"));
        // The rows are looked up by name, because their order depends on the sorting. A name that
        // is not found leaves -1.
        int readme = -1, numbers = -1;
        for (int r = 0; r < 3; ++r) {
            if (Cell(r, 0) == "README.TXT") readme = r;
            if (Cell(r, 0) == "docs/numbers.txt") numbers = r;
        }
        QTableView* list = List();
        list->selectRow(readme);
        QCOMPARE(Panel(0), QString("Selected 1 file, 2 048 bytes"));
        QVERIFY(Item("pmListViewFileProperties")->isEnabled());
        list->selectRow(numbers);
        // The expected text is put together from the size on disk with a space between the
        // thousands: 13893 / 1000 gives "13" and 13893 % 1000 gives "893", so "13 893". The rest
        // is padded with zeros to three digits, so 5007 would become "5 007". This way of building
        // it fits sizes from 1000 to 999999.
        const qint64 numbers_size = QFileInfo(QString::fromStdString(dir_->Path() + "/src/docs/numbers.txt")).size();
        QCOMPARE(
            Panel(0),
            QString("Selected 1 file, %1 bytes")
                .arg(QString::fromStdString(std::to_string(numbers_size / 1000) + " " +
                                            QString("%1").arg(numbers_size % 1000, 3, 10, QChar('0')).toStdString())));
        Item("pmListViewSelectAll")->trigger();
        QVERIFY(Panel(0).startsWith("Selected 3 files, "));
        // The properties command is for exactly one file; with three selected it is off again.
        QVERIFY(!Item("pmListViewFileProperties")->isEnabled());
        // A rebuild of the rows (a sort, the lower-case toggle) leaves nothing selected, and says so.
        for (const char* command : {"mmViewSortbyOriginalSize", "mmOptionsLowerCase", "mmOptionsLowerCase"}) {
            Item("pmListViewSelectAll")->trigger();
            // Picking one row drops the other two from the selection.
            list->selectRow(1);
            // "Selected 1 file, " is 17 characters long, so putting the panel's own text from
            // position 17 behind it compares just the beginning, whatever the size is. A failure
            // still prints the whole text.
            QCOMPARE(Panel(0), QString("Selected 1 file, ") + Panel(0).mid(17));
            QVERIFY(Item("pmListViewFileProperties")->isEnabled());
            // The lower-case command comes twice in the list, on and then off, so the names are
            // back in their own case after the loop and the checks below can look for README.TXT.
            Item(command)->trigger();
            QCOMPARE(list->selectionModel()->selectedRows().size(), 0);
            QCOMPARE(Panel(0), QString("No files selected"));
            QVERIFY(!Item("pmListViewFileProperties")->isEnabled());
        }
        // The sort in the loop may have moved the rows, so the positions found earlier no longer
        // hold.
        for (int r = 0; r < 3; ++r) {
            if (Cell(r, 0) == "README.TXT") readme = r;
            if (Cell(r, 0) == "docs/numbers.txt") numbers = r;
        }
        Item("pmListViewSelectAll")->trigger();
        Item("pmListViewInvertSelection")->trigger();
        QCOMPARE(Panel(0), QString("No files selected"));
        list->selectRow(readme);
        Item("pmListViewInvertSelection")->trigger();
        // One of three rows was selected, so turning the selection round leaves the other two.
        QCOMPARE(list->selectionModel()->selectedRows().size(), 2);
        QVERIFY(Panel(0).startsWith("Selected 2 files, "));

        // Lower case: the name changes, its type and its counted size do not.
        const QString type = Cell(readme, 1);
        // The list is sorted by size since the loop above, so a change in the names does not move
        // the rows and the position in readme still holds.
        Item("mmOptionsLowerCase")->trigger();
        QVERIFY(Item("mmOptionsLowerCase")->isChecked());
        QCOMPARE(User().LowerCaseFileNames, 1);
        QCOMPARE(Cell(readme, 0), QString("readme.txt"));
        QCOMPARE(Cell(readme, 1), type);
        list->selectRow(readme);
        QCOMPARE(Panel(0), QString("Selected 1 file, 2 048 bytes"));
    }

    // Options > Names: a choice makes the rows again with the names read in that code page, and
    // is kept at close.
    void NamesItemsReadUnmarkedNamesAgain() {
        Open();
        // The choice in force when the window opens. A new listing is read in code page 866 until
        // another item is picked.
        QVERIFY(Item("mmOptionsNames866")->isChecked());
        ListByEnter(Archive("cp437.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
        // The same bytes read in the wrong code page: é is 0x82 in 437, which is В in 866, and Ü
        // is 0x9A, which is Ъ. The plain ASCII letters are alike in both.
        QCOMPARE(Cell(0, 0), QString("CafВ Ъber.txt"));
        Item("mmOptionsNames437")->trigger();
        QVERIFY(Item("mmOptionsNames437")->isChecked());
        QVERIFY(!Item("mmOptionsNames866")->isChecked());
        QCOMPARE(User().CodePageOfNames, 437);
        // Compared without waiting, so the rows must already be made again when the command
        // returns; no new listing is run for it.
        QCOMPARE(Cell(0, 0), QString("Café Über.txt"));
        Item("mmOptionsNamesAuto")->trigger();
        // Automatic choice reads these bytes as 866 here, so the text is the same as at the start.
        QCOMPARE(Cell(0, 0), QString("CafВ Ъber.txt"));
        // Set to 437 once more, so the value stored at close differs from the one the window began
        // with.
        Item("mmOptionsNames437")->trigger();
        QVERIFY(main_->close());
        QCOMPARE(Stored("CodePageOfNames"), 437);
    }

    // A listing that ends early keeps its outcome in sight once panel 0 shows the selection
    // summary, until the next listing starts.
    void OutcomeStaysInSightAfterTheSummary() {
        Open();
        ListByEnter(Archive("cut.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0).startsWith("Error: "), kWait);
        const QString error = Panel(0);
        // The members read before the archive broke off stay in the list beside the error.
        QVERIFY(List()->model()->rowCount() > 0);
        auto* outcome = Find<QLabel>("StatusBarOutcome");
        QVERIFY(outcome->isVisible());
        QCOMPARE(test::ToolTipText(outcome->toolTip()), error);
        // Selecting a row is what pushes the error out of panel 0; the label checked below must
        // then carry it alone.
        List()->selectRow(0);
        main_->resize(main_->width() + 40, main_->height());
        QVERIFY(Panel(0).startsWith("Selected 1 file"));
        QVERIFY(outcome->isVisible());
        QCOMPARE(test::ToolTipText(outcome->toolTip()), error);
        // A text too long for its label ends in an ellipsis. With the last character taken off,
        // what remains must be the beginning of the full message, and this holds for a text shown
        // whole too.
        QVERIFY(error.startsWith(outcome->text().chopped(1)));

        ListByEnter(Archive("a.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
        QVERIFY(!outcome->isVisible());
    }

    void FastWebListingItemHoldsTheSetting() {
        // The value has to be in place before Open, because the window takes its settings from
        // there when it starts.
        NewRegistry({{"FastWebListing", 1}});
        Open();
        QAction* fast = Item("mmOptionsFastWebListing");
        QCOMPARE(fast->text(), QString("&Fast web listing"));
        QVERIFY(fast->isChecked());
        fast->trigger();
        QVERIFY(!fast->isChecked());
        QCOMPARE(User().FastWebListing, 0);
        // Three switches in all take the setting from 1 to 0, to 1 and to 0 again, so the value
        // stored at close is not the one it began with.
        fast->trigger();
        fast->trigger();
        QVERIFY(main_->close());
        QCOMPARE(Stored("FastWebListing"), 0);
    }

    void LoginThroughTheDialog() {
        if (!NginxInstalled()) QSKIP("nginx is not installed");
        StartServer();
        QVERIFY(server_->Running());
        const std::string url = server_->Url("/private/a.zip");
        Open();
        // Wrong password, then the right one: the edits keep what was typed between showings.
        AnswerNextModal([url](QWidget* w) {
            QCOMPARE(w->objectName(), QString("Login"));
            QCOMPARE(w->windowTitle(), QString("Enter Password"));
            QCOMPARE(w->findChild<QLabel*>("ResName")->text(), QString::fromStdString(url));
            auto* password = w->findChild<QLineEdit*>("EditPassword");
            // The password must show as dots and not as readable text.
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            QTest::keyClicks(w->findChild<QLineEdit*>("EditLogin"), "ann");
            QTest::keyClicks(password, "wrong");
            QTest::mouseClick(w->findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
            // The next answer may be set after the click: the second dialog comes only when the
            // server has refused this login, and that cannot happen before the current answer has
            // returned.
            AnswerNextModal([](QWidget* again) {
                QCOMPARE(again->findChild<QLineEdit*>("EditLogin")->text(), QString("ann"));
                auto* edit = again->findChild<QLineEdit*>("EditPassword");
                QCOMPARE(edit->text(), QString("wrong"));
                // Replaces the text and does not add to it, as the field still holds the wrong
                // password.
                edit->setText("s3cret");
                QTest::mouseClick(again->findChild<QPushButton*>("ButtonOK"), Qt::LeftButton);
            });
        });
        // The answers run from a timer while the dialog waits: timers keep running under it.
        ListByEnter(url);
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
        QCOMPARE(List()->model()->rowCount(), 3);
        // The accepted login stays in the records and would go out with the next request. The part
        // below clears it first, so that the server asks again.
        QCOMPARE(File().Login, std::string("ann"));

        // Cancel (here by the close box) ends the listing with the server's answer.
        File().Login.clear();
        AnswerNextModal([](QWidget* w) { w->close(); });
        ListByEnter(server_->Url("/private/a.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Panel(0) == "Error: 401 Unauthorized", kWait);
        // The three rows of the listing before are gone, though this one brought none of its own.
        QCOMPARE(List()->model()->rowCount(), 0);
        server_.reset();
    }

    // Two servers that ask for a login: what was typed for one is offered again to that one
    // (scheme, host and port) and never to the other; the dialog names the realm and says when
    // the server refused the login sent.
    void LoginDialogOffersCredentialsOnlyToTheirServer() {
        const std::string archive = ReadFile(Archive("a.zip"));
        // Makes the handler for one server: a request without exactly this login gets a 401 that
        // names the realm, any other gets the part of the archive it asks for. The line end
        // belongs to the text searched for, so a longer value that only begins the same does not
        // match. The archive is held by reference and therefore is declared before the servers.
        auto guarded = [&archive](const char* realm, const char* good) {
            return [&archive, realm, good](const std::string& head) {
                if (head.find(std::string("Authorization: Basic ") + good + "\r\n") == std::string::npos)
                    return ScriptedServer::Answer{HttpAnswer(
                        "401 Unauthorized", "", std::string("WWW-Authenticate: Basic realm=\"") + realm + "\"\r\n")};
                return RangeAnswer(archive, head);
            };
        };
        ScriptedServer alpha(guarded("Alpha staff", "YW5uOnMzY3JldA=="));  // ann:s3cret
        ScriptedServer beta(guarded("Beta", "Ym9iOmh1bnRlcjI="));          // bob:hunter2
        Open();
        // What one dialog showed before anything was typed into it. The realm stays empty when its
        // label is hidden.
        struct Seen {
            QString resource, realm, login, password;
            bool refused = false;
        };
        std::vector<Seen> seen;
        // Notes what the dialog shows, then types login and password (none: Cancel).
        auto answer = [&seen](QWidget* w, const QString& login, const QString& password) {
            QCOMPARE(w->objectName(), QString("Login"));
            auto* edit_login = w->findChild<QLineEdit*>("EditLogin");
            auto* edit_password = w->findChild<QLineEdit*>("EditPassword");
            auto* realm = w->findChild<QLabel*>("Realm");
            auto* refused = w->findChild<QLabel*>("LoginRefused");
            QVERIFY(realm && refused);
            seen.push_back({w->findChild<QLabel*>("ResName")->text(), realm->isVisible() ? realm->text() : QString(),
                            edit_login->text(), edit_password->text(), refused->isVisible()});
            // An empty login stands for Cancel, which is how the dialog for the second server is
            // ended.
            if (login.isEmpty()) {
                QTest::mouseClick(w->findChild<QPushButton*>("ButtonCancel"), Qt::LeftButton);
                return;
            }
            edit_login->setText(login);
            edit_password->setText(password);
            // Confirmed with Return in the password field; LoginThroughTheDialog covers the OK
            // button.
            QTest::keyClick(edit_password, Qt::Key_Return);
        };

        // Alpha: a wrong password, refused, then the right one.
        AnswerNextModal([&](QWidget* w) {
            answer(w, "ann", "wrong");
            AnswerNextModal([&](QWidget* again) { answer(again, "ann", "s3cret"); });
        });
        // Two dialogs come up in this one listing, so "Done" is reached only after the second
        // login is accepted.
        ListByEnter(alpha.Url("/a.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
        // Beta: nothing of Alpha's is offered; Cancel.
        AnswerNextModal([&](QWidget* w) { answer(w, "", ""); });
        ListByEnter(beta.Url("/a.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Error: 401 Unauthorized", kWait);
        // Alpha again, its login no longer sent along: what was typed for it is offered.
        AnswerNextModal([&](QWidget* w) { answer(w, "ann", "s3cret"); });
        ListByEnter(alpha.Url("/a.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);

        const QString a = QString::fromStdString(alpha.Url("/a.zip")), b = QString::fromStdString(beta.Url("/a.zip"));
        // Two dialogs for the first listing and one for each of the others. A wrong count ends the
        // test here, before the loop could read past the four expected entries.
        QCOMPARE(seen.size(), size_t{4});
        // The second entry is marked as refused because a login was sent and turned down. The last
        // is not: that request went out without a login, so the server only asked, and the
        // accepted pair is offered again.
        const Seen expected[] = {{a, "Alpha staff", "", "", false},
                                 {a, "Alpha staff", "ann", "wrong", true},
                                 {b, "Beta", "", "", false},
                                 {a, "Alpha staff", "ann", "s3cret", false}};
        for (size_t i = 0; i < seen.size(); ++i) {
            QCOMPARE(seen[i].resource, expected[i].resource);
            QCOMPARE(seen[i].realm, expected[i].realm);
            QCOMPARE(seen[i].login, expected[i].login);
            QCOMPARE(seen[i].password, expected[i].password);
            QCOMPARE(seen[i].refused, expected[i].refused);
        }
        // The dialog for this server was cancelled, so none of its requests may carry a login,
        // neither its own nor the other server's.
        for (const std::string& head : beta.Requests())
            QVERIFY2(head.find("Authorization") == std::string::npos, head.c_str());
    }

    void AddressBarHiddenByTheSettings() {
        // Bit 1 stands for the status bar and bit 2 for the address bar. The test starts at 1,
        // shows the address bar, which makes 3, and hides the status bar, which leaves the 2 that
        // is stored at close.
        NewRegistry({{"VisibleBars", 1}});
        Open();
        QVERIFY(!Item("mmViewToolbarsAddressBar")->isChecked());
        QVERIFY(Item("mmViewStatusBar")->isChecked());
        QCOMPARE(Find<QWidget>("PanelMain")->height(), 4);
        QVERIFY(Find<QWidget>("PanelAddress")->isHidden());
        Item("mmViewToolbarsAddressBar")->trigger();
        QVERIFY(Item("mmViewToolbarsAddressBar")->isChecked());
        QCOMPARE(Find<QWidget>("PanelMain")->height(), 31);
        Item("mmViewStatusBar")->trigger();
        QVERIFY(!Item("mmViewStatusBar")->isChecked());
        QVERIFY(Find<QStatusBar>("StatusBar")->isHidden());
        QVERIFY(main_->close());
        QCOMPARE(Stored("VisibleBars"), 2);
    }

    // At first run every column has room for its usual content in this font, within the screen;
    // what is shown is what is stored at close.
    void FirstRunValuesStoredBack() {
        Open();
        const QFontMetrics text = List()->fontMetrics();
        // Wide but ordinary content for a date, a size and a checksum, each paired with its column
        // number. The column must be wider than the text itself, to leave room for the margins.
        const std::pair<int, const char*> samples[] = {{2, "12/31/26 23:59:59"}, {3, "99 999 999"}, {8, "0000DDDD"}};
        for (const auto& [column, sample] : samples)
            QVERIFY2(List()->columnWidth(column) > text.horizontalAdvance(sample), sample);
        QVERIFY(List()->columnWidth(0) >= 150);
        QVERIFY(main_->width() >= 500);
        QVERIFY(main_->screen()->availableGeometry().contains(main_->frameGeometry()));
        // Noted before the close, to compare with what the close stores.
        const int name = List()->columnWidth(0), width = main_->width();
        // Until the first close the value kept is the one from before the window saved anything,
        // with more bits set than there are bars; the close writes it back as 3, the two bars
        // shown.
        QCOMPARE(Stored("VisibleBars"), 0x7FFF);
        QVERIFY(main_->close());
        QCOMPARE(Stored("VisibleBars"), 3);
        // 1022 is binary 1111111110: bits 1 to 9 are set, one for each column shown after Name.
        // Bit 0 is clear although the Name column is there.
        QCOMPARE(Stored("VisibleColumns"), 1022);
        QCOMPARE(Stored("UseGridLines"), 0);
        QCOMPARE(Stored("ColumnWidthForName"), name);
        QCOMPARE(Stored("WindowWidth"), width);
    }

    // The Name column takes the room the window gains and gives it back, the other columns keep
    // theirs; a width the user gives it holds, and a maximised window stores the width for its
    // place before.
    void NameColumnTakesTheRoomTheWindowGains() {
        Open();
        // Takes the widths of all columns at once; mid(1) of the result leaves out the Name
        // column, so the others can be compared together.
        const auto widths = [this] {
            QList<int> all;
            for (int i = 0; i < kColumnCount; ++i) all << List()->columnWidth(i);
            return all;
        };
        const QList<int> before = widths();
        const int name = before[0], width = main_->width(), height = main_->height();
        main_->resize(width + 200, height);
        // The new width comes in through events after the resize, hence the wait.
        QTRY_COMPARE(List()->columnWidth(0), name + 200);
        QCOMPARE(widths().mid(1), before.mid(1));
        // Narrower than the Name column: it keeps a few characters, and the others their widths.
        main_->resize(width - name + 10, height);
        QTRY_VERIFY(List()->columnWidth(0) < name);
        // The window has shrunk by the whole Name column less 10 pixels, so only those 10 would be
        // left for it. A least width steps in instead, wider than four average characters.
        QVERIFY(List()->columnWidth(0) > 4 * List()->fontMetrics().averageCharWidth());
        QCOMPARE(widths().mid(1), before.mid(1));
        main_->resize(width, height);
        // The least width did not replace the remembered one: back at the first size, every column
        // has its first width again.
        QTRY_COMPARE(widths(), before);
        // Sized by the user: that width holds, and what the window gains then goes on top.
        List()->horizontalHeader()->resizeSection(0, name + 50);
        main_->resize(width + 100, height);
        // The 50 pixels set by the user and the 100 the window gained add up to 150.
        QTRY_COMPARE(List()->columnWidth(0), name + 150);
        main_->showMaximized();
        QTRY_VERIFY(main_->isMaximized());
        // The gain is counted from the size before maximising, which was width + 100.
        QTRY_COMPARE(List()->columnWidth(0), name + 150 + main_->width() - (width + 100));
        QCOMPARE(widths().mid(1), before.mid(1));
        QVERIFY(main_->close());
        // The stored width belongs to the window's normal size, so the room gained by maximising
        // is left out of it.
        QCOMPARE(Stored("ColumnWidthForName"), name + 150);
    }

    // Stored values that would put the window off the screen or make it endless are clamped;
    // stored column widths stay as stored.
    void StoredPlaceIsKeptOnTheScreen() {
        // One value serves for left and top and the other for width and height, so both directions
        // are tried together.
        QFETCH(int, left);
        QFETCH(int, width);
        NewRegistry({{"WindowLeft", left},
                     {"WindowTop", left},
                     {"WindowWidth", width},
                     {"WindowHeight", width},
                     {"ColumnWidthForDate", 77}});
        Open();
        const QRect free = main_->screen()->availableGeometry();
        QVERIFY(free.contains(main_->frameGeometry()));
        // Even a stored width of 0 gives a window of at least 320, or as wide as the screen where
        // that is narrower.
        QVERIFY(main_->width() >= std::min(320, free.width()));
        QCOMPARE(List()->columnWidth(2), 77);
    }
    void StoredPlaceIsKeptOnTheScreen_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        // Left plus width is more than a 32-bit int can hold, so the edge cannot be found by
        // simply adding the two.
        QTest::newRow("endless") << 50 << 0x7FFFFFFF;
        QTest::newRow("off to the top left") << -5000 << 400;
        QTest::newRow("off to the bottom right") << 100000 << 400;
        QTest::newRow("nothing") << 0 << 0;
    }

    void HiddenColumnKeepsItsStoredWidth() {
        NewRegistry({{"ColumnWidthForType", 123}, {"UseGridLines", 1}});
        Open();
        QVERIFY(List()->showGrid());
        // The width comes from the registry; hiding the column below turns it into 0 for the
        // window while the stored 123 stays.
        QCOMPARE(main_->ColumnWidth(1), 123);
        Item("pmListViewColumnsType")->trigger();
        // The same choice is in the main menu and in the list's popup, and the two items must
        // agree whichever one was used.
        QVERIFY(!Item("mmViewColumnsType")->isChecked());
        QVERIFY(!Item("pmListViewColumnsType")->isChecked());
        QCOMPARE(main_->ColumnWidth(1), 0);
        QVERIFY(main_->close());
        QCOMPARE(Stored("ColumnWidthForType"), 123);
        // Type is column 1, so bit 1 goes out: 1022 - 2 = 1020.
        QCOMPARE(Stored("VisibleColumns"), 1022 & ~2);
        // The old window goes first and the registry is loaded again, which makes the next Open
        // like a second start of the program.
        main_.reset();
        ReloadRegistry();
        Open();
        QCOMPARE(main_->ColumnWidth(1), 0);
        QVERIFY(!Item("pmListViewColumnsType")->isChecked());
        Item("mmViewColumnsType")->trigger();
        // Shown again after the restart, the column comes back at 50 and not at the stored 123.
        QCOMPARE(main_->ColumnWidth(1), 50);
        QVERIFY(Item("pmListViewColumnsType")->isChecked());
    }

    // A window closed maximised opens maximised, and keeps the place it had before for when it
    // is restored.
    void MaximisedIsRestored() {
        NewRegistry({{"WindowMaximized", 1}, {"WindowWidth", 600}, {"WindowHeight", 450}});
        Open();
        QVERIFY(main_->isMaximized());
        QVERIFY(main_->close());
        QCOMPARE(Stored("WindowMaximized"), 1);
        // The size from before, not that of the maximised window; otherwise restoring it would
        // leave it as large as the screen.
        QCOMPARE(Stored("WindowWidth"), 600);
        QCOMPARE(Stored("WindowHeight"), 450);
        main_.reset();
        ReloadRegistry();
        Open();
        QVERIFY(main_->isMaximized());
        main_->showNormal();
        QTRY_VERIFY(!main_->isMaximized());
        QVERIFY(main_->close());
        // Closed in its normal size, the window clears the mark, so the next start is not
        // maximised.
        QCOMPARE(Stored("WindowMaximized"), 0);
    }

    // Help > About, and F1, which opens it: the project's version, what the program is for and
    // its licence.
    void AboutBox() {
        Open();
        for (const char* way : {"F1", "item"}) {
            main_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(main_.get()));
            QString title, text, more;
            // Starts as an icon the box must not have, so the check for NoIcon can pass only when
            // the answer has really read the box.
            QMessageBox::Icon icon = QMessageBox::Critical;
            AnswerNextModal([&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                QVERIFY(box);
                title = box->windowTitle();
                text = box->text();
                more = box->informativeText();
                icon = box->icon();
                box->accept();
            });
            // Wrapped in a QByteArray to compare the characters; two plain C strings would be
            // compared by their addresses.
            if (QByteArray(way) == "F1")
                QTest::keyClick(List(), Qt::Key_F1);
            else
                Item("mmHelpAbout")->trigger();
            // The version is a string literal from the build, joined to the name when compiled.
            // The wait is there because the text is filled in by the answer, which runs from a
            // timer.
            QTRY_COMPARE_WITH_TIMEOUT(text, QString("Vellomark Skiffrail " SKIFFRAIL_VERSION), kWait);
            QCOMPARE(title, QString("Vellomark Skiffrail"));
            QVERIFY2(more.contains("7z, ARJ, ISO 9660, Microsoft Cabinet, RAR, TAR or ZIP archives"), qPrintable(more));
            QVERIFY2(more.contains("Licence: GPL-3.0-or-later"), qPrintable(more));
            QCOMPARE(icon, QMessageBox::NoIcon);
        }
    }

    // File > Open starts beside the local archive in the address box, that archive chosen;
    // with a web address there, in the folder it was last in.
    void OpenStartsBesideTheArchive() {
        Open();
        const QString folder = QString::fromStdString(dir_->Path() + "/src");
        // The order matters: the local file comes first and sets the folder, and the web address,
        // which has none, must then show that same folder.
        for (const std::string& address : {dir_->Path() + "/src/README.TXT", std::string("http://h/x.zip")}) {
            main_->SetAddressText(address);
            QString shown, chosen;
            AnswerNextModal([&](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                QVERIFY(dialog);
                shown = dialog->directory().absolutePath();
                // value(0) gives an empty string when nothing is chosen, where an index would go
                // out of range.
                chosen = dialog->selectedFiles().value(0);
                // The dialog is cancelled, yet its folder is still remembered for the second
                // round.
                dialog->reject();
            });
            Item("mmFileOpen")->trigger();
            QTRY_COMPARE_WITH_TIMEOUT(shown, folder, kWait);
            if (address.starts_with("/")) QCOMPARE(chosen, folder + "/README.TXT");
        }
    }

    void EnterWithAnEmptyAddressDoesNothing() {
        Open();
        // The title without an address and the empty panel show that no listing was begun.
        ListByEnter("");
        QCOMPARE(main_->windowTitle(), QString("Vellomark Skiffrail"));
        QCOMPARE(Panel(0), QString());
    }

    // A click on an address in the drop-down list.
    void ChoosingFromTheListListsIt() {
        Open();
        auto* box = Find<QComboBox>("ComboBoxAddress");
        box->addItem(QString::fromStdString(Archive("a.zip")));
        // Adding the first item to an empty box makes it the current one. Taking that back leaves
        // the box without a choice, so the click below is a real change.
        box->setCurrentIndex(-1);
        box->showPopup();
        QAbstractItemView* list = box->view();
        QTRY_VERIFY(list->isVisible());
        // The click goes to the viewport, which is the part of the view that gets mouse events, in
        // the middle of the first row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
        QCOMPARE(main_->windowTitle(), QString::fromStdString("Vellomark Skiffrail - " + Archive("a.zip")));
    }

    // Ctrl+L goes to the address box, Shift+F10 and the Menu key open the list's popup, and after
    // an error the keyboard is in the address box.
    void KeyboardHabits() {
        Open();
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        auto* box = Find<QComboBox>("ComboBoxAddress");
        ListByEnter(Archive("a.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
        List()->setFocus();
        QTest::keyClick(List(), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(box->lineEdit()->hasFocus());
        // The whole address is selected, so typing replaces it.
        QCOMPARE(box->lineEdit()->selectedText(), QString::fromStdString(Archive("a.zip")));
        auto* popup = Find<QMenu>("PopupMenuListView");
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
            List()->setFocus();
            QTest::keyClick(List(), key, modifiers);
            QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), kWait);
            // Closed before the next key is tried, or the popup of the first would pass for that
            // of the second.
            popup->close();
        }
        List()->setFocus();
        // No archive of this name is made, so opening it must fail.
        ListByEnter(Archive("missing.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0).startsWith("Error: Cannot open"), kWait);
        QVERIFY(box->lineEdit()->hasFocus());
    }

    // A damaged settings file is named once at start, kept aside whole, and only its own values
    // start afresh; the healthy file's values are used and saved at close without a complaint.
    void DamagedSettingsFileIsKeptAside() {
        QFETCH(QString, damaged);
        // Healthy values first. The file named by the data row is then overwritten, so it can be
        // told which values were lost and which survived.
        NewRegistry({{"WindowWidth", 640}, {"UseGridLines", 0}});
        { std::ofstream(registry_ + "/" + damaged.toStdString()) << "not a registry file\n"; }
        { std::ofstream(registry_ + "/classes.reg") << "not a registry file either\n"; }
        ReloadRegistry();
        QStringList shown;
        std::function<void(QWidget*)> answer = [&shown](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            shown << box->text();
            box->accept();
        };
        // The next answer is set before this box is accepted, as the second box may open as soon
        // as the first is gone.
        std::function<void(QWidget*)> answerThenNext = [&](QWidget* w) {
            AnswerNextModal(answer);
            answer(w);
        };
        // Set before Open, because the complaints come up while the program starts.
        AnswerNextModal(answerThenNext);
        Open();
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, kWait);
        QVERIFY2(shown[0].contains(QString::fromStdString(registry_) + "/" + damaged + ".damaged"),
                 qPrintable(shown[0]));
        // A broken classes.reg is named once, as ignored.
        QVERIFY(shown[1].contains("classes.reg") && shown[1].contains("ignored"));
        // The content is kept byte for byte under the new name, so nothing the user had in the
        // file is lost.
        QCOMPARE(ReadFile(registry_ + "/" + damaged.toStdString() + ".damaged"), std::string("not a registry file\n"));
        const bool user_damaged = damaged == "user.reg";
        // The width of 640 is kept in user.reg: it survives when machine.reg is the damaged file
        // and is gone when user.reg is.
        QCOMPARE(User().WindowWidth == 640, !user_damaged);
        QVERIFY(Item("mmViewToolbarsAddressBar")->isChecked());
        // Gives a third box time to appear before the count is taken again.
        QTest::qWait(100);
        QCOMPARE(shown.size(), 2);
        Item("mmViewGridLines")->trigger();
        // The save at close goes through without a word.
        QVERIFY(main_->close());
        QCOMPARE(shown.size(), 2);
        // The grid lines were off, either by the stored 0 or by the default, so one switch stores
        // 1 in both rows.
        QCOMPARE(Stored("UseGridLines"), 1);
        QVERIFY(ReadFile(registry_ + "/" + damaged.toStdString()).find("not a registry") == std::string::npos);
    }
    void DamagedSettingsFileIsKeptAside_data() {
        QTest::addColumn<QString>("damaged");
        QTest::newRow("user.reg") << "user.reg";
        QTest::newRow("machine.reg") << "machine.reg";
    }

    void ErrorInACommandIsShownAndTheProgramGoesOn() {
        Open();
        // A registry folder that cannot be written makes the save at close fail.
        const std::string blocked = dir_->Path() + "/blocked";
        { std::ofstream(blocked) << "a file where the folder should be"; }
        ::setenv("SKIFFRAIL_REGISTRY_DIR", (blocked + "/reg").c_str(), 1);
        // Makes the registry take up the folder just set in the environment. It lies below a plain
        // file, so it cannot be created.
        ReloadRegistry();
        // Both the history and the settings fail, each shown, and the window closes.
        QStringList shown;
        // Set before the close, which shows the boxes and waits for them before it returns.
        AnswerNextModal([&](QWidget* w) {
            shown << qobject_cast<QMessageBox*>(w)->text();
            qobject_cast<QMessageBox*>(w)->accept();
            AnswerNextModal([&](QWidget* second) {
                shown << qobject_cast<QMessageBox*>(second)->text();
                qobject_cast<QMessageBox*>(second)->accept();
            });
        });
        // Close still returns true: a failed save is told to the user but does not keep the window
        // open.
        QVERIFY(main_->close());
        QCOMPARE(shown.size(), 2);
        // The history is saved first and the settings after it, and the failure of the first does
        // not stop the second.
        QVERIFY2(shown[0].contains("History.txt"), qPrintable(shown[0]));
        QVERIFY2(shown[1].contains(".reg: "), qPrintable(shown[1]));
    }
};

// Makes the main function that creates the application and runs the slots of the class. The moc
// file is included below because a class with Q_OBJECT is defined in this source and not in a
// header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
