// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/columns.h"
#include "core/settings_records.h"

class QAction;

namespace skiffrail {

class TMain;

// The menus, by their object names. MainMenu and PopupMenuListView are the two roots.
enum class MenuId {
    MainMenu,
    mmFile,
    mmEdit,
    mmView,
    mmViewToolbars,
    mmViewColumns,
    mmViewSortby,
    mmOptions,
    mmOptionsClipboard,
    mmOptionsNames,
    mmHelp,
    PopupMenuListView,
    pmListViewColumns,
    pmListViewSortby,
    Count
};

// The fixed menu items, by their object names; the column items are in ColumnActions.
enum class Act {
    mmFileOpen,
    mmFileExtract,
    mmFileExit,
    mmEditCut,
    mmEditCopy,
    mmEditPaste,
    mmViewToolbarsAddressBar,
    mmViewStatusBar,
    mmViewGridLines,
    mmViewStop,
    mmViewRefresh,
    mmViewArchiveComment,
    mmOptionsClipboardMonitor,
    mmOptionsClipboardAutoStart,
    mmOptionsCopyURL,
    mmOptionsLowerCase,
    mmOptionsFastWebListing,
    mmOptionsClearHistory,
    mmHelpAbout,
    pmListViewSelectAll,
    pmListViewInvertSelection,
    pmListViewExtract,
    pmListViewFileProperties,
    Count
};

// How a check mark mirrors its user setting.
enum class Mirror {
    None,
    BitAtClose,    // the mark shows bit; FormCloseQuery writes the bit back
    BitByHandler,  // the mark shows bit; the item's handler writes the setting at each click
    OneByHandler,  // the mark shows whether the value is 1; the handler writes it
};

// One row of the menu table: a submenu, an item or a separator line, in menu order.
struct MenuRow {
    enum class Kind { Menu, Item, Line };
    using Handler = void (TMain::*)();

    Kind kind = Kind::Item;
    MenuId parent = MenuId::MainMenu;
    const char* name = nullptr;  // object name; the popup's separators have none
    const char* caption = nullptr;
    MenuId menu = MenuId::Count;  // Menu rows: the submenu this row makes
    Act item = Act::Count;        // Item rows: the item this row makes
    Handler handler = nullptr;
    bool check = false;    // a check item; its handler owns the mark
    bool checked = false;  // the mark before the settings are applied
    bool enabled = true;
    int shortcut = 0;  // a QKeySequence's key, 0 for none
    int32_t TUserSettings::*setting = nullptr;
    int32_t bit = 0;
    Mirror mirror = Mirror::None;

    constexpr MenuRow Shortcut(int key) const {
        MenuRow r = *this;
        r.shortcut = key;
        return r;
    }
    constexpr MenuRow Checked() const {
        MenuRow r = *this;
        r.checked = true;
        return r;
    }
    constexpr MenuRow Disabled() const {
        MenuRow r = *this;
        r.enabled = false;
        return r;
    }
};

// Every submenu, fixed item and separator, in the order the menus show them.
std::span<const MenuRow> MenuRows();

// The menu items of one column, a = index + 1, on both menus.
struct ColumnItemNames {
    const char* sortName;
    const char* popupSortName;
    const char* sortCaption;
    const char* columnsName;  // none for Name, which cannot be hidden
    const char* popupColumnsName;
    const char* columnsCaption;
};
const ColumnItemNames& ColumnItemsOf(int index);

// Tags that tie a column (2000 + a) to its menu items, kept in each item's data.
inline constexpr int kViewSortbyTag = 1000;
inline constexpr int kPopupSortbyTag = 3100;
inline constexpr int kViewColumnsTag = 1100;
inline constexpr int kPopupColumnsTag = 3000;
inline constexpr int kColumnTag = 2000;

// The window's menu items, found without their names.
struct MenuActions {
    std::array<QAction*, static_cast<size_t>(Act::Count)> items{};
    // By column index (a - 1); Name has no Columns items.
    std::array<QAction*, kColumnCount> viewSortby{};
    std::array<QAction*, kColumnCount> popupSortby{};
    std::array<QAction*, kColumnCount> viewColumns{};
    std::array<QAction*, kColumnCount> popupColumns{};
    // The Options > Names items, in the order of NameCodePageChoices.
    std::vector<QAction*> names;

    QAction* operator[](Act a) const { return items[static_cast<size_t>(a)]; }
    QAction*& operator[](Act a) { return items[static_cast<size_t>(a)]; }
};

// The object name of the Options > Names item of NameCodePageChoices()[index]: "mmOptionsNames"
// and its number, or "mmOptionsNamesAuto".
std::string NameItemName(size_t index);

// Sets every check mark that mirrors a setting, the Columns items on both menus and the Names
// item of the code page included.
void ApplyMarks(const TUserSettings& s, const MenuActions& actions);

// Writes the marks kept at close (Mirror::BitAtClose and the Columns items of the View menu) into
// their settings, each such setting made anew from its bits.
void CaptureMarks(const MenuActions& actions, TUserSettings& s);

}  // namespace skiffrail
