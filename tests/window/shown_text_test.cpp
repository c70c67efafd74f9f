// SPDX-License-Identifier: GPL-3.0-or-later
// Texts from archives and servers as the window shows them: always as they are, never as Qt rich
// text (a member named "<img src=/dev/zero>" must not make the window read /dev/zero, nor
// "<font size=7>" make big letters), and names with their bidirectional controls visible.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <fstream>
#include <memory>
#include <sstream>

#include "core/control_escapes.h"
#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "window/entry_list_model.h"
#include "window/main_window.h"
#include "window/member_extractor.h"
#include "window_fixture.h"

using namespace skiffrail;
using test::AnswerNextModal;
using test::HttpAnswer;
using test::ScriptedServer;
using test::ToolTipText;

namespace {

// The members' names, as zip stores them and as the window shows them.
const QString kImage = "<img src=\"/dev/zero\">x";
const QString kFont = "<font color=red size=7>big</font>";
const QString kOpen = "<font color=red size=7>open";  // no "/": its file has the whole name
const QString kBidi = QString::fromUtf8("invoice\u202etxt.exe");
const QString kBidiShown = "invoice\\u202etxt.exe";
const QString kBig = QString::fromUtf8("<img src=\"/dev/zero\">big\u2067.bin");
const QString kBigShown = "<img src=\"/dev/zero\">big\\u2067.bin";

// The bytes this process has read so far, from any file or socket (-1 when unknown).
long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// Far less than /dev/zero would give, far more than the test's archives and answers.
constexpr long long kMostRead = 64ll << 20;

// A label shows its text as it is.
bool Plain(const QLabel* label) { return label->textFormat() == Qt::PlainText; }

// The labels under w that show a text and would read it as markup.
QStringList MarkupLabels(QWidget* w) {
    QStringList found;
    for (QLabel* label : w->findChildren<QLabel*>())
        if (!label->text().isEmpty() && !Plain(label)) found << label->objectName() + ": " + label->text();
    return found;
}

}  // namespace

class ShownTextTest : public test::WindowTest {
    Q_OBJECT

    long long read_at_start_ = 0;

    void ListAndWait(const std::string& address, const QString& end = "Done") {
        ListByEnter(address);
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == end, kWait);
    }
    int Row(const QString& shown) {
        for (int row = 0; row < List()->model()->rowCount(); ++row)
            if (Cell(row, 0) == shown) return row;
        return -1;
    }
    void SelectRows(const QStringList& shown) {
        List()->clearSelection();
        for (const QString& name : shown) {
            const int row = Row(name);
            QVERIFY2(row >= 0, qPrintable(name));
            List()->selectionModel()->select(List()->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    QString NewFolder(const char* name) {
        const QString folder = QString::fromStdString(dir_->Path()) + "/" + name + QString::number(std::rand());
        QDir().mkpath(folder);
        return folder;
    }
    // Answers the folder question with folder; title gets the question's title.
    void AnswerFolder(const QString& folder, std::shared_ptr<QString> title = nullptr) {
        AnswerNextModal([=](QWidget* w) {
            QCOMPARE(w->objectName(), QString("ExtractFolderDialog"));
            if (title) *title = w->windowTitle();
            auto* name = w->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(folder);
            QTest::keyClick(name, Qt::Key_Return);
        });
    }
    // Runs trigger; each message box named box that shows meanwhile is noted (its text, and
    // whether it shows it as it is) and answered by its button called button.
    QStringList MessagesDuring(const char* box, const QString& button, const std::function<void()>& trigger) {
        QStringList seen;
        QTimer answers;
        answers.setInterval(10);
        connect(&answers, &QTimer::timeout, [&] {
            auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!message || message->objectName() != box || !message->isVisible()) return;
            seen << (message->textFormat() == Qt::PlainText ? "" : "MARKUP ") + message->text();
            for (QAbstractButton* b : message->buttons())
                if (b->text().remove('&') == button) b->click();
        });
        answers.start();
        trigger();
        if (!QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, kWait))
            qWarning("a dialog stayed open");  // the watchdog closes it and names it
        return seen;
    }

private slots:
    void initTestCase() {
        // -D: no folder entries, so each name is one member. The big member trickles from nginx,
        // so that the progress dialog shows its name.
        MakeArchives(
            "mkdir -p src www/slow; cd src; mkdir -p '<img src=\"/dev' '<font color=red size=7>big<';"
            " printf 1 > '<img src=\"/dev/zero\">x'; printf 2 > '<font color=red size=7>big</font>';"
            " printf 3 > \"$(printf 'invoice\\342\\200\\256txt.exe')\"; printf 4 > '<font color=red size=7>open';"
            " zip -qD ../names.zip '<img src=\"/dev/zero\">x' '<font color=red size=7>big</font>' invoice*"
            " '<font color=red size=7>open';"
            " zip -qD -P pw ../locked.zip '<font color=red size=7>big</font>';"
            " head -c 6000000 /dev/urandom > \"$(printf '<img src=\"/dev/zero\">big\\342\\201\\247.bin')\";"
            " zip -qD0 ../www/slow/big.zip '<img src=\"/dev/zero\">big'*");
    }
    void init() {
        BeginTest();
        read_at_start_ = BytesRead();
    }
    void cleanup() {
        EndTest();
        QToolTip::hideText();
        if (read_at_start_ >= 0)
            QVERIFY2(BytesRead() - read_at_start_ < kMostRead,
                     qPrintable(QString::number(BytesRead() - read_at_start_) + " bytes read"));
    }

    void RowsShowNamesAsTheyAre_data() {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("image") << kImage << kImage;
        QTest::newRow("font") << kFont << kFont;
        QTest::newRow("bidirectional control") << kBidi << kBidiShown;
    }
    // The row and its tooltip show the name as it is, the pointer resting on it reads nothing,
    // and Ctrl+C copies it as skiffrail-list writes it.
    void RowsShowNamesAsTheyAre() {
        QFETCH(QString, listed);
        QFETCH(QString, shown);
        Open();
        ListAndWait(Archive("names.zip"));
        const int row = Row(shown);
        QVERIFY2(row >= 0, qPrintable(shown));
        const QModelIndex cell = List()->model()->index(row, 0);
        QCOMPARE(cell.data(EntryListModel::kListedTextRole).toString(), listed);
        const QString tip = cell.data(Qt::ToolTipRole).toString();
        QCOMPARE(ToolTipText(tip), shown);

        // The pointer resting on the row.
        const long long before = BytesRead();
        const QPoint at = List()->visualRect(cell).center();
        QHelpEvent rest(QEvent::ToolTip, at, List()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(List()->viewport(), &rest);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kWait);
        QCOMPARE(QToolTip::text(), tip);
        if (before >= 0) QVERIFY(BytesRead() - before < kMostRead);

        List()->setFocus();
        SelectRows({shown});
        QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines[1].section('\t', 0, 0), QString::fromStdString(EscapeControls(listed.toStdString())));
    }

    // File Properties: every label shows its text as it is, the name's tooltip too.
    void FilePropertiesShowNamesAsTheyAre_data() { RowsShowNamesAsTheyAre_data(); }
    void FilePropertiesShowNamesAsTheyAre() {
        QFETCH(QString, shown);
        Open();
        ListAndWait(Archive("names.zip"));
        SelectRows({shown});
        QStringList markup;
        QString name, tip, title;
        AnswerNextModal([&](QWidget* w) {
            QCOMPARE(w->objectName(), QString("FileProp"));
            markup = MarkupLabels(w);
            auto* label = w->findChild<QLabel*>("lbNameGeneral");
            name = label->text();
            tip = ToolTipText(label->toolTip());
            title = w->windowTitle();
            QTest::mouseClick(w->findChild<QPushButton*>("buttonOK"), Qt::LeftButton);
        });
        Item("pmListViewFileProperties")->trigger();
        QCOMPARE(markup, QStringList());
        QCOMPARE(name, shown);
        QCOMPARE(tip, shown);
        QCOMPARE(title, "File Properties: " + shown);
    }

    // The replace question, the failures message and the error message name members as they are.
    void MessagesShowNamesAsTheyAre() {
        Open();
        ListAndWait(Archive("names.zip"));
        const QString out = NewFolder("replace");
        QDir().mkpath(out + "/<img src=\"/dev");
        for (const QString& name : {kImage, kBidi}) QVERIFY(QFile(out + "/" + name).open(QIODevice::WriteOnly));
        SelectRows({kImage});
        auto title = std::make_shared<QString>();
        AnswerFolder(out, title);
        QStringList asked = MessagesDuring("ExtractReplaceQuestion", "Skip", [&] { Item("mmFileExtract")->trigger(); });
        QCOMPARE(*title, "Extract " + kImage + " to");
        SelectRows({kBidiShown});
        AnswerFolder(out, title);
        asked << MessagesDuring("ExtractReplaceQuestion", "Skip", [&] { Item("mmFileExtract")->trigger(); });
        QCOMPARE(*title, "Extract " + kBidiShown + " to");
        QCOMPARE(asked, QStringList({kImage + " already exists in " + out + ".\nReplace it?",
                                     kBidiShown + " already exists in " + out + ".\nReplace it?"}));

        // Opening a member no application takes.
        main_->Extractor().DesktopCalls().open = [](const QUrl&) { return false; };
        const QStringList error = MessagesDuring("ErrorMessage", "OK", [&] { main_->Extractor().OpenRow(Row(kOpen)); });
        QCOMPARE(error, QStringList({"No application opens " + kOpen}));

        ListAndWait(Archive("locked.zip"));
        AnswerFolder(NewFolder("locked"));
        const QStringList failed = MessagesDuring("ExtractFailures", "OK", [&] { Item("mmFileExtract")->trigger(); });
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed[0].startsWith("1 of 1 member could not be extracted:\n\n" + kFont + ": encrypted"),
                 qPrintable(failed[0]));
    }

    // The progress dialog names the member being written as it is, in its label and tooltip.
    void ProgressShowsTheNameAsItIs() {
        if (!NginxInstalled()) QSKIP("nginx is not installed");
        server_ = std::make_unique<test::NginxServer>(dir_->Path() + "/www", dir_->Path(), "ann", "s3cret", "", "",
                                                      "location /slow/ { limit_rate 100k; }");
        QVERIFY2(server_->Running(), "nginx did not start");
        Open();
        ListAndWait(server_->Url("/slow/big.zip"));
        AnswerFolder(NewFolder("progress"));
        QStringList markup;
        QString label, tip;
        QTimer cancel;
        cancel.setInterval(20);
        connect(&cancel, &QTimer::timeout, [&] {
            auto* progress = main_->findChild<QDialog*>("ExtractProgress");
            if (!progress || !progress->isVisible()) return;
            auto* member = progress->findChild<QLabel*>("ExtractProgressMember");
            if (!member->text().startsWith("Extracting ")) return;
            cancel.stop();
            markup = MarkupLabels(progress);
            label = member->text();
            tip = ToolTipText(member->toolTip());
            QTest::mouseClick(progress->findChild<QPushButton*>("ExtractProgressCancel"), Qt::LeftButton);
        });
        cancel.start();
        Item("mmFileExtract")->trigger();
        QVERIFY2(!cancel.isActive(), "the run ended before the progress showed");
        QCOMPARE(markup, QStringList());
        QCOMPARE(tip, kBigShown);
        // The label may cut the name in its middle.
        QVERIFY2(label.startsWith("Extracting <img src=\""), qPrintable(label));
        QVERIFY2(label.endsWith("big\\u2067.bin") || label.contains(QChar(0x2026)), qPrintable(label));
        server_.reset();
    }

    // A server's realm and status text: the login dialog and the status bar show them as they are.
    void ServerTextsShowAsTheyAre() {
        const std::string realm = "<img src=/dev/zero>x";
        ScriptedServer asks([&realm](const std::string&) {
            return ScriptedServer::Answer{
                HttpAnswer("401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"" + realm + "\"\r\n")};
        });
        ScriptedServer fails([](const std::string&) {
            return ScriptedServer::Answer{HttpAnswer("500 <font color=red size=7>big", "")};
        });
        Open();
        QStringList markup;
        QString shown_realm;
        AnswerNextModal([&](QWidget* w) {
            QCOMPARE(w->objectName(), QString("Login"));
            markup = MarkupLabels(w);
            shown_realm = w->findChild<QLabel*>("Realm")->text();
            QTest::mouseClick(w->findChild<QPushButton*>("ButtonCancel"), Qt::LeftButton);
        });
        ListAndWait(asks.Url("/a.zip"), "Error: 401 Unauthorized");
        QCOMPARE(markup, QStringList());
        QCOMPARE(shown_realm, QString::fromStdString(realm));

        ListByEnter(fails.Url("/a.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0).startsWith("Error: "), kWait);
        const QString error = Panel(0);
        QVERIFY2(error.contains("<font color=red size=7>big"), qPrintable(error));
        QCOMPARE(MarkupLabels(Find<QWidget>("StatusBar")), QStringList());
        auto* outcome = Find<QLabel>("StatusBarOutcome");
        QVERIFY(outcome->isVisible());
        QCOMPARE(ToolTipText(outcome->toolTip()), error);
        QCOMPARE(ToolTipText(Find<QLabel>("StatusBarOutcomeIcon")->toolTip()), error);
    }
};

QTEST_MAIN(ShownTextTest)
#include "shown_text_test.moc"
