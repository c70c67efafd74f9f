// SPDX-License-Identifier: GPL-3.0-or-later
// The address history, the Edit menu, the clipboard monitor, the browser item and drops, driven
// through the main window by object names under the offscreen platform.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/listing_state.h"
#include "core/settings_records.h"
#include "formats/format_table.h"
#include "list/file_types.h"
#include "platform/registry.h"
#include "settings/browser_item.h"
#include "settings/open_with_entry.h"
#include "settings/settings_store.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "window/address_history.h"
#include "window/main_window.h"
#include "window_fixture.h"

namespace {

// A loopback port where nothing listens any more.
int ClosedPort() {
    // The server exists for this one call. Its port number is read into the return value first and
    // the destructor runs after that, so the caller gets a number that was bound a moment ago and
    // has since been given up.
    skiffrail::test::ScriptedServer gone([](const std::string&) { return skiffrail::test::ScriptedServer::Answer{}; });
    return gone.Port();
}

}  // namespace

using namespace skiffrail;
using test::AnswerNextModal;
using test::ReadFile;

namespace {

// Lets the reader of AutoStartWaitsForTheRunningListing end.
std::atomic<bool> g_release_reader{false};

// Mime data that counts how often its text is read.
class CountingMimeData : public QMimeData {
public:
    // The counter is shared because the clipboard takes ownership of the mime data and may delete
    // it whenever its content is replaced. The test holds its own reference and can still read the
    // count then.
    explicit CountingMimeData(std::shared_ptr<int> reads) : reads_(std::move(reads)) {}

protected:
    // QMimeData::text() gets its data through this virtual, so a read of the text passes here.
    // Asking which formats exist does not, and other types go through uncounted. The base class
    // still supplies the data.
    QVariant retrieveData(const QString& type, QMetaType meta) const override {
        if (type == "text/plain") ++*reads_;
        return QMimeData::retrieveData(type, meta);
    }

private:
    std::shared_ptr<int> reads_;
};

// Binary mode keeps CR LF pairs and bytes above 0x7F as given. The stream is a temporary, so it is
// flushed and closed at the end of the statement, and a file already there is replaced. The folder
// must exist: nothing here creates it.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// An empty file counts as existing, which ReadFile(path).empty() alone cannot tell from a missing
// one.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Takes the items as UTF-8, the encoding the history functions use in memory, so that a failed
// comparison prints readable lists.
QStringList Strings(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& s : items) list << QString::fromStdString(s);
    return list;
}

}  // namespace

// Most slots drive a real window: init() prepares the folder and the clipboard, the test may write
// files first, Open() builds the window, and the checks then look at the address box, the status
// panel, the title and the files left behind. The helpers that use QVERIFY or QTRY_VERIFY return
// from the helper alone when they fail, and the calling slot goes on.
class HistoryTest : public test::WindowTest {
    Q_OBJECT

    QComboBox* Box() { return Find<QComboBox>("ComboBoxAddress"); }
    // The edit text and the list are separate: typing changes the text and leaves the items alone,
    // and the history may change without the text following. Tests therefore check both.
    QString BoxText() { return Box()->currentText(); }
    QStringList BoxList() {
        QStringList items;
        for (int i = 0; i < Box()->count(); ++i) items << Box()->itemText(i);
        return items;
    }
    // The outcome of a listing is read from here: "Done", "Aborted" or a text that starts with
    // "Error".
    QString Panel0() { return Find<QLabel>("StatusBarMessage")->text(); }
    // Lies in the settings folder of the test, the same one SKIFFRAIL_REGISTRY_DIR names, so it
    // can be written before Open() and read after close().
    std::string History() { return registry_ + "/History.txt"; }

    // Lists as a user would, by text and Return, and comes back when the window is idle with a
    // final status. An empty panel or one that starts with "Response" counts as still under way.
    // An error also ends the wait, so callers check Panel0() for the outcome they expect.
    void ListAndWait(const QString& address) {
        Box()->setEditText(address);
        QTest::keyClick(Box()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && !Panel0().isEmpty() && !Panel0().startsWith("Response"), kWait);
    }
    // The first test that needs nginx starts it and later ones reuse it. Its access log therefore
    // holds requests of earlier tests too, and a test has to measure from the log's length at its
    // own start. False makes the caller skip.
    bool NeedServer() {
        if (server_) return true;
        if (!NginxInstalled()) return false;
        StartServer();
        return server_->Running();
    }
    QString Url(const char* path) { return QString::fromStdString(server_->Url(path)); }
    // Focus away from the address bar, on the list, in the active window.
    void FocusTheList() {
        // A widget has the keyboard focus only while its window is the active one, so activation
        // is awaited before the focus is set and checked.
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        Find<QTableView>("ListView")->setFocus();
        QTRY_VERIFY(Find<QTableView>("ListView")->hasFocus());
    }
    // The keyboard in the address box of the active window.
    void FocusTheBox() {
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        // With the mouse as the reason QLineEdit does not select its text, as it would for focus
        // gained by Tab, so keys sent next do not replace what the box holds.
        Box()->lineEdit()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(Box()->lineEdit()->hasFocus());
    }
    QTableView* List() { return Find<QTableView>("ListView"); }
    // In coordinates of the viewport, not of the table with its headers, so clicks at this point
    // have to be sent to List()->viewport().
    QPoint RowCentre(int row) { return List()->visualRect(List()->model()->index(row, 0)).center(); }
    QList<int> SelectedRows() {
        QList<int> rows;
        // selectedRows() reports a row only when every column of it is selected, so a partly
        // selected row would be missing here and fail the comparison.
        for (const QModelIndex& index : List()->selectionModel()->selectedRows()) rows << index.row();
        return rows;
    }
    // Where the box's drop-down arrow is.
    QPoint ArrowCentre() {
        // The style decides where the arrow lies, so it is asked instead of a position being
        // assumed. The option has to say editable, since a style may lay out an editable box
        // differently from a plain one.
        QStyleOptionComboBox option;
        option.initFrom(Box());
        option.editable = true;
        option.subControls = QStyle::SC_All;
        return Box()->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, Box()).center();
    }
    // The items the open drop-down shows.
    QStringList DropDownItems() {
        // Read from the model behind the popup's view instead of through itemText(), so this is
        // what the user would see in the open list.
        QStringList items;
        const QAbstractItemModel* model = Box()->view()->model();
        for (int i = 0; i < model->rowCount(); ++i) items << model->index(i, 0).data().toString();
        return items;
    }
    // Chooses address in the open drop-down: a click on it, or the keys to it and Enter.
    void ChooseInDropDown(const QString& address, bool by_click) {
        // The drop-down must be open already: the view's rows have a place to click only then.
        // Returns once the popup has closed again.
        QAbstractItemView* view = Box()->view();
        // indexOf() gives -1 for an address that is not in the list. The check below stops there,
        // before an invalid index could turn into a click at some arbitrary point.
        const int row = static_cast<int>(DropDownItems().indexOf(address));
        QVERIFY(row >= 0);
        const QModelIndex item = view->model()->index(row, 0);
        if (by_click) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
        } else {
            // The highlight is set directly instead of by arrow keys, so the result does not
            // depend on where it stood when the popup opened. Return is the real key that makes
            // the choice.
            view->setCurrentIndex(item);
            QTest::keyClick(view, Qt::Key_Return);
        }
        QTRY_VERIFY(!view->isVisible());
    }
    // The requests nginx served for the listing that start begins, up to its end and the focus
    // leaving the box after it; -1 when it did not end "Done".
    long RequestsOfListing(const std::function<void()>& start) {
        // The length of the log before the start marks where this listing's lines begin. nginx
        // writes one line per request, so the line ends counted after this point are the requests.
        const size_t served = server_->AccessLog().size();
        start();
        // The QTRY macros leave with a plain return, which does not fit a function with a result,
        // so the wait is written out and -1 reports its failure. start must have begun the listing
        // when it returns: a "Done" left by an earlier listing would otherwise end the wait at
        // once.
        if (!QTest::qWaitFor([this] { return Idle() && Panel0() == "Done"; }, kWait)) return -1;
        // Leaving the box comes before the log is read, so that a second listing set off by the
        // loss of focus would add its requests to the count and show as a difference.
        FocusTheList();
        QCoreApplication::processEvents();
        const std::string log = server_->AccessLog().substr(served);
        return static_cast<long>(std::count(log.begin(), log.end(), '\n'));
    }
    // The clipboard monitor on (and auto-start when asked), the focus on the list.
    void MonitorOn(bool auto_start = false) {
        // The items are toggles, so this expects both settings to be off, as they are in a fresh
        // settings folder. The focus goes to the list because the monitor does not touch the
        // address box while the user is in it.
        Item("mmOptionsClipboardMonitor")->trigger();
        if (auto_start) Item("mmOptionsClipboardAutoStart")->trigger();
        FocusTheList();
    }

private slots:
    void initTestCase() {
        // The copies under www are what nginx serves, and the a.zip beside them is for local
        // listings. a.zip and A.zip are two files, so the file system must tell case apart.
        // many.zip has 400 empty members, member001.txt to member400.txt, which is where the row
        // counts of 400 come from.
        MakeArchives(
            "mkdir -p www/private; printf 12345 > one.txt;"
            " zip -q a.zip one.txt; cp a.zip www/a.zip; cp a.zip www/A.zip;"
            " cp a.zip www/private/a.zip; printf 'not an archive' > www/plain.zip;"
            " mkdir many; cd many; seq -f 'member%03g.txt' 1 400 | xargs touch; zip -q ../www/many.zip *");
    }
    void init() {
        BeginTest();
        // WriteFile creates no folders, and several tests write History.txt before any window has
        // had a chance to make this one.
        QVERIFY(QDir().mkpath(QString::fromStdString(registry_)));
        // The clipboard belongs to the process and outlives a test. Text left by an earlier one
        // would count as copied as soon as the monitor is switched on and would land in the
        // address box.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { EndTest(); }
    // The server is stopped here and not in cleanup(), since the tests that need it share one
    // instance.
    void cleanupTestCase() { server_.reset(); }

    // ---- The file ----

    void HistoryFileRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("CR LF lines") << QByteArray("http://a/1\r\nftp://b/2\r\n")
                                     << QStringList({"http://a/1", "ftp://b/2"});
        QTest::newRow("LF lines") << QByteArray("http://a/1\nhttp://b/2\n")
                                  << QStringList({"http://a/1", "http://b/2"});
        QTest::newRow("last line without an end")
            << QByteArray("http://a/1\r\nhttp://b/2") << QStringList({"http://a/1", "http://b/2"});
        // The second pair of line ends closes a line with nothing in it, and that becomes the item
        // "" between the two others.
        QTest::newRow("an empty line is an empty item")
            << QByteArray("http://a/1\r\n\r\nx\n") << QStringList({"http://a/1", "", "x"});
        // A CR is dropped only as part of a CR LF pair. Here it is followed by b, so the line runs
        // on to the LF and keeps it.
        QTest::newRow("a lone CR stays in its line") << QByteArray("a\rb\n") << QStringList({"a\rb"});
        QTest::newRow("Windows-1251 bytes")
            << QByteArray("http://a/\xCF\xF0\xE8\r\n") << QStringList({QString::fromUtf8("http://a/При")});
    }
    void HistoryFileRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, items);
        WriteFile(History(), bytes.toStdString());
        QCOMPARE(Strings(LoadHistory()), items);
    }

    void HistoryFileRoundTrip() {
        QVERIFY(LoadHistory().empty());  // no file: no items, no error
        // The items cover blanks around an address, an empty one, letters Windows-1251 has and a
        // character it lacks.
        const std::vector<std::string> items{"http://a/1", "  HTTP://B/2  ", "", "https://c/Привет", "http://d/中"};
        SaveHistory(items);
        // Every item, the last too, ends in CR LF. The six letters of the third address become one
        // byte each. The last character is not in the code page, so its three UTF-8 bytes E4 B8 AD
        // are written as %E4%B8%AD.
        QCOMPARE(ReadFile(History()),
                 std::string("http://a/1\r\n  HTTP://B/2  \r\n\r\nhttps://c/\xCF\xF0\xE8\xE2\xE5\xF2\r\n"
                             "http://d/%E4%B8%AD\r\n"));
        // Reading does not undo the percent-encoding, so the last item comes back as an equivalent
        // address with a different spelling. WithAddressFirst has to allow for that, as the rows
        // of AddressAtTheTop show.
        QCOMPARE(Strings(LoadHistory()), QStringList({"http://a/1", "  HTTP://B/2  ", "",
                                                      QString::fromUtf8("https://c/Привет"), "http://d/%E4%B8%AD"}));
        // Replaced whole, with no temporary file left beside it.
        SaveHistory({});
        // Saving no items leaves an empty file in place. Removing the file is the job of
        // DeleteHistory alone.
        QCOMPARE(ReadFile(History()), std::string());
        QCOMPARE(QDir(QString::fromStdString(registry_)).entryList(QDir::Files), QStringList({"History.txt"}));
        DeleteHistory();
        QVERIFY(!Exists(History()));
        DeleteHistory();  // a missing file is no error
    }

    // The rule under test: one equal item is taken out of the list, if there is one, and the
    // address goes in front exactly as it was given. Addresses that are not web or ftp ones leave
    // the list as it was.
    void AddressAtTheTop_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("after");
        const QStringList two{"http://a/1", "http://b/2"};
        QTest::newRow("new web address") << two << "http://c/3"
                                         << QStringList({"http://c/3", "http://a/1", "http://b/2"});
        QTest::newRow("same address again") << two << "http://b/2" << QStringList({"http://b/2", "http://a/1"});
        // History.txt keeps characters Windows-1251 lacks percent-encoded: after a restart the
        // plain address and its encoded form must still be one item.
        QTest::newRow("plain replaces its encoded form")
            << QStringList({"http://a/1", "http://d/%E4%B8%AD%20x"}) << QString::fromUtf8("http://d/中 x")
            << QStringList({QString::fromUtf8("http://d/中 x"), "http://a/1"});
        // The hex digits are in lower case here and still match the plain character. The list
        // keeps the spelling given last, so the encoded form takes the place of the plain one.
        QTest::newRow("encoded replaces its plain form, hex in any case")
            << QStringList({QString::fromUtf8("http://d/中"), "http://a/1"}) << "http://d/%e4%b8%ad"
            << QStringList({"http://d/%e4%b8%ad", "http://a/1"});
        // Apart from percent-encoding the comparison is exact. Even a host that differs only in
        // case, which would reach the same server, is an item of its own.
        QTest::newRow("differs in case") << two << "http://B/2"
                                         << QStringList({"http://B/2", "http://a/1", "http://b/2"});
        // From x, a, x the last x is removed, which leaves x, a, and the new x in front gives x,
        // x, a. Removing the first one instead would give x, a, x. One call takes out a single
        // equal item and does not clean up other duplicates.
        QTest::newRow("the last of equal items goes") << QStringList({"http://x", "http://a", "http://x"}) << "http://x"
                                                      << QStringList({"http://x", "http://x", "http://a"});
        QTest::newRow("https and ftp kept") << QStringList() << "ftp://f/1" << QStringList({"ftp://f/1"});
        // Leading blanks and capitals do not stop the address from being recognised as https, and
        // they are stored unchanged: recognising and storing are separate steps.
        QTest::newRow("blanks and capitals kept")
            << QStringList() << " \tHTTPS://S/1 " << QStringList({" \tHTTPS://S/1 "});
        QTest::newRow("local path not added") << two << "/home/u/a.zip" << two;
        QTest::newRow("file URL not added") << two << "file:///home/u/a.zip" << two;
    }
    void AddressAtTheTop() {
        QFETCH(QStringList, before);
        QFETCH(QString, address);
        QFETCH(QStringList, after);
        std::vector<std::string> items;
        for (const QString& s : before) items.push_back(s.toStdString());
        QCOMPARE(Strings(WithAddressFirst(items, address.toStdString())), after);
    }

    // ---- The window's history ----

    void HistoryAtStartAndAtClose() {
        // The last line has no end here, while the file read back after the close has CR LF after
        // both items, so the close writes the list anew.
        WriteFile(History(), "http://a/1\r\nhttp://b/2");
        Open();
        QCOMPARE(BoxList(), QStringList({"http://a/1", "http://b/2"}));
        // The items are loaded without one of them being made current: a new window starts with an
        // empty address box.
        QCOMPARE(BoxText(), QString());
        // Moves the item to the top and also puts the address into the edit text, which the two
        // checks below tell apart.
        main_->AddToHistory("http://b/2");
        QCOMPARE(BoxList(), QStringList({"http://b/2", "http://a/1"}));
        QCOMPARE(BoxText(), QString("http://b/2"));
        QVERIFY(main_->close());
        QCOMPARE(ReadFile(History()), std::string("http://b/2\r\nhttp://a/1\r\n"));
    }

    void CompletedWebListingsOnly() {
        if (!NeedServer()) QSKIP("nginx is not installed");
        Open();
        // With credentials: kept without them.
        const QString secret = Url("/private/a.zip").replace("http://", "http://ann:s3cret@");
        // The user name and password are used for the listing but go into neither the history item
        // nor the text of the box. The check of the file at the end covers what is written at
        // close.
        ListAndWait(secret);
        QCOMPARE(Panel0(), QString("Done"));
        QCOMPARE(BoxList(), QStringList({Url("/private/a.zip")}));
        QCOMPARE(BoxText(), Url("/private/a.zip"));
        // The same address twice, then one that differs in case.
        ListAndWait(Url("/a.zip"));
        // The second listing of the same address moves its item instead of adding one. The third
        // address differs in the case of its path, names another file and so gets an item of its
        // own.
        ListAndWait(Url("/a.zip"));
        ListAndWait(Url("/A.zip"));
        QCOMPARE(BoxList(), QStringList({Url("/A.zip"), Url("/a.zip"), Url("/private/a.zip")}));
        // A local listing, a failed one and an unknown format add nothing.
        ListAndWait(QString::fromStdString(dir_->Path() + "/a.zip"));
        // The local listing did succeed, so it is the kind of address and not the outcome that
        // keeps it out of the history. The two web addresses below are kept out by their outcome.
        QCOMPARE(Panel0(), QString("Done"));
        ListAndWait(Url("/missing.zip"));
        QVERIFY2(Panel0().startsWith("Error"), qPrintable(Panel0()));
        ListAndWait(Url("/plain.zip"));
        QCOMPARE(Panel0(), QString("Error: Unknown format"));
        QCOMPARE(BoxList(), QStringList({Url("/A.zip"), Url("/a.zip"), Url("/private/a.zip")}));
        QVERIFY(main_->close());
        QVERIFY(ReadFile(History()).find("s3cret") == std::string::npos);
    }

    void AbortedListingNotAdded() {
        if (!NeedServer()) QSKIP("nginx is not installed");
        // A reader stopped as if by View > Stop before its first member.
        Open("", FormatsWithReader("ZIP", [](Walk& walk) {
                 // The reader ends the listing itself, so the test needs no click on Stop at the
                 // right moment and cannot lose a race against a fast server.
                 walk.Listing().Thread.RequestEnd(OutcomeCode::Aborted);
                 walk.Listing().File.EntriesRead = -1;
                 walk.Listing().File.BytesRead = -1;
             }));
        ListAndWait(Url("/a.zip"));
        QCOMPARE(Panel0(), QString("Aborted"));
        QCOMPARE(BoxList(), QStringList());
    }

    void ClearHistoryAsksFirst() {
        WriteFile(History(), "http://a/1\r\n");
        Open();
        // Text that is not a history item, to show later that clearing empties the list and leaves
        // the edit text alone.
        Box()->setEditText("typed");
        QString question;
        // The answer has to be arranged before the item is triggered: the trigger does not return
        // until the message box is closed. That also makes the local variable captured by
        // reference valid for the whole time.
        AnswerNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            question = box->text();
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            box->button(QMessageBox::No)->click();
        });
        Item("mmOptionsClearHistory")->trigger();
        QCOMPARE(question, QString("Are you sure you want to clear History?"));
        // Answering No must leave both the list in the window and the file untouched. The Yes
        // below removes both at once, without waiting for the close.
        QCOMPARE(BoxList(), QStringList({"http://a/1"}));
        QVERIFY(Exists(History()));

        AnswerNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
        Item("mmOptionsClearHistory")->trigger();
        QCOMPARE(BoxList(), QStringList());
        QVERIFY(!Exists(History()));
        QCOMPARE(BoxText(), QString("typed"));
        // Clear again with no file: no error. At close an empty file is written.
        AnswerNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
        Item("mmOptionsClearHistory")->trigger();
        QVERIFY(main_->close());
        // ReadFile gives an empty string for a missing file as well, so the existence check on the
        // next line is what proves that the close wrote one.
        QCOMPARE(ReadFile(History()), std::string());
        QVERIFY(Exists(History()));
    }

    void HistoryWriteFailureAtClose() {
        Open();
        main_->AddToHistory("http://a/1");
        // A folder where History.txt should be: the write fails, is shown, and the settings are
        // saved and the window closes all the same.
        QVERIFY(QDir().mkpath(QString::fromStdString(History())));
        QString shown;
        AnswerNextModal([&](QWidget* w) {
            shown = qobject_cast<QMessageBox*>(w)->text();
            qobject_cast<QMessageBox*>(w)->accept();
        });
        QVERIFY(main_->close());
        QVERIFY2(shown.contains("History.txt"), qPrintable(shown));
        // The settings are saved although the history failed: one failing write does not keep the
        // other from being done.
        QVERIFY(Exists(registry_ + "/user.reg"));
    }

    void UnreadableHistoryAtStart() {
        // A folder under the file's name makes reading fail, which is different from a missing
        // file: that one counts as an empty history and raises no message.
        QVERIFY(QDir().mkpath(QString::fromStdString(History())));
        QString shown;
        AnswerNextModal([&](QWidget* w) {
            shown = qobject_cast<QMessageBox*>(w)->text();
            qobject_cast<QMessageBox*>(w)->accept();
        });
        Open();
        // The message may come up after Open() has returned, so the test waits for it instead of
        // checking at once.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kWait);
        QVERIFY2(shown.contains("History.txt"), qPrintable(shown));
        QCOMPARE(BoxList(), QStringList());
        // rmdir() succeeds only on an existing, empty folder, so this also shows that the window
        // neither removed nor filled it. The blocked path is gone before cleanup() runs.
        QVERIFY(QDir().rmdir(QString::fromStdString(History())));
    }

    // ---- What lists and what does not ----

    // After a web listing the focus leaves the address box, the drop-down opens and closes, or an
    // arrow key picks another address in the closed box: nothing is asked of the server, the rows
    // and the selection stay, and the drop-down shows the history.
    void LeavingOrBrowsingTheAddressBoxListsNothing_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Tab") << "Tab";
        QTest::newRow("a click on the filter field") << "click elsewhere";
        QTest::newRow("a click on the selected row") << "click row";
        QTest::newRow("F4 opens the drop-down, Esc closes it") << "F4";
        QTest::newRow("the drop-down arrow, then Esc") << "arrow";
        QTest::newRow("Down in the closed box") << "Down";
    }
    void LeavingOrBrowsingTheAddressBoxListsNothing() {
        QFETCH(QString, way);
        if (!NeedServer()) QSKIP("nginx is not installed");
        // A second address for the list, so that Down has somewhere to go from the one just
        // listed.
        WriteFile(History(), "http://example.org/older.zip\r\n");
        Open();
        FocusTheBox();
        ListAndWait(Url("/many.zip"));
        QCOMPARE(Panel0(), QString("Done"));
        QCOMPARE(List()->model()->rowCount(), 400);
        // Row 7 lies away from the first row, so a selection that was reset or rebuilt would not
        // pass for the one made here.
        List()->selectRow(7);
        FocusTheBox();
        const QStringList history{Url("/many.zip"), "http://example.org/older.zip"};
        QCOMPARE(BoxList(), history);
        // A listing writes its address into the title when it starts. As long as this text stands,
        // none has begun, not even one that ended quickly. The log length and the panel text taken
        // below serve the same purpose.
        main_->SetTitle("marker");
        const size_t served = server_->AccessLog().size();
        const QString summary = Panel0();

        if (way == "Tab") {
            QTest::keyClick(Box()->lineEdit(), Qt::Key_Tab);
        } else if (way == "click elsewhere") {
            QTest::mouseClick(Find<QLineEdit>("FilterEdit"), Qt::LeftButton);
        } else if (way == "click row") {
            QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, RowCentre(7));
        } else if (way == "Down") {
            QTest::keyClick(Box()->lineEdit(), Qt::Key_Down);
            // Down moves from the listed address, the first item, to the second one and changes
            // the text of the box. Browsing like this must not count as a choice.
            QCOMPARE(BoxText(), QString("http://example.org/older.zip"));
        } else {
            if (way == "F4")
                QTest::keyClick(Box()->lineEdit(), Qt::Key_F4);
            else
                QTest::mouseClick(Box(), Qt::LeftButton, {}, ArrowCentre());
            QTRY_VERIFY(Box()->view()->isVisible());
            QCOMPARE(DropDownItems(), history);
            QTest::keyClick(Box()->view(), Qt::Key_Escape);
            QTRY_VERIFY(!Box()->view()->isVisible());
        }
        // These three ways leave the keyboard in the address box, so a loss of focus can be
        // awaited only after Tab and the two clicks.
        if (way != "F4" && way != "arrow" && way != "Down") QTRY_VERIFY(!Box()->lineEdit()->hasFocus());
        // Delivers what is still queued, so that a listing put off to the event loop would show in
        // the checks below.
        QCoreApplication::processEvents();

        QCOMPARE(main_->windowTitle(), QString("marker"));
        QVERIFY(Idle());
        QCOMPARE(server_->AccessLog().substr(served), std::string());
        QCOMPARE(List()->model()->rowCount(), 400);
        QCOMPARE(SelectedRows(), QList<int>({7}));
        QCOMPARE(Panel0(), summary);
    }

    // Enter, the go button and a choice in the drop-down (a click on an item, Enter on it) each
    // list once: as many requests as one listing of that archive costs.
    void EnterGoAndAChoiceListOnce() {
        if (!NeedServer()) QSKIP("nginx is not installed");
        Open();
        FocusTheBox();
        // The cost of one listing is measured here instead of being written down as a number, so
        // the test holds however many requests the reader makes. The check for more than 0 rules
        // out the -1 of a failed listing, which could otherwise equal another -1.
        const long by_enter = RequestsOfListing([this] { ListByEnter(Url("/many.zip").toStdString()); });
        QVERIFY(by_enter > 0);
        // The address is still in the box from the listing before, so the button alone has to
        // start the second one.
        QCOMPARE(RequestsOfListing([this] {
                     FocusTheBox();
                     Find<QToolButton>("SpeedButtonAddress")->click();
                 }),
                 by_enter);
        // Puts another address into the box and on top of the history, so that choosing many.zip
        // is a real change. The same call at the end of the loop restores this state for the
        // second round.
        ListAndWait(Url("/a.zip"));
        QCOMPARE(BoxList(), QStringList({Url("/a.zip"), Url("/many.zip")}));
        for (const bool by_click : {true, false}) {
            main_->SetTitle("marker");
            QCOMPARE(RequestsOfListing([this, by_click] {
                         FocusTheBox();
                         QTest::keyClick(Box()->lineEdit(), Qt::Key_F4);
                         QTRY_VERIFY(Box()->view()->isVisible());
                         ChooseInDropDown(Url("/many.zip"), by_click);
                     }),
                     by_enter);
            // The title is set to a marker before each round, so finding the address there shows
            // that this choice started a listing.
            QCOMPARE(main_->windowTitle(), QString("Vellomark Skiffrail - " + Url("/many.zip")));
            QCOMPARE(List()->model()->rowCount(), 400);
            ListAndWait(Url("/a.zip"));
        }
    }

    // ---- Edit menu ----

    void EditMenuOnTheAddressBar() {
        Open();
        FocusTheList();  // whatever has the focus, the commands work on the box
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText("old");
        // Cut copies even when there is nothing to copy: the "old" text on the clipboard is
        // replaced, not kept.
        Item("mmEditCut")->trigger();  // an empty box puts an empty text on the clipboard
        QCOMPARE(clipboard->text(), QString());
        // 19 characters before the x's, 300 of them and 4 after make 323, to show that a long
        // address is copied and cut without being shortened.
        const QString long_address = "http://example.org/" + QString(300, 'x') + ".zip";
        Box()->setEditText(long_address);
        Item("mmEditCopy")->trigger();
        QCOMPARE(clipboard->text(), long_address);
        QCOMPARE(BoxText(), long_address);
        Item("mmEditCut")->trigger();
        QCOMPARE(clipboard->text(), long_address);
        QCOMPARE(BoxText(), QString());

        Box()->setEditText("something typed");
        // The cursor stands inside the word. Pasting at the cursor would give "some", the address
        // and then "thing typed". The command puts the clipboard's text in place of everything.
        Box()->lineEdit()->setCursorPosition(4);
        clipboard->setText("https://any.text/");
        Item("mmEditPaste")->trigger();  // the whole text is replaced, https:// included
        QCOMPARE(BoxText(), QString("https://any.text/"));
        clipboard->setText("not an address at all");
        Item("mmEditPaste")->trigger();
        QCOMPARE(BoxText(), QString("not an address at all"));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        clipboard->setImage(picture);
        Item("mmEditPaste")->trigger();  // no text: nothing happens
        QCOMPARE(BoxText(), QString("not an address at all"));
    }

    // ---- Clipboard monitor ----

    void MonitorTakesWebAddresses_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("taken");
        // The check for a web address skips leading blanks and ignores case, but the text goes
        // into the box exactly as it was copied.
        QTest::newRow("blanks and capitals kept") << " \t HTTP://Example.org/A.zip" << true;
        QTest::newRow("https") << "https://example.org/a.zip" << true;
        QTest::newRow("ftp: nothing lists it") << "ftp://example.org/a.zip" << false;
        QTest::newRow("plain text") << "hello" << false;
        QTest::newRow("local path") << "/home/u/a.zip" << false;
        // The part before the x's has 19 characters, so the whole is exactly 32767 long and still
        // taken. The row after it adds one x, which makes 32768, and is refused.
        const QString longest = "http://example.org/" + QString(32767 - 19, 'x');
        QTest::newRow("as long as an address may be") << longest << true;
        QTest::newRow("longer than any address") << longest + "x" << false;
    }
    void MonitorTakesWebAddresses() {
        QFETCH(QString, clipboard);
        QFETCH(bool, taken);
        Open();
        // Refused text has to leave this in the box, which tells "not taken" from "taken and
        // cleared".
        Box()->setEditText("before");
        MonitorOn();
        // An address is taken while setText() runs, through the clipboard's change signal, so the
        // accepted rows are compared without a wait.
        QGuiApplication::clipboard()->setText(clipboard);
        if (!taken) QTest::qWait(400);  // time for any polling to take it all the same
        QCOMPARE(BoxText(), taken ? clipboard : QString("before"));
    }

    // Each change is read once, when the clipboard says it changed; nothing reads it in between.
    void MonitorReadsTheClipboardOncePerChange() {
        Open();
        MonitorOn();
        auto reads = std::make_shared<int>(0);
        auto* data = new CountingMimeData(reads);
        data->setText("http://example.org/counted.zip");
        // The clipboard owns the data from here on, so the test must not delete it and reads the
        // count through its shared pointer.
        QGuiApplication::clipboard()->setMimeData(data);
        QCOMPARE(BoxText(), QString("http://example.org/counted.zip"));
        QTest::qWait(1000);  // time for any polling to show
        QCOMPARE(*reads, 1);
    }

    void MonitorLeavesTheFocusedBoxAndPictures() {
        Open();
        // MonitorOn() is not used here because it would move the focus to the list, while the
        // first half of this test needs it in the address box.
        Item("mmOptionsClipboardMonitor")->trigger();
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        Box()->lineEdit()->setFocus();
        QTRY_VERIFY(Box()->lineEdit()->hasFocus());
        QTest::keyClicks(Box()->lineEdit(), "typed");
        // Copied while the user is typing: the monitor holds back, and the typed text must
        // survive.
        QGuiApplication::clipboard()->setText("http://example.org/a.zip");
        QCOMPARE(BoxText(), QString("typed"));
        // The focus leaves the box: the address copied meanwhile goes in. A picture on the
        // clipboard then leaves the box alone.
        FocusTheList();
        QCOMPARE(BoxText(), QString("http://example.org/a.zip"));
        Box()->setEditText("kept");
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(picture);
        QCOMPARE(BoxText(), QString("kept"));
    }

    void MonitorItemsAndTheirSettings() {
        Open();
        FocusTheList();
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Copied while the monitor is off. It stays on the clipboard and is picked up when the
        // item is triggered below.
        clipboard->setText("https://example.org/before.zip");
        QCOMPARE(BoxText(), QString());  // off: nothing taken
        Item("mmOptionsClipboardMonitor")->trigger();
        QVERIFY(Item("mmOptionsClipboardMonitor")->isChecked());
        QCOMPARE(User().ClipboardMonitor, 1);
        // What the clipboard holds already counts as copied.
        QTRY_COMPARE(BoxText(), QString("https://example.org/before.zip"));
        Item("mmOptionsClipboardAutoStart")->trigger();
        QVERIFY(Item("mmOptionsClipboardAutoStart")->isChecked());
        QCOMPARE(User().ClipboardAutoStart, 1);
        // Triggered twice in all, so auto-start ends up off and is stored as 0, while the monitor
        // stays on. The restart below has to bring back one mark of each kind.
        Item("mmOptionsClipboardAutoStart")->trigger();
        QCOMPARE(User().ClipboardAutoStart, 0);
        clipboard->setText("https://example.org/copied.zip");
        QCOMPARE(BoxText(), QString("https://example.org/copied.zip"));
        QVERIFY(main_->close());
        // Closing writes the settings, and the window is then destroyed and the registry loaded
        // anew. The marks in the next window therefore come from what was saved and not from
        // values left in memory.
        main_.reset();
        ReloadRegistry();
        Open();
        QVERIFY(Item("mmOptionsClipboardMonitor")->isChecked());
        QVERIFY(!Item("mmOptionsClipboardAutoStart")->isChecked());
        FocusTheList();
        clipboard->setText("https://example.org/after-a-restart.zip");
        QCOMPARE(BoxText(), QString("https://example.org/after-a-restart.zip"));
        // Switching the monitor off keeps the address already taken, and later copies no longer
        // reach the box.
        Item("mmOptionsClipboardMonitor")->trigger();
        QCOMPARE(User().ClipboardMonitor, 0);
        clipboard->setText("https://example.org/not-taken.zip");
        QCOMPARE(BoxText(), QString("https://example.org/after-a-restart.zip"));
    }

    void AutoStartOncePerCopiedAddress() {
        if (!NeedServer()) QSKIP("nginx is not installed");
        Open();
        MonitorOn(true);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(Url("/a.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel0() == "Done", kWait);
        QCOMPARE(BoxList(), QStringList({Url("/a.zip")}));
        // The same copy announced again, and changes that bring no text, do not start it again.
        main_->SetTitle("marker");
        // The address is remembered across the moment without text: only a different text in
        // between makes the next copy of it a new one. Without this rule a program that empties
        // and refills the clipboard would start the listing over and over.
        clipboard->setText(Url("/a.zip"));
        clipboard->clear();
        clipboard->setText(Url("/a.zip"));
        QCOMPARE(main_->windowTitle(), QString("marker"));
        // Another text, then the same address copied again: it starts again.
        clipboard->setText("something else");
        QCOMPARE(main_->windowTitle(), QString("marker"));
        clipboard->setText(Url("/a.zip"));
        // Checked without a wait: the listing begins, and the title changes, within setText().
        QCOMPARE(main_->windowTitle(), QString("Vellomark Skiffrail - " + Url("/a.zip")));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel0() == "Done", kWait);
        // Auto-start off: the monitor only takes the text.
        Item("mmOptionsClipboardAutoStart")->trigger();
        main_->SetTitle("marker");
        // A different address, so the unchanged title is due to auto-start being off and not to
        // the rule about repeated copies.
        clipboard->setText(Url("/A.zip"));
        QCOMPARE(BoxText(), Url("/A.zip"));
        QCOMPARE(main_->windowTitle(), QString("marker"));
    }

    // An address copied while a listing runs is listed once that listing has ended.
    void AutoStartWaitsForTheRunningListing() {
        if (!NeedServer()) QSKIP("nginx is not installed");
        // Set back before the window can start a reader, since the flag is static and keeps its
        // value between tests.
        g_release_reader = false;
        Open("", FormatsWithReader("ZIP", [](Walk&) {
                 // Holds the first listing open while the test goes on in the window's thread. The
                 // loop gives up after 1000 waits of 10 ms, about ten seconds, so a test that
                 // fails before the release does not leave the reader blocked for good.
                 for (int i = 0; i < 1000 && !g_release_reader; ++i)
                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
             }));
        MonitorOn(true);
        QGuiApplication::clipboard()->setText(Url("/a.zip"));
        // An active timer shows that the first listing is under way. Copying the second address
        // earlier would not test the waiting.
        QTRY_VERIFY_WITH_TIMEOUT(Find<QTimer>("ListViewTimer")->isActive(), kWait);
        QGuiApplication::clipboard()->setText(Url("/A.zip"));
        QCOMPARE(main_->windowTitle(), QString("Vellomark Skiffrail - " + Url("/a.zip")));
        // Stays true, so the reader of the second listing returns without delay. The first listing
        // must end before the second address appears in the title.
        g_release_reader = true;
        QTRY_COMPARE_WITH_TIMEOUT(main_->windowTitle(), QString("Vellomark Skiffrail - " + Url("/A.zip")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel0() == "Done", kWait);
        QCOMPARE(BoxList(), QStringList({Url("/A.zip"), Url("/a.zip")}));
    }

    void AutoStartNeverLoopsOnAFailingAddress() {
        Open();
        MonitorOn(true);
        // An address whose server refuses the connection: the listing fails before any worker.
        const QString refused = QString("https://127.0.0.1:%1/a.zip").arg(ClosedPort());
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(refused);
        // The title names the address even though the listing fails, so a changed title is a fair
        // sign of a new attempt in the checks below.
        QCOMPARE(main_->windowTitle(), "Vellomark Skiffrail - " + refused);
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel0().startsWith("Error: "), kWait);
        main_->SetTitle("marker");
        // Emptied so that the error text of another attempt would stand out. The marker in the
        // title covers the start of one, this its end.
        Find<QLabel>("StatusBarMessage")->clear();
        // A burst of changes, as while another program takes the clipboard again and again: moments
        // without text, and the same address announced again. Each state stays long enough for
        // any poll to see it.
        for (int i = 0; i < 4; ++i) {
            clipboard->clear();
            QTest::qWait(350);
            clipboard->setText(refused);
            QTest::qWait(350);
        }
        QCOMPARE(main_->windowTitle(), QString("marker"));
        // The panel is still as empty as the test left it, so four rounds of clearing and copying,
        // about 2.8 seconds, brought no further error. The failed address is not in the history
        // either.
        QCOMPARE(Panel0(), QString());
        QCOMPARE(BoxList(), QStringList());
    }

    // ---- Two windows ----

    // Another window (another process) sharing the settings folder closes while this one is open:
    // this one's close adds only its own changes, and nothing of the other's is lost.
    void TwoWindowsLoseNothingOfEachOther() {
        WriteFile(History(), "http://a/1\r\n");
        Open();
        // The window now holds mine/2 above a/1, and the file on disk still has a/1 alone until
        // the close.
        main_->AddToHistory("http://mine/2");
        // What the other window wrote: an address it listed, and the grid lines switched on.
        WriteFile(History(), "http://theirs/3\r\nhttp://a/1\r\n");
        // user.reg is edited as text, the way another process would leave it changed. The value
        // has to be there as 0 first, or there would be nothing to replace, so that is checked.
        std::string user = ReadFile(registry_ + "/user.reg");
        const std::string grid = "\"UseGridLines\"=dword:00000000";
        QVERIFY(user.find(grid) != std::string::npos);
        user.replace(user.find(grid), grid.size(), "\"UseGridLines\"=dword:00000001");
        WriteFile(registry_ + "/user.reg", user);

        QVERIFY(main_->close());
        // The list is built from the file as it is at the close, theirs/3 above a/1, with this
        // window's own addition put on top. Writing the list loaded at the start would drop
        // theirs/3.
        QCOMPARE(ReadFile(History()), std::string("http://mine/2\r\nhttp://theirs/3\r\nhttp://a/1\r\n"));
        ReloadRegistry();
        // This window still had 0 for the grid lines from its start. Reading 1 here shows that the
        // close did not write back a setting the user had not changed in it.
        QCOMPARE(Registry(RegistryRoot::CurrentUser).ReadInteger(kSettingsKey, "UseGridLines"),
                 std::optional<int32_t>(1));
        // The lock file is gone after the close, so the next window does not find a leftover.
        QVERIFY(!Exists(registry_ + "/settings.lock"));
    }

    // ---- The browser item ----

    // The item installs and removes the user's Open With entry for the three archive types, and
    // the registry record follows it.
    void OpenWithEntryFromTheMenu() {
        Open();
        // Valid only as long as this window: after main_.reset() the item has to be looked up
        // again, as the end of the test does.
        QAction* item = Item("mmOptionsCopyURL");
        QVERIFY(!item->isChecked());
        // XDG_DATA_HOME must be set when this runs, since a std::string cannot be made from the
        // null pointer getenv() gives for a missing variable.
        const std::string entry =
            std::string(std::getenv("XDG_DATA_HOME")) + "/applications/vellomark-skiffrail-open-with.desktop";
        QCOMPARE(OpenWithEntryPath(), entry);
        const std::string key = std::string("HKCU\\") + kBrowserMenuKey;
        // Two rounds, so that installing is also tried after a removal and anything the removal
        // left behind would show.
        for (int round = 0; round < 2; ++round) {
            item->trigger();
            QVERIFY(item->isChecked());
            const std::string text = ReadFile(entry);
            // The line ends before and after make this match a whole line of the entry, so a
            // missing or an additional type fails. Several types have more than one name in use,
            // and they are all listed.
            const std::string mimeTypes =
                "\nMimeType=application/x-tar;application/x-cd-image;application/x-iso9660-image;application/x-arj;"
                "application/arj;application/zip;application/x-zip-compressed;application/vnd.ms-cab-compressed;"
                "application/x-cab;application/x-7z-compressed;application/vnd.rar;application/x-rar-compressed;"
                "application/x-rar;\n";
            QVERIFY2(text.find(mimeTypes) != std::string::npos, text.c_str());
            const std::string program = QCoreApplication::applicationFilePath().toStdString();
            // The program's path is in quotes so that one with blanks stays a single argument, and
            // %u is where the desktop puts the one file or address to open. NoDisplay keeps the
            // entry out of the application menus.
            QVERIFY2(text.find("\nExec=\"" + program + "\" %u\n") != std::string::npos, text.c_str());
            QVERIFY(text.find("\nNoDisplay=true\n") != std::string::npos);
            QVERIFY(RegistryKeyExists(key));
            item->trigger();
            QVERIFY(!item->isChecked());
            QVERIFY(ReadFile(entry).empty());
            QVERIFY(!QFileInfo::exists(QString::fromStdString(entry)));
            QVERIFY(!RegistryKeyExists(key));
        }
        // An entry made or removed elsewhere shows at the next start.
        SetOpenWithEntry(true, "/usr/bin/skiffrail");
        // The window reads the state of the entry when it is built, so a change made behind its
        // back needs a new window to show.
        main_.reset();
        Open();
        QVERIFY(Item("mmOptionsCopyURL")->isChecked());
        SetOpenWithEntry(false, "");
        SetOpenWithEntry(false, "");  // off when off: no error
        main_.reset();
        Open();
        QVERIFY(!Item("mmOptionsCopyURL")->isChecked());
    }

    // A failure is shown, and the mark still tells whether the entry is there.
    void OpenWithEntryFailuresAreShown() {
        QFETCH(bool, entry_fails);
        Open();
        // A plain file where a folder is needed: nothing can be created below it, whatever rights
        // the user running the test has.
        const std::string blocked = dir_->Path() + "/blocked-" + std::to_string(std::rand());
        WriteFile(blocked, "a file");
        // Copied into a string before the variable is changed, because setenv() may invalidate the
        // pointer getenv() returned.
        const std::string data = std::getenv("XDG_DATA_HOME");
        if (entry_fails) {
            ::setenv("XDG_DATA_HOME", blocked.c_str(), 1);
        } else {
            ::setenv("SKIFFRAIL_REGISTRY_DIR", (blocked + "/reg").c_str(), 1);
            // The registry has to be loaded again to take up the folder named by the changed
            // variable.
            ReloadRegistry();
        }
        QString shown;
        AnswerNextModal([&](QWidget* w) {
            shown = qobject_cast<QMessageBox*>(w)->text();
            qobject_cast<QMessageBox*>(w)->accept();
        });
        Item("mmOptionsCopyURL")->trigger();
        QVERIFY(!shown.isEmpty());
        // The mark follows the entry and not the success of the whole command. When only the
        // registry record fails, the entry has been written, so the item is checked in spite of
        // the message.
        QCOMPARE(Item("mmOptionsCopyURL")->isChecked(), !entry_fails);
        QCOMPARE(OpenWithEntryInstalled(), !entry_fails);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("SKIFFRAIL_REGISTRY_DIR", registry_.c_str(), 1);
        // The variables are back at the test's own folders, and the registry must follow them
        // before cleanup() and the next test.
        ReloadRegistry();
    }
    void OpenWithEntryFailuresAreShown_data() {
        QTest::addColumn<bool>("entry_fails");
        QTest::newRow("the entry cannot be written") << true;
        QTest::newRow("the registry record cannot be written") << false;
    }

    // ---- Drops ----

    void DropsAreListed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a local file") << "file" << true;
        QTest::newRow("a text naming a local file") << "path text" << true;
        QTest::newRow("an ftp link") << "ftp" << false;
        QTest::newRow("a word") << "word" << false;
    }
    void DropsAreListed() {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        Open();
        const QString path = QString::fromStdString(dir_->Path() + "/a.zip");
        // The events keep a pointer to this object and do not own it, so it has to outlive both of
        // them.
        QMimeData data;
        if (kind == "file") data.setUrls({QUrl::fromLocalFile(path)});
        if (kind == "path text") data.setText(path);
        if (kind == "ftp") data.setUrls({QUrl("ftp://example.org/a.zip")});
        if (kind == "word") data.setText("hello");
        const QPoint at = main_->rect().center();
        // No real drag takes place: the events go straight to the window. Whether a drop would be
        // taken is decided at this first event, from the data alone.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main_.get(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // Qt sends no drop to a widget that refused the drag, so for the refused kinds the test
        // ends here.
        if (!accepted) return;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main_.get(), &drop);
        // The file URL and the plain text both end up as the same local path in the box.
        QCOMPARE(BoxText(), path);
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel0() == "Done", kWait);
        QCOMPARE(Find<QTableView>("ListView")->model()->rowCount(), 1);
        QCOMPARE(BoxList(), QStringList());  // local paths stay out of the history
    }

    void DroppedLinkIsListed() {
        if (!NeedServer()) QSKIP("nginx is not installed");
        Open();
        QMimeData data;
        data.setUrls({QUrl(Url("/a.zip"))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main_.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main_.get(), &drop);
        QCOMPARE(BoxText(), Url("/a.zip"));
        QTRY_VERIFY2_WITH_TIMEOUT(Idle() && Panel0() == "Done", qPrintable(Panel0()), kWait);
        // Unlike a dropped local file, a dropped web link is added to the history once its listing
        // is done, just as if it had been typed.
        QCOMPARE(BoxList(), QStringList({Url("/a.zip")}));
    }
};

// Supplies main(), creates the QApplication and runs the private slots in the order they are
// declared, pairing each with its _data function. The class is declared in a .cpp file, so the
// code moc generates for it has to be included below.
QTEST_MAIN(HistoryTest)
#include "history_test.moc"
