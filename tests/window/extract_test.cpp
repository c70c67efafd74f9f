// SPDX-License-Identifier: GPL-3.0-or-later
// Taking members out from the window: Extract into a folder, drags out of the list, opening a
// member, the progress dialog's Cancel, locally and from a real nginx.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "core/settings_records.h"
#include "support/nginx_server.h"
#include "window/main_window.h"
#include "window/member_extractor.h"
#include "window_fixture.h"

using namespace skiffrail;
using test::AnswerNextModal;
using test::ReadFile;

namespace {

// The files under folder, relative to it, sorted; hidden ones (a member begun) included.
QStringList FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

}  // namespace

class ExtractTest : public test::WindowTest {
    Q_OBJECT

    std::string Tree(const QString& path) { return ReadFile(dir_->Path() + "/" + path.toStdString()); }

    void ListAndWait(const std::string& address) {
        ListByEnter(address);
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
    }
    // The row that shows name, or -1.
    int Row(const QString& name) {
        for (int row = 0; row < List()->model()->rowCount(); ++row)
            if (Cell(row, 0) == name) return row;
        return -1;
    }
    void Select(const QStringList& names) {
        List()->clearSelection();
        for (const QString& name : names) {
            const int row = Row(name);
            QVERIFY2(row >= 0, qPrintable(name));
            List()->selectionModel()->select(List()->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Answers the folder question with folder, typed into its name box; title gets the
    // dialog's title and start the folder it offered first.
    void AnswerFolder(const QString& folder, std::shared_ptr<QString> title = nullptr,
                      std::shared_ptr<QString> start = nullptr) {
        AnswerNextModal([=](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialog && dialog->objectName() == "ExtractFolderDialog");
            if (title) *title = dialog->windowTitle();
            if (start) *start = dialog->directory().absolutePath();
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(folder);
            QTest::keyClick(name, Qt::Key_Return);
        });
    }
    QString NewFolder(const char* name) {
        const QString folder = QString::fromStdString(dir_->Path()) + "/" + name + QString::number(std::rand());
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void initTestCase() {
        MakeArchives(
            "mkdir -p www/slow tree/sub; printf hello > tree/a.txt; seq 1 30000 > tree/sub/b.txt;"
            " head -c 300000 /dev/urandom > tree/r.bin; printf secret > s.txt;"
            " zip -qr www/t.zip tree;"
            " gcab -cz www/t.cab tree/a.txt tree/sub/b.txt tree/r.bin;"
            " arj a -y -m0 -r www/t.arj tree >/dev/null; 7zz a -bd www/t.7z tree >/dev/null;"
            " zip -q www/mixed.zip tree/a.txt; zip -q -P pw www/mixed.zip s.txt;"
            " head -c 6000000 /dev/urandom > big.bin; zip -q0 www/slow/big.zip big.bin");
        // /slow/ trickles, so that a member is still being written when Cancel comes.
        server_ = std::make_unique<test::NginxServer>(dir_->Path() + "/www", dir_->Path(), "ann", "s3cret", "", "",
                                                      "location /slow/ { limit_rate 100k; }");
    }
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    // The selected rows (the list sorted away from archive order) are written byte for byte, the
    // folders of their names made; the rest is not; the folder is remembered and offered first
    // next time, where nothing selected means every row.
    void ExtractsTheSelectedRows_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QString>("separator");
        QTest::newRow("zip") << "t.zip" << false << false << "/";
        QTest::newRow("cab") << "t.cab" << false << false << "\\";
        QTest::newRow("arj") << "t.arj" << false << false << "/";
        QTest::newRow("zip from nginx") << "t.zip" << true << false << "/";
        QTest::newRow("zip from nginx, fast listing") << "t.zip" << true << true << "/";
        QTest::newRow("cab from nginx, fast listing") << "t.cab" << true << true << "\\";
        QTest::newRow("arj from nginx") << "t.arj" << true << false << "/";
        // Both members from one solid folder.
        QTest::newRow("7z") << "t.7z" << false << false << "/";
        QTest::newRow("7z from nginx") << "t.7z" << true << false << "/";
    }
    void ExtractsTheSelectedRows() {
        QFETCH(QString, archive);
        QFETCH(bool, web);
        QFETCH(bool, fast);
        QFETCH(QString, separator);
        if (web) QVERIFY2(server_->Running(), "nginx did not start");
        Open();
        QVERIFY(!Item("mmFileExtract")->isEnabled());
        QCOMPARE(Item("mmFileExtract")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        if (fast) Item("mmOptionsFastWebListing")->trigger();
        ListAndWait(web ? server_->Url("/" + archive.toStdString())
                        : Archive(("www/" + archive).toStdString().c_str()));
        QVERIFY(Item("mmFileExtract")->isEnabled());
        QVERIFY(Item("pmListViewExtract")->isEnabled());
        main_->SortListView(4);  // by size, away from the archive's order
        Select({"tree" + separator + "r.bin", "tree" + separator + "sub" + separator + "b.txt"});

        const QString out = NewFolder("out");
        auto title = std::make_shared<QString>();
        AnswerFolder(out, title);
        Item("mmFileExtract")->trigger();
        QCOMPARE(*title, QString("Extract 2 members to"));
        QCOMPARE(FilesUnder(out), QStringList({"tree/r.bin", "tree/sub/b.txt"}));
        QVERIFY(ReadFile(out.toStdString() + "/tree/r.bin") == Tree("tree/r.bin"));
        QVERIFY(ReadFile(out.toStdString() + "/tree/sub/b.txt") == Tree("tree/sub/b.txt"));
        QCOMPARE(QString::fromStdString(User().ExtractFolder), out);

        // Nothing selected: every row, from the popup's item, into the folder offered.
        List()->clearSelection();
        auto start = std::make_shared<QString>();
        const QString all = NewFolder("all");
        AnswerFolder(all, title, start);
        Item("pmListViewExtract")->trigger();
        QCOMPARE(*start, out);
        QCOMPARE(*title, QString("Extract all 3 members to"));
        QCOMPARE(FilesUnder(all), QStringList({"tree/a.txt", "tree/r.bin", "tree/sub/b.txt"}));
        QVERIFY(ReadFile(all.toStdString() + "/tree/a.txt") == Tree("tree/a.txt"));
    }

    // An existing file is asked about by name: Replace writes it, Skip keeps it.
    void AsksAboutExistingFiles() {
        const QString out = NewFolder("exists");
        QDir().mkpath(out + "/tree/sub");
        std::ofstream((out + "/tree/a.txt").toStdString()) << "old";
        std::ofstream((out + "/tree/sub/b.txt").toStdString()) << "old";
        Open();
        ListAndWait(Archive("www/t.zip"));
        QStringList asked;
        QTimer answers;
        answers.setInterval(10);
        connect(&answers, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != "ExtractReplaceQuestion" || !box->isVisible()) return;
            asked << box->text();
            const bool replace = box->text().contains("a.txt");
            for (QAbstractButton* b : box->buttons())
                if (b->text() == (replace ? "&Replace" : "&Skip")) b->click();
        });
        answers.start();
        AnswerFolder(out);
        Item("mmFileExtract")->trigger();
        answers.stop();
        asked.sort();
        QCOMPARE(asked, QStringList({"tree/a.txt already exists in " + out + ".\nReplace it?",
                                     "tree/sub/b.txt already exists in " + out + ".\nReplace it?"}));
        QVERIFY(ReadFile(out.toStdString() + "/tree/a.txt") == Tree("tree/a.txt"));
        QCOMPARE(ReadFile(out.toStdString() + "/tree/sub/b.txt"), std::string("old"));
        QVERIFY(ReadFile(out.toStdString() + "/tree/r.bin") == Tree("tree/r.bin"));
    }

    // Members that fail are named with their reasons in one message at the end; the others are
    // written.
    void NamesTheFailuresAtTheEnd() {
        Open();
        ListAndWait(Archive("www/mixed.zip"));
        const QString out = NewFolder("mixed");
        QString shown;
        AnswerFolder(out);
        QTimer answer;  // after the folder question, the message
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != "ExtractFailures" || !box->isVisible()) return;
            shown = box->text();
            box->accept();
        });
        answer.start();
        Item("mmFileExtract")->trigger();
        // zip stores or deflates so short a file as it finds smaller.
        QVERIFY2(shown.startsWith("1 of 2 members could not be extracted:\n\ns.txt: encrypted (") &&
                     shown.endsWith("), which is not supported"),
                 qPrintable(shown));
        QCOMPARE(FilesUnder(out), QStringList({"tree/a.txt"}));
    }

    // Cancel while a member trickles in from the web ends the run and leaves nothing of it; the
    // progress dialog showed how far it was.
    void CancelLeavesNoPartialFile() {
        QVERIFY2(server_->Running(), "nginx did not start");
        Open();
        ListAndWait(server_->Url("/slow/big.zip"));
        const QString out = NewFolder("cancel");
        AnswerFolder(out);
        QString bytes;
        QStringList begun;
        QTimer cancel;
        cancel.setInterval(20);
        connect(&cancel, &QTimer::timeout, [&] {
            auto* progress = main_->findChild<QDialog*>("ExtractProgress");
            begun = FilesUnder(out);
            if (!progress || !progress->isVisible() || begun.isEmpty()) return;
            cancel.stop();
            bytes = progress->findChild<QLabel*>("ExtractProgressBytes")->text();
            QTest::mouseClick(progress->findChild<QPushButton*>("ExtractProgressCancel"), Qt::LeftButton);
        });
        cancel.start();
        Item("mmFileExtract")->trigger();
        QVERIFY2(!cancel.isActive(), "the run ended before Cancel");
        QCOMPARE(begun.size(), 1);
        QVERIFY2(begun[0].startsWith(".skiffrail-"), qPrintable(begun[0]));
        QVERIFY2(bytes.endsWith(" of 5.7 MiB"), qPrintable(bytes));
        QCOMPARE(FilesUnder(out), QStringList());
        QVERIFY(!main_->Extractor().Busy());
        QVERIFY(Item("mmFileExtract")->isEnabled());
    }

    // Rows dragged out are extracted into the private folder and offered as its files' URLs;
    // the folder goes with the program.
    void DragCarriesTheFilesURLs() {
        Open();
        ListAndWait(Archive("www/t.zip"));
        QList<QUrl> urls;
        main_->Extractor().DesktopCalls().drag = [&](QDrag& drag) { urls = drag.mimeData()->urls(); };
        Select({"tree/a.txt", "tree/sub/b.txt"});
        // Pressed on a selected row and moved far enough, as a person starts a drag.
        const QPoint from = List()->visualRect(List()->model()->index(Row("tree/a.txt"), 0)).center();
        const QPoint to = from + QPoint(3 * QApplication::startDragDistance(), 0);
        QWidget* viewport = List()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        for (const QPoint& at : {from + QPoint(1, 0), to}) {
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);

        const QString folder = main_->Extractor().PrivateFolder();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(urls.size(), 2);
        QStringList names;
        for (const QUrl& url : urls) {
            QVERIFY(url.isLocalFile());
            QVERIFY2(url.toLocalFile().startsWith(folder + "/"), qPrintable(url.toString()));
            names << url.fileName();
            QVERIFY(ReadFile(url.toLocalFile().toStdString()) ==
                    Tree(url.fileName() == "a.txt" ? "tree/a.txt" : "tree/sub/b.txt"));
        }
        names.sort();
        QCOMPARE(names, QStringList({"a.txt", "b.txt"}));
        QCOMPARE(List()->selectionModel()->selectedRows().size(), 2);
        main_.reset();
        QVERIFY(!QDir(folder).exists());
    }

    // A double-click and Enter open the row's member, extracted into the private folder, with
    // the desktop's application; the folder goes with the program.
    void DoubleClickAndEnterOpenTheMember() {
        Open();
        ListAndWait(Archive("www/t.zip"));
        QList<QUrl> opened;
        main_->Extractor().DesktopCalls().open = [&](const QUrl& url) {
            opened << url;
            return true;
        };
        const int row = Row("tree/sub/b.txt");
        const QPoint cell = List()->visualRect(List()->model()->index(row, 0)).center();
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(opened.size(), 1);
        List()->setFocus();
        List()->selectRow(Row("tree/a.txt"));
        QTest::keyClick(List(), Qt::Key_Return);
        QCOMPARE(opened.size(), 2);

        const QString folder = main_->Extractor().PrivateFolder();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(opened[0].fileName(), QString("b.txt"));
        QCOMPARE(opened[1].fileName(), QString("a.txt"));
        for (const QUrl& url : opened) QVERIFY(url.toLocalFile().startsWith(folder + "/"));
        QVERIFY(ReadFile(opened[0].toLocalFile().toStdString()) == Tree("tree/sub/b.txt"));
        QVERIFY(ReadFile(opened[1].toLocalFile().toStdString()) == Tree("tree/a.txt"));
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        main_.reset();
        QVERIFY(!QDir(folder).exists());
    }
};

QTEST_MAIN(ExtractTest)
#include "extract_test.moc"
