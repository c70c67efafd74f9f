// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/listing_state.h"
#include "core/settings_records.h"
#include "formats/format_table.h"
#include "list/file_types.h"
#include "platform/registry.h"
#include "settings/settings_store.h"
#include "support/nginx_server.h"
#include "support/own_listing.h"
#include "support/temp_dir.h"
#include "window/main_window.h"

namespace skiffrail::test {

// The child of root with that object name; a missing one ends the test run, naming it.
template <typename T>
T* FindNamed(QObject& root, const char* name) {
    T* found = root.findChild<T*>(name);
    if (!found) qFatal("no %s", name);
    return found;
}

// Answers the next modal dialog or message box that opens (within a few seconds): answer gets
// it while it waits for the user. The answer runs once.
inline void AnswerNextModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (++*tries > 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Closes a modal dialog that nobody answered within a few seconds, so that a failing test ends
// instead of waiting for a user; Closed names what it had to close.
class ModalWatchdog {
public:
    ModalWatchdog() {
        timer_.setInterval(500);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal != last_) {
                last_ = modal;
                ticks_ = 0;
                return;
            }
            if (++ticks_ < 12) return;
            closed_ << modal->objectName() + " \"" + modal->windowTitle() + "\"";
            modal->close();
        });
    }
    void Start() {
        closed_.clear();
        timer_.start();
    }
    const QStringList& Closed() const { return closed_; }

private:
    QTimer timer_;
    QWidget* last_ = nullptr;
    int ticks_ = 0;
    QStringList closed_;
};

// The text a tooltip shows: QToolTip reads tip as rich text when it looks like markup, else as
// it is.
inline QString ToolTipText(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The whole file at path as the test reads it back; empty when there is none.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The records a window works on, a test's own, as the program's root makes them.
struct WindowRecords {
    OwnListing listing;
    TLocalSettings local;
    TUserSettings user;

    SettingsRecords Settings() { return {local, user}; }
};

// The base of the window tests: a folder with the archives of the test case, a registry folder
// and records of its own for each test, the main window, and its widgets found by object name. A
// test case's initTestCase calls MakeArchives, its init BeginTest and its cleanup EndTest.
class WindowTest : public QObject {
protected:
    static constexpr int kWait = 15000;

    std::unique_ptr<TempDir> dir_;
    std::string registry_;
    // Before the window, which works on them until it is gone.
    std::unique_ptr<WindowRecords> records_;
    std::unique_ptr<TMain> main_;
    ModalWatchdog watchdog_;
    std::unique_ptr<NginxServer> server_;

    template <typename T>
    T* Find(const char* name) {
        return FindNamed<T>(*main_, name);
    }
    QAction* Item(const char* name) { return Find<QAction>(name); }
    // The test's records, as its windows see them.
    TFileInfo& File() { return records_->listing.file; }
    TThreadInfo& Thread() { return records_->listing.thread; }
    TUserSettings& User() { return records_->user; }
    QTableView* List() { return Find<QTableView>("ListView"); }
    QString Cell(int row, int column) { return List()->model()->index(row, column).data().toString(); }
    QString Panel(int i) {
        static const char* const names[] = {"StatusBarMessage", "StatusBarTotals", "StatusBarActivity",
                                            "StatusBarSelection"};
        return Find<QLabel>(names[i])->text();
    }
    std::string Archive(const char* name) { return dir_->Path() + "/" + name; }
    // No listing runs and no rows are still to come.
    bool Idle() { return !main_->Session().Busy() && !Find<QTimer>("ListViewTimer")->isActive(); }

    // Type names as the window looks them up, without the MIME database; script runs in a new
    // folder (dir_) to make the test case's archives.
    void MakeArchives(const std::string& script) {
        ::setenv("SKIFFRAIL_NO_MIME", "1", 1);
        dir_ = std::make_unique<TempDir>();
        QCOMPARE(RunCommand("sh -c " + ShellQuote("set -e; cd " + ShellQuote(dir_->Path()) + "; " + script)), 0);
    }

    // A fresh registry folder (not made yet) for the next window; values are written into its
    // user.reg first.
    void NewRegistry(const std::vector<std::pair<const char*, int32_t>>& values = {}) {
        registry_ = dir_->Path() + "/reg" + std::to_string(std::rand());
        ::setenv("SKIFFRAIL_REGISTRY_DIR", registry_.c_str(), 1);
        ReloadRegistry();
        if (values.empty()) return;
        TLocalSettings local;
        TUserSettings user;
        FirstStartSettings({local, user});
        for (const auto& [name, value] : values)
            Registry(RegistryRoot::CurrentUser).WriteInteger(kSettingsKey, name, value);
        ReloadRegistry();
    }

    void BeginTest() {
        // A window that a failed test left goes first: it works on the records replaced here.
        main_.reset();
        records_ = std::make_unique<WindowRecords>();
        NewRegistry();
        // The Open With entry goes into a folder of the test's own.
        ::setenv("XDG_DATA_HOME", (registry_ + "-data").c_str(), 1);
        watchdog_.Start();
    }
    // Waits for a listing to end, closes the window, and fails the test when a modal dialog had
    // to be closed for it.
    void EndTest() {
        if (main_) QTRY_VERIFY_WITH_TIMEOUT(!main_->Session().Busy(), kWait);
        main_.reset();
        records_.reset();
        QVERIFY2(watchdog_.Closed().isEmpty(), qPrintable("left open: " + watchdog_.Closed().join(", ")));
    }

    bool NginxInstalled() { return RunCommand("command -v nginx >/dev/null || test -x /usr/sbin/nginx") == 0; }
    // A web server over dir_/www that asks for user "ann", password "s3cret" (under private/).
    void StartServer() {
        server_ = std::make_unique<NginxServer>(dir_->Path() + "/www", dir_->Path(), "ann", "s3cret");
    }

    // A new window over the test's records, not shown yet.
    void MakeWindow(const std::string& address = "", FormatTable formats = StandardFormats()) {
        main_ = std::make_unique<TMain>(records_->listing.Records(), records_->Settings(), address, std::move(formats));
    }
    // A new window, shown.
    void Open(const std::string& address = "", FormatTable formats = StandardFormats()) {
        MakeWindow(address, std::move(formats));
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    }
    // Types address into the address box and presses Enter.
    void ListByEnter(const std::string& address) {
        auto* box = Find<QComboBox>("ComboBoxAddress");
        box->setEditText(QString::fromStdString(address));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }
};

}  // namespace skiffrail::test
