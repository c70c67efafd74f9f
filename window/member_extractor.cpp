// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/member_extractor.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "formats/listed_archive.h"
#include "window/entry_list_model.h"
#include "window/error_handling.h"
#include "window/extract_job.h"
#include "window/extract_progress.h"
#include "window/main_window.h"
#include "window/private_folder.h"
#include "window/shown_text.h"

namespace skiffrail {

namespace {

// A run shorter than this shows no progress dialog.
constexpr int kQuietMs = 500;
// Once the dialog's first showing is due, it is refreshed at this interval: at about 500 ms, 700
// ms, 900 ms and so on.
constexpr int kProgressTickMs = 200;
// Failures named in the message itself; all of them are in its details.
constexpr size_t kFailuresShown = 12;

// This pair converts between Qt strings and paths held as raw bytes in the file system's encoding.
// QString::fromStdString() would take the bytes for UTF-8 and could damage a name that is not.
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString Members(size_t count) { return QString::number(count) + (count == 1 ? " member" : " members"); }

}  // namespace

// The model, the places and the settings are held by reference, so they have to outlive this
// object.
MemberExtractor::MemberExtractor(QWidget* window, QTableView* list, const EntryListModel& model, ListingRecords listing,
                                 const MemberPlaces& places, TUserSettings& settings, WebSourceMaker webSources)
    : QObject(window),
      window_(window),
      list_(list),
      model_(model),
      listing_(listing),
      places_(places),
      settings_(settings),
      web_sources_(webSources) {
    setObjectName("MemberExtractor");
    // These defaults can be replaced through DesktopCalls() at any time before a member is opened
    // or dragged.
    desktop_.open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    desktop_.drag = [](QDrag& drag) { drag.exec(Qt::CopyAction); };
    // One dialog serves every Extract. Its parent, the window, deletes it, so the raw pointer is
    // not freed here.
    folder_dialog_ = new QFileDialog(window);
    folder_dialog_->setObjectName("ExtractFolderDialog");
    folder_dialog_->setFileMode(QFileDialog::Directory);
    folder_dialog_->setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog, as for File > Open: the same on every desktop, and one that tests answer.
    folder_dialog_->setOption(QFileDialog::DontUseNativeDialog);
    folder_dialog_->setLabelText(QFileDialog::Accept, "Extract");
}

// Defined here because the header only forward-declares QTemporaryDir, and deleting private_ needs
// the complete type. That deletion also removes the temporary folder with what was extracted into
// it.
MemberExtractor::~MemberExtractor() = default;

void MemberExtractor::SetItems(std::vector<QAction*> items) {
    items_ = std::move(items);
    UpdateItems();
}

void MemberExtractor::SetListingRuns(bool runs) {
    listing_runs_ = runs;
    UpdateItems();
}

// running_ matters because Run() keeps handling events, so a click could otherwise start a second
// run inside the first. The items' state is refreshed only by SetItems, SetListingRuns and Run, so
// each way of starting an extraction tests this again.
bool MemberExtractor::CanExtract() const { return !listing_runs_ && !running_ && model_.rowCount() > 0; }

void MemberExtractor::UpdateItems() {
    for (QAction* a : items_) a->setEnabled(CanExtract());
}

QString MemberExtractor::PrivateFolder() const { return private_ ? private_->path() : QString(); }

// Cancel() only asks the job to stop. Run() sees it end and then closes the window itself; that
// second request finds running_ false and gets true.
bool MemberExtractor::CloseQuery() {
    if (!running_) return true;
    close_after_ = true;
    job_->Cancel();
    return false;
}

// Turns rows into entry indexes, and these into members. Entries for which MemberOfEntry gives
// nothing are left out, so the result can be shorter than the selection, or empty.
std::vector<MemberToExtract> MemberExtractor::ChosenMembers(bool allWhenNoneSelected) const {
    // The entries the rows show (a filter leaves some out).
    std::vector<int> chosen;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        chosen.push_back(model_.EntryOf(index.row()));
    if (chosen.empty() && allWhenNoneSelected)
        for (int row = 0; row < model_.rowCount(); ++row) chosen.push_back(model_.EntryOf(row));
    std::vector<MemberToExtract> members;
    members.reserve(chosen.size());
    const NameCodePage codePage = model_.CodePage();
    // The lock is held while the entries are read. An index past the end is skipped, and so is a
    // negative one, since the cast makes it a huge number.
    listing_.Rows.WithLock([&](EntryRows& entries) {
        for (const int at : chosen)
            if (static_cast<size_t>(at) < entries.size())
                if (auto m = MemberOfEntry(entries[static_cast<size_t>(at)], places_, codePage))
                    members.push_back(std::move(*m));
    });
    // The sorted list shows them in any order; the archive is read forward (a 7z member's
    // header is its folder, its data its place in it).
    std::sort(members.begin(), members.end(), [](const MemberToExtract& a, const MemberToExtract& b) {
        // The header decides first and the data place breaks ties: (10, 50) comes before (10, 90),
        // and both before (20, 5).
        return std::pair(a.place.header, a.place.data) < std::pair(b.place.header, b.place.data);
    });
    return members;
}

// Only the outer folder is made here. The numbered one, such as ".../1" and then ".../2", is just
// a path for the job, and a number is not used again even if its run fails.
std::string MemberExtractor::NewPrivateFolder() {
    if (!private_) {
        private_ = std::make_unique<QTemporaryDir>(PrivateFolderTemplate(QDir::tempPath()));
        if (!private_->isValid()) {
            const QString why = private_->errorString();
            // Dropping the invalid folder lets the next call try afresh; kept, it would pass the
            // test above as if it were usable. The reason is read first, as it goes with the
            // object.
            private_.reset();
            ShowErrorMessage(window_, "Cannot make a temporary folder: " + why);
            return {};
        }
    }
    // A folder of its own for each drag or open: a member opened earlier may still be in use.
    const QString folder = private_->path() + "/" + QString::number(++private_count_);
    return ToPath(folder);
}

// The job calls this while Run() waits in its event loop. The answers are 'y' and 'n' for this
// file, 'A' and 'N' for this one and the rest.
char MemberExtractor::AskReplace(const std::string& name) {
    QMessageBox box(QMessageBox::Question, "Extract",
                    ShownName(name) + " already exists in " + FromPath(folder_) + ".\nReplace it?",
                    QMessageBox::NoButton,
                    QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window_);
    box.setObjectName("ExtractReplaceQuestion");
    // The name is the archive's and the folder any path: "<b>" in them is text, not markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton("&Replace", QMessageBox::YesRole);
    QPushButton* no = box.addButton("&Skip", QMessageBox::NoRole);
    QPushButton* all = box.addButton("Replace &All", QMessageBox::YesRole);
    QPushButton* none = box.addButton("S&kip All", QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Pressing Enter without choosing keeps the existing file.
    box.setDefaultButton(no);
    box.exec();
    const QAbstractButton* chosen = box.clickedButton();
    if (chosen == yes) return 'y';
    if (chosen == all) return 'A';
    if (chosen == none) return 'N';
    // A box that ended without a button counts as Cancel. The job is told to stop, and 'N' makes
    // sure that no file is replaced on the way out.
    if (chosen == cancel || chosen == nullptr) {
        if (job_) job_->Cancel();
        return 'N';
    }
    return 'n';
}

// Blocks its caller but keeps the window alive through a nested event loop. Callers test
// CanExtract() first, since job_ and folder_ have room for one run. The caller owns the returned
// job; job_ merely borrows it for CloseQuery() and AskReplace().
std::unique_ptr<ExtractJob> MemberExtractor::Run(std::vector<MemberToExtract> members, const std::string& folder,
                                                 Overwrite overwrite) {
    auto job = std::make_unique<ExtractJob>(ListedArchiveOf(listing_.File, places_), std::move(members), folder,
                                            overwrite, web_sources_);
    job_ = job.get();
    folder_ = folder;
    // Set before the loop starts, because the loop delivers the clicks that this has to hold off.
    running_ = true;
    UpdateItems();

    QEventLoop loop;
    ExtractProgress progress(window_, [&job] { job->Cancel(); });
    QElapsedTimer clock;
    clock.start();
    auto update = [&] {
        progress.Show(job->Current(), job->BytesDone(), job->BytesTotal(), static_cast<double>(clock.elapsed()) / 1e3);
        // Not over a question about an existing file, which would then be hidden.
        if (!progress.isVisible() && !QApplication::activeModalWidget()) progress.show();
    };
    QTimer tick;
    tick.setInterval(kProgressTickMs);
    connect(&tick, &QTimer::timeout, &progress, update);
    // The timer is also the context of this call: when a run ends sooner, tick is destroyed on
    // return and the call is dropped, so it cannot touch locals that are gone.
    QTimer::singleShot(kQuietMs, &tick, [&] {
        update();
        tick.start();
    });
    // The last callback ends the loop below, so it has to come while that loop runs: a quit()
    // before exec() has no effect.
    job->Start(
        this, [this](const std::string& name) { return AskReplace(name); }, [&loop] { loop.quit(); });
    loop.exec();
    tick.stop();
    progress.hide();

    // Cleared before the job is handed over, as the caller may destroy it. running_ has to be
    // false before UpdateItems() reads it.
    job_ = nullptr;
    running_ = false;
    UpdateItems();
    // Put off to the event loop, so that the caller of Run() finishes with its job and folder
    // before the window closes.
    if (close_after_) QTimer::singleShot(0, window_, [w = window_] { w->close(); });
    return job;
}

// A cancelled run gives false without a message, which keeps OpenRow() from opening its member.
// When the window is about to close, no box may hold it up.
bool MemberExtractor::ShowFailures(const ExtractJob& job) {
    if (close_after_) return false;
    QString text, details;
    if (!job.Error().empty()) {
        text = "Nothing was extracted: " + QString::fromStdString(job.Error());
    } else if (!job.Failures().empty()) {
        const auto& failures = job.Failures();
        text = QString::number(failures.size()) + " of " + Members(job.MemberCount()) + " could not be extracted:\n";
        // With 14 failures the message names 12 and adds "... and 2 more", and the details hold
        // all 14. With 12 or fewer the message is complete, so the details are cleared.
        for (size_t i = 0; i < failures.size(); ++i) {
            const QString line = ShownName(failures[i].name) + ": " + QString::fromStdString(failures[i].why);
            if (i < kFailuresShown) text += "\n" + line;
            details += line + "\n";
        }
        if (failures.size() > kFailuresShown)
            text += "\n... and " + QString::number(failures.size() - kFailuresShown) + " more (see the details)";
        else
            details.clear();
    } else {
        return !job.Stopped();
    }
    QMessageBox box(QMessageBox::Warning, "Extract", text, QMessageBox::Ok, window_);
    box.setObjectName("ExtractFailures");
    // Names and reasons (a server's answer among them) are text, not markup.
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(details);
    box.exec();
    return false;
}

void MemberExtractor::ExtractChosen() {
    if (!CanExtract()) return;
    std::vector<MemberToExtract> members = ChosenMembers(true);
    if (members.empty()) return;
    // Affects only the title; a single member is named there even when it is the whole list.
    const bool all = list_->selectionModel()->selectedRows().isEmpty();
    folder_dialog_->setWindowTitle(members.size() == 1 ? "Extract " + ShownName(members[0].name) + " to"
                                   : all               ? "Extract all " + Members(members.size()) + " to"
                                                       : "Extract " + Members(members.size()) + " to");
    const QString last = QString::fromStdString(settings_.ExtractFolder);
    // The remembered folder may have been deleted since, or never set; the home folder then takes
    // its place.
    folder_dialog_->setDirectory(!last.isEmpty() && QDir(last).exists() ? last : QDir::homePath());
    if (folder_dialog_->exec() != QDialog::Accepted || folder_dialog_->selectedFiles().isEmpty()) return;
    const QString folder = folder_dialog_->selectedFiles().first();
    // Stored once the user accepts, so the folder is remembered even if the run fails.
    settings_.ExtractFolder = folder.toStdString();
    ShowFailures(*Run(std::move(members), ToPath(folder), Overwrite::Ask));
}

// The row is checked before EntryOf() sees it, and the entry index again under the lock. The
// target folder is new for this call, so Overwrite::Always has no earlier file to replace.
void MemberExtractor::OpenRow(int row) {
    if (!CanExtract() || row < 0 || row >= model_.rowCount()) return;
    const auto at = static_cast<size_t>(model_.EntryOf(row));
    std::vector<MemberToExtract> members;
    listing_.Rows.WithLock([&](EntryRows& entries) {
        if (at < entries.size())
            if (auto m = MemberOfEntry(entries[at], places_, model_.CodePage())) members.push_back(std::move(*m));
    });
    if (members.empty()) return;
    const std::string folder = NewPrivateFolder();
    if (folder.empty()) return;
    const std::unique_ptr<ExtractJob> job = Run(std::move(members), folder, Overwrite::Always);
    // Written() can be empty even after a run without failures, and front() needs an element.
    if (!ShowFailures(*job) || job->Written().empty()) return;
    const QString path = FromPath(folder + "/" + job->Written().front());
    if (!desktop_.open(QUrl::fromLocalFile(path)))
        ShowErrorMessage(window_, "No application opens " + ShownName(QFileInfo(path).fileName().toStdString()));
}

// Extracts first and drags afterwards, so that the URLs name files that exist. Without a selection
// nothing happens, unlike in ExtractChosen().
void MemberExtractor::DragChosen() {
    if (!CanExtract()) return;
    std::vector<MemberToExtract> members = ChosenMembers(false);
    if (members.empty()) return;
    const std::string folder = NewPrivateFolder();
    if (folder.empty()) return;
    const std::unique_ptr<ExtractJob> job = Run(std::move(members), folder, Overwrite::Always);
    // A button let go during a long extraction has ended the gesture: a drag begun now would
    // follow the pointer until the next click.
    const bool held = QGuiApplication::mouseButtons() & Qt::LeftButton;
    if (held && !job->Stopped() && !close_after_ && !job->Written().empty()) {
        QList<QUrl> urls;
        // Goes by what was written, not by what was asked for: after a partial failure the members
        // that came out are still dragged.
        for (const std::string& path : job->Written())
            urls.push_back(QUrl::fromLocalFile(FromPath(folder + "/" + path)));
        auto* data = new QMimeData;
        // The QDrag takes ownership of data in setMimeData(), so it is not deleted here.
        data->setUrls(urls);
        QDrag drag(list_);
        drag.setMimeData(data);
        desktop_.drag(drag);
    }
    // After the drag: a message in the middle of it would end it.
    ShowFailures(*job);
}

// ---- The Extract items ----

void TMain::mmFileExtractClick() { extractor_->ExtractChosen(); }

// Works on the selection, as the File item does, not on the row under the pointer.
void TMain::pmListViewExtractClick() { extractor_->ExtractChosen(); }

}  // namespace skiffrail
