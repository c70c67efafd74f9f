// The address history, the Edit menu, the clipboard monitor, the browser item and drops, driven
// through the main window by object names under the offscreen platform.
#include <QAbstractButton>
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
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <memory>

#include "core/listing_state.h"
#include "core/settings_records.h"
#include "list/file_types.h"
#include "platform/registry.h"
#include "session/archive_formats.h"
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
    skiffrail::test::ScriptedServer gone([](const std::string&) { return skiffrail::test::ScriptedServer::Answer{}; });
    return gone.Port();
}

}  // namespace

using namespace skiffrail;
using test::AnswerNextModal;
using test::ReadFile;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

QStringList Strings(const std::vector<std::string>& items) {
    QStringList list;
    for (const std::string& s : items) list << QString::fromStdString(s);
    return list;
}

}  // namespace

class HistoryTest : public test::WindowTest {
    Q_OBJECT

    QComboBox* Box() { return Find<QComboBox>("ComboBoxAddress"); }
    QString BoxText() { return Box()->currentText(); }
    QStringList BoxList() {
        QStringList items;
        for (int i = 0; i < Box()->count(); ++i) items << Box()->itemText(i);
        return items;
    }
    QString Panel0() { return Find<QLabel>("StatusBarMessage")->text(); }
    std::string History() { return registry_ + "/History.txt"; }

    void ListAndWait(const QString& address) {
        Box()->setEditText(address);
        QTest::keyClick(Box()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && !Panel0().isEmpty() && !Panel0().startsWith("Response"), kWait);
    }
    bool NeedServer() {
        if (server_) return true;
        if (!NginxInstalled()) return false;
        StartServer();
        return server_->Running();
    }
    QString Url(const char* path) { return QString::fromStdString(server_->Url(path)); }
    // Focus away from the address bar, on the list, in the active window.
    void FocusTheList() {
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        Find<QTableView>("ListView")->setFocus();
        QTRY_VERIFY(Find<QTableView>("ListView")->hasFocus());
    }

private slots:
    void initTestCase() {
        MakeArchives(
            "mkdir -p www/private; printf 12345 > one.txt;"
            " zip -q a.zip one.txt; cp a.zip www/a.zip; cp a.zip www/A.zip;"
            " cp a.zip www/private/a.zip; printf 'not an archive' > www/plain.zip");
    }
    void init() {
        BeginTest();
        QVERIFY(QDir().mkpath(QString::fromStdString(registry_)));
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { EndTest(); }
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
        QTest::newRow("an empty line is an empty item")
            << QByteArray("http://a/1\r\n\r\nx\n") << QStringList({"http://a/1", "", "x"});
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
        const std::vector<std::string> items{"http://a/1", "  HTTP://B/2  ", "", "https://c/Привет", "http://d/中"};
        SaveHistory(items);
        QCOMPARE(ReadFile(History()),
                 std::string("http://a/1\r\n  HTTP://B/2  \r\n\r\nhttps://c/\xCF\xF0\xE8\xE2\xE5\xF2\r\n"
                             "http://d/%E4%B8%AD\r\n"));
        QCOMPARE(Strings(LoadHistory()), QStringList({"http://a/1", "  HTTP://B/2  ", "",
                                                      QString::fromUtf8("https://c/Привет"), "http://d/%E4%B8%AD"}));
        // Replaced whole, with no temporary file left beside it.
        SaveHistory({});
        QCOMPARE(ReadFile(History()), std::string());
        QCOMPARE(QDir(QString::fromStdString(registry_)).entryList(QDir::Files), QStringList({"History.txt"}));
        DeleteHistory();
        QVERIFY(!Exists(History()));
        DeleteHistory();  // a missing file is no error
    }

    void AddressAtTheTop_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("after");
        const QStringList two{"http://a/1", "http://b/2"};
        QTest::newRow("new web address") << two << "http://c/3"
                                         << QStringList({"http://c/3", "http://a/1", "http://b/2"});
        QTest::newRow("same address again") << two << "http://b/2" << QStringList({"http://b/2", "http://a/1"});
        QTest::newRow("differs in case") << two << "http://B/2"
                                         << QStringList({"http://B/2", "http://a/1", "http://b/2"});
        QTest::newRow("the last of equal items goes") << QStringList({"http://x", "http://a", "http://x"}) << "http://x"
                                                      << QStringList({"http://x", "http://x", "http://a"});
        QTest::newRow("https and ftp kept") << QStringList() << "ftp://f/1" << QStringList({"ftp://f/1"});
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
        WriteFile(History(), "http://a/1\r\nhttp://b/2");
        Open();
        QCOMPARE(BoxList(), QStringList({"http://a/1", "http://b/2"}));
        QCOMPARE(BoxText(), QString());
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
        ListAndWait(secret);
        QCOMPARE(Panel0(), QString("Done"));
        QCOMPARE(BoxList(), QStringList({Url("/private/a.zip")}));
        QCOMPARE(BoxText(), Url("/private/a.zip"));
        // The same address twice, then one that differs in case.
        ListAndWait(Url("/a.zip"));
        ListAndWait(Url("/a.zip"));
        ListAndWait(Url("/A.zip"));
        QCOMPARE(BoxList(), QStringList({Url("/A.zip"), Url("/a.zip"), Url("/private/a.zip")}));
        // A local listing, a failed one and an unknown format add nothing.
        ListAndWait(QString::fromStdString(dir_->Path() + "/a.zip"));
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
        Open("", FormatsWithReader("ZIP", [](Walk&) {
                 ThreadInfo.RequestEnd(OutcomeCode::Aborted);
                 FileInfo.EntriesRead = -1;
                 FileInfo.BytesRead = -1;
             }));
        ListAndWait(Url("/a.zip"));
        QCOMPARE(Panel0(), QString("Aborted"));
        QCOMPARE(BoxList(), QStringList());
    }

    void ClearHistoryAsksFirst() {
        WriteFile(History(), "http://a/1\r\n");
        Open();
        Box()->setEditText("typed");
        QString question;
        AnswerNextModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            question = box->text();
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            box->button(QMessageBox::No)->click();
        });
        Item("mmOptionsClearHistory")->trigger();
        QCOMPARE(question, QString("Are you sure you want to clear History?"));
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
        QVERIFY(Exists(registry_ + "/user.reg"));
    }

    void UnreadableHistoryAtStart() {
        QVERIFY(QDir().mkpath(QString::fromStdString(History())));
        QString shown;
        AnswerNextModal([&](QWidget* w) {
            shown = qobject_cast<QMessageBox*>(w)->text();
            qobject_cast<QMessageBox*>(w)->accept();
        });
        Open();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kWait);
        QVERIFY2(shown.contains("History.txt"), qPrintable(shown));
        QCOMPARE(BoxList(), QStringList());
        QVERIFY(QDir().rmdir(QString::fromStdString(History())));
    }

    // ---- Edit menu ----

    void EditMenuOnTheAddressBar() {
        Open();
        FocusTheList();  // whatever has the focus, the commands work on the box
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText("old");
        Item("mmEditCut")->trigger();  // an empty box puts an empty text on the clipboard
        QCOMPARE(clipboard->text(), QString());
        const QString long_address = "http://example.org/" + QString(300, 'x') + ".zip";
        Box()->setEditText(long_address);
        Item("mmEditCopy")->trigger();
        QCOMPARE(clipboard->text(), long_address);
        QCOMPARE(BoxText(), long_address);
        Item("mmEditCut")->trigger();
        QCOMPARE(clipboard->text(), long_address);
        QCOMPARE(BoxText(), QString());

        Box()->setEditText("something typed");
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
        QTest::newRow("blanks and capitals kept") << " \t HTTP://Example.org/A.zip" << true;
        QTest::newRow("https") << "https://example.org/a.zip" << true;
        QTest::newRow("ftp: nothing lists it") << "ftp://example.org/a.zip" << false;
        QTest::newRow("plain text") << "hello" << false;
        QTest::newRow("local path") << "/home/u/a.zip" << false;
    }
    void MonitorTakesWebAddresses() {
        QFETCH(QString, clipboard);
        QFETCH(bool, taken);
        Open();
        Box()->setEditText("before");
        FocusTheList();
        QGuiApplication::clipboard()->setText(clipboard);
        main_->ClipboardTimerTimer();
        QCOMPARE(BoxText(), taken ? clipboard : QString("before"));
        QCOMPARE(QString::fromStdString(main_->ClipboardAddress("current")), taken ? clipboard : QString("current"));
    }

    void MonitorLeavesTheFocusedBoxAndPictures() {
        Open();
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        Box()->lineEdit()->setFocus();
        QTRY_VERIFY(Box()->lineEdit()->hasFocus());
        QTest::keyClicks(Box()->lineEdit(), "typed");
        QGuiApplication::clipboard()->setText("http://example.org/a.zip");
        main_->ClipboardTimerTimer();
        QCOMPARE(BoxText(), QString("typed"));
        // The focus elsewhere: taken. A picture on the clipboard then leaves the box alone.
        FocusTheList();
        main_->ClipboardTimerTimer();
        QCOMPARE(BoxText(), QString("http://example.org/a.zip"));
        Box()->setEditText("kept");
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(picture);
        main_->ClipboardTimerTimer();
        QCOMPARE(BoxText(), QString("kept"));
    }

    void MonitorItemsAndTheirSettings() {
        Open();
        auto* timer = Find<QTimer>("ClipboardTimer");
        QVERIFY(!timer->isActive());
        Item("mmOptionsClipboardMonitor")->trigger();
        QVERIFY(Item("mmOptionsClipboardMonitor")->isChecked());
        QCOMPARE(UserSettings.ClipboardMonitor, 1);
        QVERIFY(timer->isActive());
        Item("mmOptionsClipboardAutoStart")->trigger();
        QVERIFY(Item("mmOptionsClipboardAutoStart")->isChecked());
        QCOMPARE(UserSettings.ClipboardAutoStart, 1);
        // The running timer takes the clipboard's address on its own.
        FocusTheList();
        Item("mmOptionsClipboardAutoStart")->trigger();
        QCOMPARE(UserSettings.ClipboardAutoStart, 0);
        QGuiApplication::clipboard()->setText("https://example.org/by-the-timer.zip");
        QTRY_COMPARE_WITH_TIMEOUT(BoxText(), QString("https://example.org/by-the-timer.zip"), kWait);
        QVERIFY(main_->close());
        main_.reset();
        ReloadRegistry();
        Open();
        QVERIFY(Item("mmOptionsClipboardMonitor")->isChecked());
        QVERIFY(!Item("mmOptionsClipboardAutoStart")->isChecked());
        QVERIFY(Find<QTimer>("ClipboardTimer")->isActive());
        Item("mmOptionsClipboardMonitor")->trigger();
        QVERIFY(!Find<QTimer>("ClipboardTimer")->isActive());
        QCOMPARE(UserSettings.ClipboardMonitor, 0);
    }

    void AutoStartOncePerCopiedAddress() {
        if (!NeedServer()) QSKIP("nginx is not installed");
        Open();
        Item("mmOptionsClipboardAutoStart")->trigger();
        FocusTheList();
        // Ticks are driven by hand: the timer stays off.
        QGuiApplication::clipboard()->setText(Url("/a.zip"));
        main_->ClipboardTimerTimer();
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel0() == "Done", kWait);
        QCOMPARE(BoxList(), QStringList({Url("/a.zip")}));
        // The same copy does not start it again.
        main_->SetTitle("marker");
        for (int i = 0; i < 5; ++i) main_->ClipboardTimerTimer();
        QCOMPARE(main_->windowTitle(), QString("marker"));
        // Another text, then the same address copied again: it starts again.
        QGuiApplication::clipboard()->setText("something else");
        main_->ClipboardTimerTimer();
        QCOMPARE(main_->windowTitle(), QString("marker"));
        QGuiApplication::clipboard()->setText(Url("/a.zip"));
        main_->ClipboardTimerTimer();
        QCOMPARE(main_->windowTitle(), QString("Vellomark Skiffrail - " + Url("/a.zip")));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel0() == "Done", kWait);
        // Auto-start off: the monitor only takes the text.
        Item("mmOptionsClipboardAutoStart")->trigger();
        main_->SetTitle("marker");
        QGuiApplication::clipboard()->setText(Url("/A.zip"));
        main_->ClipboardTimerTimer();
        QCOMPARE(BoxText(), Url("/A.zip"));
        QCOMPARE(main_->windowTitle(), QString("marker"));
    }

    void AutoStartNeverLoopsOnAFailingAddress() {
        Open();
        Item("mmOptionsClipboardAutoStart")->trigger();
        FocusTheList();
        // An address whose server refuses the connection: the listing fails before any worker.
        const QString refused = QString("https://127.0.0.1:%1/a.zip").arg(ClosedPort());
        QGuiApplication::clipboard()->setText(refused);
        main_->ClipboardTimerTimer();
        QCOMPARE(main_->windowTitle(), "Vellomark Skiffrail - " + refused);
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel0().startsWith("Error: "), kWait);
        main_->SetTitle("marker");
        Find<QLabel>("StatusBarMessage")->clear();
        for (int i = 0; i < 10; ++i) main_->ClipboardTimerTimer();
        QCOMPARE(main_->windowTitle(), QString("marker"));
        QCOMPARE(Panel0(), QString());
        QCOMPARE(BoxList(), QStringList());
    }

    // ---- The browser item ----

    // The item installs and removes the user's Open With entry for the three archive types, and
    // the registry record follows it.
    void OpenWithEntryFromTheMenu() {
        Open();
        QAction* item = Item("mmOptionsCopyURL");
        QVERIFY(!item->isChecked());
        const std::string entry = std::string(std::getenv("XDG_DATA_HOME")) + "/applications/vellomark-skiffrail-open-with.desktop";
        QCOMPARE(OpenWithEntryPath(), entry);
        const std::string key = std::string("HKCU\\") + kBrowserMenuKey;
        for (int round = 0; round < 2; ++round) {
            item->trigger();
            QVERIFY(item->isChecked());
            const std::string text = ReadFile(entry);
            const std::string mimeTypes =
                "\nMimeType=application/zip;application/vnd.ms-cab-compressed;application/x-arj;application/x-tar;"
                "application/x-cd-image;\n";
            QVERIFY2(text.find(mimeTypes) != std::string::npos, text.c_str());
            const std::string program = QCoreApplication::applicationFilePath().toStdString();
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
        const std::string blocked = dir_->Path() + "/blocked-" + std::to_string(std::rand());
        WriteFile(blocked, "a file");
        const std::string data = std::getenv("XDG_DATA_HOME");
        if (entry_fails) {
            ::setenv("XDG_DATA_HOME", blocked.c_str(), 1);
        } else {
            ::setenv("SKIFFRAIL_REGISTRY_DIR", (blocked + "/reg").c_str(), 1);
            ReloadRegistry();
        }
        QString shown;
        AnswerNextModal([&](QWidget* w) {
            shown = qobject_cast<QMessageBox*>(w)->text();
            qobject_cast<QMessageBox*>(w)->accept();
        });
        Item("mmOptionsCopyURL")->trigger();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(Item("mmOptionsCopyURL")->isChecked(), !entry_fails);
        QCOMPARE(OpenWithEntryInstalled(), !entry_fails);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("SKIFFRAIL_REGISTRY_DIR", registry_.c_str(), 1);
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
        QMimeData data;
        if (kind == "file") data.setUrls({QUrl::fromLocalFile(path)});
        if (kind == "path text") data.setText(path);
        if (kind == "ftp") data.setUrls({QUrl("ftp://example.org/a.zip")});
        if (kind == "word") data.setText("hello");
        const QPoint at = main_->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main_.get(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        if (!accepted) return;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main_.get(), &drop);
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
        QCOMPARE(BoxList(), QStringList({Url("/a.zip")}));
    }
};

QTEST_MAIN(HistoryTest)
#include "history_test.moc"
