// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/menu_table.h"

#include <QAction>

#include "core/flags.h"
#include "core/name_code_pages.h"
#include "window/main_window.h"

namespace skiffrail {

namespace {

using Kind = MenuRow::Kind;
using M = MenuId;

// A row that opens the menu named by menu inside parent. The row keeps the name and caption
// pointers without copying the text, so they have to be string literals or other static text.
constexpr MenuRow Sub(MenuId parent, MenuId menu, const char* name, const char* caption) {
    MenuRow r;
    r.kind = Kind::Menu;
    r.parent = parent;
    r.menu = menu;
    r.name = name;
    r.caption = caption;
    return r;
}

// A separator. The name may be left out, as in the popup, where nothing refers to the lines by
// name.
constexpr MenuRow Line(MenuId parent, const char* name = nullptr) {
    MenuRow r;
    r.kind = Kind::Line;
    r.parent = parent;
    r.name = name;
    return r;
}

// Sets no kind, so the row keeps the one MenuRow starts with, unlike Sub() and Line(). The handler
// is a pointer to a TMain method and needs a TMain object to be called on.
constexpr MenuRow Cmd(MenuId parent, Act item, const char* name, const char* caption, MenuRow::Handler handler) {
    MenuRow r;
    r.parent = parent;
    r.item = item;
    r.name = name;
    r.caption = caption;
    r.handler = handler;
    return r;
}

// A check item; setting and bit name the user setting its mark mirrors, when it has one.
constexpr MenuRow Check(MenuId parent, Act item, const char* name, const char* caption, MenuRow::Handler handler,
                        int32_t TUserSettings::*setting = nullptr, int32_t bit = 0, Mirror mirror = Mirror::None) {
    // Built on Cmd(), so a check item has a handler like any other command. A row without a
    // setting has to keep Mirror::None: ApplyMarks() and CaptureMarks() use the setting pointer of
    // mirrored rows without testing it for null.
    MenuRow r = Cmd(parent, item, name, caption, handler);
    r.check = true;
    r.setting = setting;
    r.bit = bit;
    r.mirror = mirror;
    return r;
}

// A menu's Sub row stands before the rows placed in that menu. Two rows may share a setting if
// their bits differ: in VisibleBars the address bar has 2 and the status bar 1, so 3 shows both
// and 2 the address bar alone. CaptureMarks() writes back only the BitAtClose rows; for the two
// ByHandler kinds the marks are set from the settings here but not saved from them.
constexpr MenuRow kMenuRows[] = {
    Sub(M::MainMenu, M::mmFile, "mmFile", "&File"),
    Cmd(M::mmFile, Act::mmFileOpen, "mmFileOpen", "&Open", &TMain::mmFileOpenClick)
        .Shortcut((Qt::CTRL | Qt::Key_O).toCombined()),
    Cmd(M::mmFile, Act::mmFileExtract, "mmFileExtract", "&Extract...", &TMain::mmFileExtractClick)
        .Shortcut((Qt::CTRL | Qt::Key_E).toCombined())
        .Disabled(),
    Line(M::mmFile, "mmFileLine2"),
    // Alt+F4 is the window manager's; Ctrl+Q is the desktop's key for quitting a program.
    Cmd(M::mmFile, Act::mmFileExit, "mmFileExit", "Exit", &TMain::mmFileExitClick)
        .Shortcut((Qt::CTRL | Qt::Key_Q).toCombined()),

    Sub(M::MainMenu, M::mmEdit, "mmEdit", "&Edit"),
    Cmd(M::mmEdit, Act::mmEditCut, "mmEditCut", "Cu&t", &TMain::mmEditCutClick),
    Cmd(M::mmEdit, Act::mmEditCopy, "mmEditCopy", "&Copy", &TMain::mmEditCopyClick),
    Cmd(M::mmEdit, Act::mmEditPaste, "mmEditPaste", "&Paste", &TMain::mmEditPasteClick),

    Sub(M::MainMenu, M::mmView, "mmView", "&View"),
    Sub(M::mmView, M::mmViewToolbars, "mmViewToolbars", "&Toolbars"),
    Check(M::mmViewToolbars, Act::mmViewToolbarsAddressBar, "mmViewToolbarsAddressBar", "&Address Bar",
          &TMain::mmViewToolbarsAddressBarClick, &TUserSettings::VisibleBars, 2, Mirror::BitAtClose)
        .Checked(),
    Check(M::mmView, Act::mmViewStatusBar, "mmViewStatusBar", "Status &Bar", &TMain::mmViewStatusBarClick,
          &TUserSettings::VisibleBars, 1, Mirror::BitAtClose)
        .Checked(),
    Line(M::mmView, "mmViewLine1"),
    Sub(M::mmView, M::mmViewColumns, "mmViewColumns", "&Columns"),
    Sub(M::mmView, M::mmViewSortby, "mmViewSortby", "Sort b&y"),
    Check(M::mmView, Act::mmViewGridLines, "mmViewGridLines", "&Grid Lines", &TMain::mmViewGridLinesClick,
          &TUserSettings::UseGridLines, 1, Mirror::BitAtClose),
    Line(M::mmView, "mmViewLine3"),
    Cmd(M::mmView, Act::mmViewStop, "mmViewStop", "&Stop", &TMain::mmViewStopClick).Shortcut(Qt::Key_Escape),
    Cmd(M::mmView, Act::mmViewRefresh, "mmViewRefresh", "&Refresh", &TMain::mmViewRefreshClick).Shortcut(Qt::Key_F5),
    // Enabled while the archive listed last has a comment of its own.
    Cmd(M::mmView, Act::mmViewArchiveComment, "mmViewArchiveComment", "Archive Co&mment",
        &TMain::mmViewArchiveCommentClick)
        .Disabled(),

    Sub(M::MainMenu, M::mmOptions, "mmOptions", "&Options"),
    Sub(M::mmOptions, M::mmOptionsClipboard, "mmOptionsClipboard", "&Clipboard"),
    Check(M::mmOptionsClipboard, Act::mmOptionsClipboardMonitor, "mmOptionsClipboardMonitor", "&Monitor",
          &TMain::mmOptionsClipboardMonitorClick, &TUserSettings::ClipboardMonitor, 1, Mirror::BitAtClose),
    Check(M::mmOptionsClipboard, Act::mmOptionsClipboardAutoStart, "mmOptionsClipboardAutoStart",
          "&Automatically start downloading", &TMain::mmOptionsClipboardAutoStartClick,
          &TUserSettings::ClipboardAutoStart, 1, Mirror::BitAtClose),
    // Its mark shows whether the Open With desktop entry is there, not a setting: FormCreate looks.
    Check(M::mmOptions, Act::mmOptionsCopyURL, "mmOptionsCopyURL", "Offer in &Open With menus",
          &TMain::mmOptionsCopyURLClick),
    Check(M::mmOptions, Act::mmOptionsLowerCase, "mmOptionsLowerCase", "&Lower case file names",
          &TMain::mmOptionsLowerCaseClick, &TUserSettings::LowerCaseFileNames, 1, Mirror::BitByHandler),
    Check(M::mmOptions, Act::mmOptionsFastWebListing, "mmOptionsFastWebListing", "&Fast web listing",
          &TMain::mmOptionsFastWebListingClick, &TUserSettings::FastWebListing, 1, Mirror::OneByHandler),
    // Its items come from the code pages on offer (NameCodePageChoices); the handler writes the
    // setting.
    Sub(M::mmOptions, M::mmOptionsNames, "mmOptionsNames", "&Names"),
    Cmd(M::mmOptions, Act::mmOptionsClearHistory, "mmOptionsClearHistory", "Clear &History",
        &TMain::mmOptionsClearHistoryClick),

    Sub(M::MainMenu, M::mmHelp, "mmHelp", "&Help"),
    Cmd(M::mmHelp, Act::mmHelpAbout, "mmHelpAbout", "&About", &TMain::mmHelpAboutClick).Shortcut(Qt::Key_F1),

    Cmd(M::PopupMenuListView, Act::pmListViewSelectAll, "pmListViewSelectAll", "Select &All",
        &TMain::pmListViewSelectAllClick)
        .Disabled(),
    Cmd(M::PopupMenuListView, Act::pmListViewInvertSelection, "pmListViewInvertSelection", "&Invert Selection",
        &TMain::pmListViewInvertSelectionClick)
        .Disabled(),
    Line(M::PopupMenuListView),
    // The popup is in no menu bar, so its keys only show the user the keys that work on the list:
    // Ctrl+E is the File item's, and the list takes Alt+Enter.
    Cmd(M::PopupMenuListView, Act::pmListViewExtract, "pmListViewExtract", "&Extract...",
        &TMain::pmListViewExtractClick)
        .Shortcut((Qt::CTRL | Qt::Key_E).toCombined())
        .Disabled(),
    Cmd(M::PopupMenuListView, Act::pmListViewFileProperties, "pmListViewFileProperties", "File &Properties",
        &TMain::pmListViewFilePropertiesClick)
        .Shortcut((Qt::ALT | Qt::Key_Return).toCombined())
        .Disabled(),
    Line(M::PopupMenuListView),
    Sub(M::PopupMenuListView, M::pmListViewColumns, "pmListViewColumns", "&Columns"),
    Sub(M::PopupMenuListView, M::pmListViewSortby, "pmListViewSortby", "Sort b&y"),
};

// Indexed by column, in step with Columns: entry 0 is Name, which has no show-or-hide item and so
// has null in its last three fields. The names are spelled out because they follow no strict
// pattern, as "mmViewSortByRatio" and "pmListViewColumnsDate" show. Both menus share a caption. A
// missing entry at the end would still compile and leave that column without names, so a new
// column needs its entry here at the same index.
constexpr std::array<ColumnItemNames, kColumnCount> kColumnItems{{
    {"mmViewSortbyName", "pmListViewSortbyName", "&Name", nullptr, nullptr, nullptr},
    {"mmViewSortbyType", "pmListViewSortbyType", "&Type", "mmViewColumnsType", "pmListViewColumnsType", "&Type"},
    {"mmViewSortbyDateTime", "pmListViewSortbyDateTime", "&Date and time", "mmViewColumnsDateTime",
     "pmListViewColumnsDate", "&Date"},
    {"mmViewSortbyOriginalSize", "pmListViewSortbyOriginalSize", "Original &Size", "mmViewColumnsOriginalSize",
     "pmListViewColumnsOriginalSize", "Original &Size"},
    {"mmViewSortbyCompressedSize", "pmListViewSortbyCompressedSize", "Compressed Si&ze", "mmViewColumnsCompressedSize",
     "pmListViewColumnsCompressedSize", "Compressed Si&ze"},
    {"mmViewSortByRatio", "pmListViewSortbyRatio", "Rati&o", "mmViewColumnsRatio", "pmListViewColumnsRatio", "Rati&o"},
    {"mmViewSortbyAttributes", "pmListViewSortbyAttributes", "&Attributes", "mmViewColumnsAttributes",
     "pmListViewColumnsAttributes", "&Attributes"},
    {"mmViewSortbyPosition", "pmListViewSortbyPosition", "&Position", "mmViewColumnsPosition",
     "pmListViewColumnsPosition", "&Position"},
    {"mmViewSortbyCRC", "pmListViewSortbyCRC", "&CRC", "mmViewColumnsCRC", "pmListViewColumnsCRC", "&CRC"},
    {"mmViewSortbyComment", "pmListViewSortbyComment", "Co&mment", "mmViewColumnsComment", "pmListViewColumnsComment",
     "Co&mment"},
}};

// OneByHandler wants the exact value 1, the other kinds just their bit. With bit 1, a stored 3
// therefore marks a BitByHandler row but not a OneByHandler one.
bool MarkOf(const MenuRow& row, int32_t value) {
    return row.mirror == Mirror::OneByHandler ? value == 1 : HasFlag(row.bit, value);
}

}  // namespace

// The table is static, so the span stays valid for the whole run of the program.
std::span<const MenuRow> MenuRows() { return kMenuRows; }

// The index counts through NameCodePageChoices(), as actions.names does in ApplyMarks(), and has
// to be below its size, since nothing checks it. A choice numbered 437 would be named
// "mmOptionsNames437"; the automatic one ends in "Auto" instead of its number.
std::string NameItemName(size_t index) {
    const int32_t number = NameCodePageChoices()[index].Number;
    return "mmOptionsNames" + (number == kAutoCodePage ? std::string("Auto") : std::to_string(number));
}

// The index has to be from 0 to kColumnCount - 1: it is not checked, and a negative one turns into
// a huge number in the cast. The reference is to static data and may be kept.
const ColumnItemNames& ColumnItemsOf(int index) { return kColumnItems[static_cast<size_t>(index)]; }

// Carries the settings over to the marks; CaptureMarks() goes the other way for part of them. The
// actions have to exist by now, as their pointers are used without a test. setChecked() does not
// emit triggered(), so a handler connected to that signal is not run by this.
void ApplyMarks(const TUserSettings& s, const MenuActions& actions) {
    for (const MenuRow& row : kMenuRows)
        if (row.mirror != Mirror::None) actions[row.item]->setChecked(MarkOf(row, s.*row.setting));
    // Name is always shown; every other column has a bit of VisibleColumns.
    for (size_t i = 1; i < Columns.size(); ++i) {
        // One bit decides both marks, so the View menu and the popup start out in agreement.
        const bool on = HasFlag(Columns[i].VisibleBit, s.VisibleColumns);
        actions.viewColumns[i]->setChecked(on);
        actions.popupColumns[i]->setChecked(on);
    }
    const NameCodePage codePage = NameCodePageOf(s.CodePageOfNames);
    const auto choices = NameCodePageChoices();
    // Sets or clears every choice, so the mark of an earlier code page does not stay behind.
    for (size_t i = 0; i < choices.size(); ++i) actions.names[i]->setChecked(choices[i].Number == codePage.Number);
}

// Saves the marks of the BitAtClose rows and of the columns. Settings mirrored in the other ways,
// and the code page of names, are left as they stand in s.
void CaptureMarks(const MenuActions& actions, TUserSettings& s) {
    // The zeroing needs a pass of its own because rows share settings. With both bars shown,
    // VisibleBars goes from 0 to 2 at the address bar and to 3 at the status bar. Were each row to
    // zero its setting just before adding its bit, the status bar would wipe out the 2 and leave
    // 1.
    for (const MenuRow& row : kMenuRows)
        if (row.mirror == Mirror::BitAtClose) s.*row.setting = 0;
    for (const MenuRow& row : kMenuRows)
        if (row.mirror == Mirror::BitAtClose)
            s.*row.setting = AddFlagIf(row.bit, s.*row.setting, actions[row.item]->isChecked());
    // Built up from zero, so bits that belong to no column are dropped. Only the View menu's marks
    // are read: whatever changes a column's mark in the popup has to change its twin there too, or
    // the change is not saved. The count starts at 1 because Name cannot be hidden.
    int32_t visible = 0;
    for (size_t i = 1; i < Columns.size(); ++i)
        visible = AddFlagIf(Columns[i].VisibleBit, visible, actions.viewColumns[i]->isChecked());
    s.VisibleColumns = visible;
}

}  // namespace skiffrail
