// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/listing_state.h"
#include "core/settings_records.h"
#include "formats/format_table.h"
#include "list/entry_sort.h"
#include "session/listing_session.h"
#include "session/session_window.h"
#include "window/menu_table.h"

class QAction;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTableView;
class QTimer;
class QToolButton;

namespace skiffrail {

// The property of a Sort by item that holds its image index in Icon16List: -1 no mark, 0 the
// ascending mark, 1 the descending mark.
inline constexpr char kImageIndexProperty[] = "ImageIndex";

class EntryListModel;
class MemberExtractor;
class TFileProp;
class TLogin;

// The main window: address bar, entry list, status bar, menus and timers. It is the listing
// session's window; every widget carries the name by which the design knows it.
//
// Check items behave as in the design: a click does not flip the check mark by itself, the
// item's handler does (the handlers below set it where the command says so).
class TMain : public QMainWindow, public SessionWindow {
public:
    // Runs FormCreate; then makes the login dialog. The window and its session work on listing
    // and settings, which outlive it (the program's one instance of each, or a test's own). An
    // address, when given, goes into the address box and is listed once the window is shown.
    // Tests hand in their own formats.
    explicit TMain(ListingRecords listing, SettingsRecords settings, const std::string& address = "",
                   FormatTable formats = StandardFormats(), QWidget* parent = nullptr);
    ~TMain() override;

    // SessionWindow.
    std::string AddressText() override;
    void SetAddressText(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    std::string StatusText(StatusPanel panel) override;
    void SetStatusText(StatusPanel panel, const std::string& text) override;
    Alignment StatusAlignment(StatusPanel panel) override;
    void SetStatusAlignment(StatusPanel panel, Alignment alignment) override;
    void ClearList() override;
    void FillList() override;
    int ListRowCount() override;
    void SetControlEnabled(SessionControl control, bool enabled) override;
    void StartTimer(SessionTimer timer) override;
    void StopTimer(SessionTimer timer) override;
    LoginAnswer AskLogin(const LoginQuestion& question) override;
    void AddToHistory(const std::string& address) override;
    void ShowOutcome(OutcomeCode outcome, const std::string& text) override;
    void CloseWindow() override;
    void PostToWindowThread(std::function<void()> step) override;

    ListingSession& Session() { return session_; }
    EntryListModel& ListModel() { return *model_; }
    TLogin& Login() { return *login_; }
    TFileProp& FileProp() { return *file_prop_; }
    // The application's title (the text of its task bar entry); follows the window title.
    const std::string& ApplicationTitle() const { return application_title_; }

    // Commands and handlers, by the design's names. The menu table (menu_table.cpp) ties the
    // menu items to them; each area's handlers live in their own file, named beside them.

    // Commands of the File, View, Options and Help menus (main_menus.cpp).
    void StartListing();
    void mmFileOpenClick();
    void mmFileExitClick();
    void mmViewToolbarsAddressBarClick();
    void mmViewStatusBarClick();
    void mmViewGridLinesClick();
    void mmViewStopClick();
    void mmViewRefreshClick();
    // The comment of the archive listed last (ZIP, ARJ), in a dialog of its own.
    void mmViewArchiveCommentClick();
    void mmOptionsLowerCaseClick();
    void mmOptionsFastWebListingClick();
    // An item of Options > Names: unmarked names are read in that code page from now on, and
    // the rows are made again.
    void SetNameCodePage(int32_t number);
    void mmHelpAboutClick();

    // The address bar and its history, the Edit menu, the clipboard monitor and drops
    // (address_bar.cpp).
    void mmEditCutClick();
    void mmEditCopyClick();
    void mmEditPasteClick();
    void mmOptionsClipboardMonitorClick();
    void mmOptionsClipboardAutoStartClick();
    void mmOptionsCopyURLClick();
    void mmOptionsClearHistoryClick();
    void ToggleAddressBar();
    void PanelAddressResize();
    // Empties the history's list and deletes its file; the box's text stays.
    void ClearHistory();
    // The clipboard monitor: on, it takes each copied web address (a text of up to
    // kLongestAddress characters) into the box, and lists it when auto-start is on.
    void SetClipboardMonitor(bool on);
    // The clipboard changed: its text is read, once.
    void ClipboardChanged();
    // Puts the last copied address into the box unless the user is typing there, and lists it
    // when auto-start is on and it was not listed for this copy; runs again when the focus
    // leaves the box and when a listing ends.
    void TakeClipboardAddress();
    // The address box's list, first item first.
    std::vector<std::string> HistoryItems() const;

    // Taking members out: Extract on the File menu and the popup (member_extractor.cpp).
    void mmFileExtractClick();
    void pmListViewExtractClick();
    MemberExtractor& Extractor() { return *extractor_; }

    // The list's popup commands, its columns and sorting (list_commands.cpp).
    void pmListViewSelectAllClick();
    void pmListViewInvertSelectionClick();
    void pmListViewFilePropertiesClick();
    void ToggleColumn(int a);
    void InvertSelection();
    // The sort command on key number a (1 to 10): moves the marks, sorts, rebuilds the rows.
    void SortListView(int a);
    // A click on the header of the column at index column.
    void ListViewColumnClick(int column);
    // Rebuilds every row from the entry table; an empty table leaves them.
    void FillListView();
    // Rebuilds the rows after a command on them (sort, lower case): the selection is gone, and
    // panel 0 and the properties item say so.
    void RefillListView();
    const SortMarks& Marks() const { return sort_marks_; }
    // Ctrl+C in the list: the selected rows, as shown, on the clipboard as tab-separated text
    // after a line of the shown columns' captions (list_clipboard.cpp).
    void CopySelectedRows();
    // The filter field's text applied to the rows; "Showing N of M" while it keeps fewer than
    // all (list_filter.cpp).
    void ApplyFilter();
    // Width of the list's column index (0 = hidden) and setting it (0 hides it).
    int ColumnWidth(int index) const;
    void SetColumnWidth(int index, int width);

    // Progress, the status panels and the selection summary (status_panels.cpp).
    void ListViewTimerTimer();
    void ShowTotals();
    void ListViewCustomDrawItem();

    // The menu items, found without their names.
    const MenuActions& Actions() const { return actions_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A file or a link dropped onto the window is listed.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildLayout();
    void BuildAddressBar(QWidget* parent);
    void BuildStatusBar();
    void BuildMenus();
    void BuildColumnItems();
    void BuildNameItems();
    void BuildListView();
    void BuildFilterBar(QWidget* parent);
    // Ctrl+C on the list runs CopySelectedRows.
    void InstallRowCopy();
    // The selected rows as ranges of first and last row, sorted and merged where they touch.
    std::vector<std::pair<int, int>> SelectedRowRanges() const;
    // The status bar's "Showing N of M", shown while a filter is set.
    void ShowFilterCount();
    void FormCreate();
    void FormShow();
    // The close request; false refuses the close.
    bool FormCloseQuery();
    // Fills the address box's list from History.txt; its text starts empty.
    void LoadHistoryIntoBox();
    // Enter in the address box lists the address; true when the key was taken.
    bool ComboBoxAddressKeyDown(int key);
    QAction* Item(Act a) const { return actions_[a]; }
    // The properties of the selected row, when the item offers them.
    void OpenProperties();
    QTimer* Timer(SessionTimer timer) const;
    // Shows the marks on the columns and on both Sort by submenus.
    void ShowSortMarks();
    // Puts the keyboard into the address box with its text selected (Ctrl+L, after an error).
    void FocusAddressBox();
    // First run: the column widths and the window's size grown for this font.
    void ScaleFirstRunLayout(TUserSettings& s);
    // The Name column takes the room the window gains and gives back what it loses, down to a
    // few characters; the other columns keep their widths (list_view.cpp).
    void FitNameColumn();
    // The Name column's width for a window window_width pixels wide.
    int NameWidthFor(int window_width) const;
    // Moves and sizes the window, kept within the screen's free area.
    void PlaceOnScreen(int left, int top, int width, int height);
    // Notes an error met while the window is being made, to show once it is shown.
    void NoteStartupError(const std::string& text);

    // The records handed in: what is listed and the settings the window reads and changes.
    ListingRecords listing_;
    SettingsRecords settings_;
    // Where each listed member lies, for taking it out; before the session, which writes it.
    MemberPlaces places_;
    ListingSession session_;
    std::string application_title_;
    std::string start_address_;
    std::vector<std::string> startup_errors_;
    bool shown_once_ = false;

    QWidget* panel_main_ = nullptr;
    QFrame* bevel1_ = nullptr;
    QWidget* panel_address_ = nullptr;
    QLabel* label_address_ = nullptr;
    QComboBox* combo_address_ = nullptr;
    QToolButton* speed_button_address_ = nullptr;
    QFrame* bevel_address_ = nullptr;
    QWidget* panel_filter_ = nullptr;
    QLineEdit* filter_edit_ = nullptr;
    QTimer* filter_timer_ = nullptr;
    QTableView* list_view_ = nullptr;
    EntryListModel* model_ = nullptr;
    QStatusBar* status_bar_ = nullptr;
    std::array<QLabel*, 4> panels_{};  // by StatusPanel
    // How the last listing ended when not "Done": an icon and the text, which the selection
    // summary in panel 0 does not replace; hidden until then and from the next listing on.
    QWidget* outcome_box_ = nullptr;
    QLabel* outcome_icon_ = nullptr;
    QLabel* outcome_label_ = nullptr;
    QLabel* filter_count_ = nullptr;
    QLabel* Panel(StatusPanel panel) const { return panels_[static_cast<size_t>(panel)]; }
    std::array<QMenu*, static_cast<size_t>(MenuId::Count)> menus_{};
    QMenu* Menu(MenuId m) const { return menus_[static_cast<size_t>(m)]; }
    MenuActions actions_;
    QFileDialog* open_local_file_dialog_ = nullptr;
    QTimer* status_timer_ = nullptr;
    QTimer* list_view_timer_ = nullptr;
    TLogin* login_ = nullptr;
    TFileProp* file_prop_ = nullptr;
    MemberExtractor* extractor_ = nullptr;

    // The selection summary: whether panel 0 shows the current selection's summary, and whether
    // the rows just came from a rebuild that no other redraw has followed yet.
    bool summarised_ = false;
    bool rebuilding_ = false;

    // The addresses added to the history since it was read (or cleared), in order: the close adds
    // them to the file as it is then, which another window may have written meanwhile.
    std::vector<std::string> history_listed_;

    // The clipboard text whose listing the monitor started last; forgotten once the clipboard
    // holds another text, so each copied address starts once and a failing one never loops.
    std::string monitor_started_;
    // While the monitor is on: its connection to the clipboard's changes, and the web address
    // the clipboard held at its last change (empty for any other content).
    QMetaObject::Connection clipboard_changed_;
    QMetaObject::Connection focus_changed_;
    std::string clipboard_address_;
    uint64_t clipboard_reads_ = 0;

    // The Name column's width as last set (stored, or sized by the user) and the window's width
    // then; FitNameColumn adds what the window has gained since. fitting_name_: the width being
    // set is FitNameColumn's own.
    struct HeldWidth {
        int width = 0;
        int windowWidth = 0;
    };
    HeldWidth name_held_;
    bool fitting_name_ = false;

    // No mark at start; they outlive listings.
    SortMarks sort_marks_;
};

}  // namespace skiffrail
