// SPDX-License-Identifier: GPL-3.0-or-later
// The menus, made from the menu table, and the commands of the File, View, Options and Help
// menus.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

#include "access/local_source.h"
#include "core/entry.h"
#include "core/listing_state.h"
#include "core/settings_records.h"
#include "core/translate.h"
#include "core/version.h"
#include "readers/field_texts.h"
#include "settings/browser_item.h"
#include "settings/open_with_entry.h"
#include "window/entry_list_model.h"
#include "window/error_handling.h"
#include "window/main_window.h"

#include "formats/format_table.h"
#include "window/place_dialog.h"

namespace skiffrail {

namespace {

QMenu* NamedMenu(QWidget* parent, const char* name, const char* caption) {
    auto* m = new QMenu(caption, parent);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
}

// An item whose click runs handler through the window's error handling. A check item's handler
// owns its check mark, so the flip Qt makes on a click is taken back first.
QAction* AddItem(QWidget* window, QMenu* parent, const char* name, const char* caption, std::function<void()> handler,
                 bool check = false) {
    QAction* a = parent->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(check);
    QObject::connect(a, &QAction::triggered, window, [window, a, check, handler] {
        if (check) a->setChecked(!a->isChecked());
        Guarded(window, handler);
    });
    return a;
}

}  // namespace

void TMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");
    auto* popup = new QMenu(this);
    popup->setObjectName("PopupMenuListView");
    menus_[static_cast<size_t>(MenuId::PopupMenuListView)] = popup;

    for (const MenuRow& row : MenuRows()) {
        switch (row.kind) {
            case MenuRow::Kind::Menu: {
                QWidget* parent = row.parent == MenuId::MainMenu ? static_cast<QWidget*>(bar) : Menu(row.parent);
                QMenu* m = NamedMenu(parent, row.name, row.caption);
                if (row.parent == MenuId::MainMenu)
                    bar->addMenu(m);
                else
                    Menu(row.parent)->addMenu(m);
                menus_[static_cast<size_t>(row.menu)] = m;
                break;
            }
            case MenuRow::Kind::Line: {
                QAction* line = Menu(row.parent)->addSeparator();
                if (row.name) line->setObjectName(row.name);
                break;
            }
            case MenuRow::Kind::Item: {
                QAction* a = AddItem(
                    this, Menu(row.parent), row.name, row.caption,
                    [this, handler = row.handler] { (this->*handler)(); }, row.check);
                if (row.shortcut) a->setShortcut(QKeySequence(row.shortcut));
                if (row.checked) a->setChecked(true);
                if (!row.enabled) a->setEnabled(false);
                actions_[row.item] = a;
                break;
            }
        }
    }
    BuildColumnItems();
    BuildNameItems();
}

void TMain::BuildColumnItems() {
    for (int a = 1; a <= kColumnCount; ++a) {
        const size_t i = static_cast<size_t>(a - 1);
        const ColumnItemNames& c = ColumnItemsOf(a - 1);
        auto sort = [this, a] { SortListView(a); };
        actions_.viewSortby[i] = AddItem(this, Menu(MenuId::mmViewSortby), c.sortName, c.sortCaption, sort);
        actions_.viewSortby[i]->setData(kViewSortbyTag + a);
        actions_.popupSortby[i] = AddItem(this, Menu(MenuId::pmListViewSortby), c.popupSortName, c.sortCaption, sort);
        actions_.popupSortby[i]->setData(kPopupSortbyTag + a);
        if (!c.columnsName) continue;
        auto toggle = [this, a] { ToggleColumn(a); };
        QAction* v = AddItem(this, Menu(MenuId::mmViewColumns), c.columnsName, c.columnsCaption, toggle, true);
        v->setData(kViewColumnsTag + a);
        v->setChecked(true);
        QAction* p = AddItem(this, Menu(MenuId::pmListViewColumns), c.popupColumnsName, c.columnsCaption, toggle, true);
        p->setData(kPopupColumnsTag + a);
        p->setChecked(true);
        actions_.viewColumns[i] = v;
        actions_.popupColumns[i] = p;
    }
}

void TMain::BuildNameItems() {
    // Radio items: the group keeps one checked, and the handler follows the one clicked.
    auto* group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    const auto choices = NameCodePageChoices();
    actions_.names.resize(choices.size());
    for (size_t i = 0; i < choices.size(); ++i) {
        const int32_t number = choices[i].Number;
        QAction* a = AddItem(this, Menu(MenuId::mmOptionsNames), NameItemName(i).c_str(), choices[i].Caption,
                             [this, number] { SetNameCodePage(number); });
        a->setCheckable(true);
        a->setChecked(number == kDosCyrillicCodePage);
        a->setData(number);
        group->addAction(a);
        actions_.names[i] = a;
    }
}

// ---- File ----

void TMain::StartListing() { session_.StartListing(); }

void TMain::mmFileOpenClick() {
    // The dialog starts beside the local archive the address box names, with it chosen;
    // otherwise in the folder it was last in.
    const std::string path = LocalPathOf(AddressText());
    if (SourceKindOf(path) == "FILE") {
        const QFileInfo file(QString::fromStdString(path));
        if (file.dir().exists()) {
            open_local_file_dialog_->setDirectory(file.dir());
            if (file.isFile()) open_local_file_dialog_->selectFile(file.fileName());
        }
    }
    if (open_local_file_dialog_->exec() != QDialog::Accepted) return;
    const QStringList files = open_local_file_dialog_->selectedFiles();
    if (files.isEmpty()) return;
    SetAddressText(files.first().toStdString());
    StartListing();
}

void TMain::mmFileExitClick() { close(); }

// ---- View ----

void TMain::mmViewToolbarsAddressBarClick() { ToggleAddressBar(); }

void TMain::mmViewStatusBarClick() {
    status_bar_->setVisible(status_bar_->isHidden());
    QAction* a = Item(Act::mmViewStatusBar);
    a->setChecked(!a->isChecked());
}

void TMain::mmViewGridLinesClick() {
    QAction* a = Item(Act::mmViewGridLines);
    a->setChecked(!a->isChecked());
    list_view_->setShowGrid(a->isChecked());
}

void TMain::mmViewStopClick() { session_.StopClick(); }

void TMain::mmViewRefreshClick() { StartListing(); }

void TMain::mmViewArchiveCommentClick() {
    // Read as an entry's comment is: by its mark, else in the chosen code page.
    TEntry_Rec holder;
    holder.Comment = listing_.File.ArchiveComment;
    holder.Utf8 = listing_.File.ArchiveCommentUtf8;
    QString text = QString::fromStdString(CommentText(holder, model_->CodePage()));
    // A DOS archiver ends its lines with CR LF.
    text.replace("\r\n", "\n");
    if (text.isEmpty()) return;

    const std::string& address = listing_.File.Address;
    const std::string name = address.substr(address.find_last_of("/\\") + 1);
    QDialog dialog(this);
    dialog.setObjectName("ArchiveComment");
    dialog.setWindowTitle(QString::fromStdString(TranslateText("Archive Comment") + ": " + name));
    auto* memo = new QPlainTextEdit(&dialog);
    memo->setObjectName("MemoArchiveComment");
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setPlainText(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(memo, 1);
    column->addWidget(buttons);
    // Room for a few lines of a usual comment; placed without PlaceDialog's fit to the contents,
    // which would shrink it to the memo's least size.
    dialog.resize(480, 320);
    dialog.move(PlacedPosition(QRect(pos(), size()), dialog.size()));
    dialog.exec();
}

// ---- Options ----

void TMain::mmOptionsLowerCaseClick() {
    QAction* a = Item(Act::mmOptionsLowerCase);
    a->setChecked(!a->isChecked());
    settings_.User.LowerCaseFileNames = a->isChecked() ? 1 : 0;
    model_->SetLowerCase(settings_.User.LowerCaseFileNames == 1);
    RefillListView();
}

void TMain::mmOptionsFastWebListingClick() {
    // The mark still shows the old state here: the setting flips, and the mark follows it.
    QAction* a = Item(Act::mmOptionsFastWebListing);
    settings_.User.FastWebListing = a->isChecked() ? 0 : 1;
    a->setChecked(settings_.User.FastWebListing == 1);
}

void TMain::SetNameCodePage(int32_t number) {
    settings_.User.CodePageOfNames = number;
    model_->SetCodePage(NameCodePageOf(number));
    FillListView();
}

void TMain::mmOptionsCopyURLClick() {
    // On Linux a browser hands links and files to the programs that the desktop's Open With
    // menus offer: the item adds this program to them, or takes it away. The mark shows whether
    // the entry is there, also when writing it failed; the registry record follows the mark.
    QAction* a = Item(Act::mmOptionsCopyURL);
    const bool on = !OpenWithEntryInstalled();
    try {
        SetOpenWithEntry(on, QCoreApplication::applicationFilePath().toStdString());
    } catch (...) {
        a->setChecked(OpenWithEntryInstalled());
        throw;
    }
    a->setChecked(OpenWithEntryInstalled());
    SetBrowserMenuItem(a->isChecked(), settings_.Local);
}

// ---- Help ----

void TMain::mmHelpAboutClick() {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(application_title_),
                    QString("Vellomark Skiffrail %1").arg(kProgramVersion), QMessageBox::Ok, this);
    box.setObjectName("AboutBox");
    box.setInformativeText(QString("Lists the members of %1 archives, local or on a web server, "
                                   "without downloading them.\n\nLicence: %2\nQt %3")
                               .arg(QString::fromStdString(FormatNamesText()), kProgramLicence, qVersion()));
    box.exec();
}

}  // namespace skiffrail
