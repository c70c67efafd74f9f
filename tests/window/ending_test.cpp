// SPDX-License-Identifier: GPL-3.0-or-later
// How the window ends: SIGTERM, SIGHUP and SIGINT end it as its close box does, the private
// folder going with it, and a start removes the private folders of runs that were killed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <fstream>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry.h"
#include "settings/settings_store.h"
#include "window/end_on_signals.h"
#include "window/main_window.h"
#include "window/member_extractor.h"
#include "window/private_folder.h"
#include "window_fixture.h"

using namespace skiffrail;
using test::AnswerNextModal;

namespace {

// The number of a process that has ended: a child that exits at once, reaped.
pid_t DeadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Whether there is an entry at path, a link counting itself.
bool Present(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool MakeFile(const QString& path, const char* text) {
    std::ofstream out(QFile::encodeName(path).toStdString());
    return static_cast<bool>(out << text);
}

}  // namespace

class EndingTest : public test::WindowTest {
    Q_OBJECT

    QString NewFolder(const char* name) {
        const QString folder = QString::fromStdString(dir_->Path()) + "/" + name + QString::number(std::rand());
        QDir().mkpath(folder);
        return folder;
    }
    int32_t Stored(const char* name) {
        ReloadRegistry();
        return Registry(RegistryRoot::CurrentUser).ReadInteger(kSettingsKey, name).value_or(-12345);
    }
    int Row(const QString& name) {
        for (int row = 0; row < List()->model()->rowCount(); ++row)
            if (Cell(row, 0) == name) return row;
        return -1;
    }

private slots:
    void initTestCase() { MakeArchives("mkdir tree; printf hello > tree/a.txt; zip -qr t.zip tree"); }
    void init() { BeginTest(); }
    void cleanup() { EndTest(); }

    // Only this user's folders of the private folder's shape whose PID no longer runs go, with
    // all in them; what a link inside points to stays.
    void StartRemovesWhatKilledRunsLeft() {
        const QString temp = NewFolder("temp");
        const QString outside = NewFolder("outside");
        QVERIFY(MakeFile(outside + "/keep.txt", "kept"));
        const QString dead = QString::number(DeadPid()), live = QString::number(::getpid());
        // The letters after the PID as the private folder gets them.
        QTemporaryDir made(PrivateFolderTemplate(temp));
        QVERIFY(made.isValid());
        const QString letters = made.path().section('-', -1);
        enum Kind { Folder, File, Link, OtherUsers };
        struct Case {
            QString name;
            Kind kind;
            bool removed;
        };
        std::vector<Case> cases{
            {"skiffrail-" + dead + "-" + letters, Folder, true},
            {"skiffrail-" + live + "-Ab12Cd", Folder, false},  // its program runs
            {"skiffrail-Ab12Cd", Folder, false},               // no PID: cannot tell
            {"skiffrail-" + dead + "-Ab12Cd-x", Folder, false},
            {"other-" + dead + "-Ab12Cd", Folder, false},
            {"skiffrail-" + dead + "-File01", File, false},
            {"skiffrail-" + dead + "-Link01", Link, false},
        };
        if (::geteuid() == 0) cases.push_back({"skiffrail-" + dead + "-Other1", OtherUsers, false});
        for (const Case& c : cases) {
            const QString path = temp + "/" + c.name;
            switch (c.kind) {
                case Folder:
                case OtherUsers:
                    QVERIFY(QDir().mkpath(path + "/1/sub"));
                    QVERIFY(MakeFile(path + "/1/sub/member.bin", "member"));
                    QVERIFY(QFile::link(outside, path + "/1/outside"));
                    if (c.kind == OtherUsers) QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
                    break;
                case File: QVERIFY(MakeFile(path, "a file")); break;
                case Link: QVERIFY(QFile::link(outside, path)); break;
            }
        }
        QCOMPARE(RemoveDeadPrivateFolders(temp), 1);
        for (const Case& c : cases) QVERIFY2(Present(temp + "/" + c.name) != c.removed, qPrintable(c.name));
        QCOMPARE(test::ReadFile((outside + "/keep.txt").toStdString()), std::string("kept"));
    }

    void SignalClosesTheWindowAndItsFolder_data() {
        QTest::addColumn<bool>("extracting");
        QTest::newRow("File Properties open") << false;
        QTest::newRow("the replace question of an extraction open") << true;
    }
    // A signal while a dialog is open over the window: the dialog is turned down, a run under way
    // stopped, the window closes, and the private folder goes with it.
    void SignalClosesTheWindowAndItsFolder() {
        QFETCH(bool, extracting);
        Open();
        ListByEnter(Archive("t.zip"));
        QTRY_VERIFY_WITH_TIMEOUT(Idle() && Panel(0) == "Done", kWait);
        main_->Extractor().DesktopCalls().open = [](const QUrl&) { return true; };
        main_->Extractor().OpenRow(Row("tree/a.txt"));
        const QString folder = main_->Extractor().PrivateFolder();
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY2(QFileInfo(folder).fileName().startsWith("skiffrail-" + QString::number(::getpid()) + "-"),
                 qPrintable(folder));

        EndOnSignals ending(main_.get());
        List()->selectRow(Row("tree/a.txt"));
        const QString out = NewFolder("out");
        QVERIFY(QDir().mkpath(out + "/tree"));
        QVERIFY(MakeFile(out + "/tree/a.txt", "old"));
        auto terminate = [](QWidget*) { ::kill(::getpid(), SIGTERM); };
        if (extracting) {
            AnswerNextModal([out, terminate](QWidget* w) {
                auto* name = w->findChild<QLineEdit*>("fileNameEdit");
                QVERIFY(name);
                name->setText(out);
                QTest::keyClick(name, Qt::Key_Return);
                AnswerNextModal(terminate);
            });
            Item("mmFileExtract")->trigger();
        } else {
            AnswerNextModal(terminate);
            Item("pmListViewFileProperties")->trigger();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!main_->isVisible(), kWait);
        QCOMPARE(ending.Received(), SIGTERM);
        QVERIFY(!main_->Extractor().Busy());
        QCOMPARE(test::ReadFile((out + "/tree/a.txt").toStdString()), std::string("old"));
        main_.reset();
        QVERIFY(!QFileInfo::exists(folder));
    }

    void RealProgramEndsAsItsCloseBoxDoes_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }
    // The real skiffrail: its start removes a killed run's folder; the signal closes it as the
    // close box does (the window's place stored), and it then ends by that signal.
    void RealProgramEndsAsItsCloseBoxDoes() {
        QFETCH(int, signal);
        const QString temp = NewFolder("temp");
        const QString stale = temp + "/skiffrail-" + QString::number(DeadPid()) + "-Ab12Cd";
        QVERIFY(QDir().mkpath(stale + "/1"));
        QVERIFY(MakeFile(stale + "/1/member.bin", "left behind"));
        // Off the screen: the window is brought onto it, and the close stores where it is.
        NewRegistry({{"WindowLeft", 100000}});
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temp);
        environment.insert("SKIFFRAIL_REGISTRY_DIR", QString::fromStdString(registry_));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(SKIFFRAIL_WINDOW_PATH, {QString::fromStdString(Archive("t.zip"))});
        QVERIFY(program.waitForStarted(kWait));
        // Removed once the program's signal handlers are in place.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(stale), kWait);
        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(kWait));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), signal);
        QVERIFY(Stored("WindowLeft") != 100000);
        QCOMPARE(QDir(temp).entryList({"skiffrail-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(EndingTest)
#include "ending_test.moc"
