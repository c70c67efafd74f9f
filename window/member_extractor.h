// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/web_source.h"
#include "core/listing_state.h"
#include "core/settings_records.h"
#include "extract/member_sink.h"
#include "readers/member_places.h"

class QAction;
class QDrag;
class QFileDialog;
class QTableView;
class QTemporaryDir;
class QUrl;
class QWidget;

namespace skiffrail {

class EntryListModel;
class ExtractJob;

// The window's ways of taking members out of the listed archive: Extract into a folder the user
// picks, dragging rows onto a file manager, and opening a member with the desktop's application
// for its type. Each extracts off the window's thread, showing a progress dialog when it takes
// longer than half a second; drags and opened members go into a private temporary folder that
// goes with this object (at the program's end).
class MemberExtractor : public QObject {
public:
    // The calls into the desktop, which tests replace.
    struct Desktop {
        std::function<bool(const QUrl&)> open;  // QDesktopServices::openUrl
        std::function<void(QDrag&)> drag;       // QDrag::exec for a copy
    };

    // listing is the window's (the archive listed and its entries); places are the listing's,
    // kept beside the entry table (entry Position - 1); settings keep the last Extract folder.
    MemberExtractor(QWidget* window, QTableView* list, const EntryListModel& model, ListingRecords listing,
                    const MemberPlaces& places, TUserSettings& settings, WebSourceMaker webSources);
    ~MemberExtractor() override;

    Desktop& DesktopCalls() { return desktop_; }
    // The items that start an extraction: enabled while there are rows, no listing runs and no
    // extraction either.
    void SetItems(std::vector<QAction*> items);
    // Whether a listing is under way, writing the entries and their places: nothing is taken out
    // meanwhile.
    void SetListingRuns(bool runs);
    bool Busy() const { return running_; }

    // File > Extract and the popup's Extract: the selected rows, or every row when none is
    // selected, into a folder the user picks (the last one offered first); existing files are
    // asked about.
    void ExtractChosen();
    // A double-click or Enter: the row's member opened with the desktop's application for it.
    void OpenRow(int row);
    // A drag out of the list: the selected rows extracted, then offered as file URLs.
    void DragChosen();
    // The window's close request: while an extraction runs it is cancelled and the window closes
    // once it has ended (false: not now).
    bool CloseQuery();

    // The private temporary folder; empty until a drag or an open has made it.
    QString PrivateFolder() const;

private:
    bool CanExtract() const;
    void UpdateItems();
    // The members of the selected rows (every row when none is), in archive order.
    std::vector<MemberToExtract> ChosenMembers(bool allWhenNoneSelected) const;
    // A new folder inside the private folder (made at the first call); empty, after saying why,
    // when it cannot be made.
    std::string NewPrivateFolder();
    // Runs one extraction to its end, the window answering meanwhile; the ended job tells how
    // it went.
    std::unique_ptr<ExtractJob> Run(std::vector<MemberToExtract> members, const std::string& folder,
                                    Overwrite overwrite);
    // The question about an existing file (FolderSink's answers).
    char AskReplace(const std::string& name);
    // Says what failed in an ended run, in one message; nothing when all went well or it was
    // cancelled. Returns whether all went well.
    bool ShowFailures(const ExtractJob& job);

    QWidget* window_;
    QTableView* list_;
    const EntryListModel& model_;
    ListingRecords listing_;
    const MemberPlaces& places_;
    TUserSettings& settings_;
    WebSourceMaker web_sources_;
    Desktop desktop_;
    std::vector<QAction*> items_;
    QFileDialog* folder_dialog_ = nullptr;
    std::unique_ptr<QTemporaryDir> private_;
    int private_count_ = 0;
    bool listing_runs_ = false;
    bool running_ = false;
    ExtractJob* job_ = nullptr;  // the run under way
    std::string folder_;         // its folder, as the user picked it
    bool close_after_ = false;
};

}  // namespace skiffrail
