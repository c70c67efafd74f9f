// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

#include "access/web_source.h"
#include "core/columns.h"
#include "core/flags.h"
#include "core/settings_records.h"
#include "list/file_types.h"
#include "platform/registry.h"
#include "settings/open_with_entry.h"
#include "settings/settings_store.h"
#include "window/address_history.h"
#include "window/entry_list_model.h"
#include "window/entry_table_view.h"
#include "window/error_handling.h"
#include "window/file_filter.h"
#include "window/file_properties.h"
#include "window/login_dialog.h"
#include "window/member_extractor.h"
#include "window/place_dialog.h"
#include "window/sort_marks.h"
#include "window/sunken_line.h"

namespace skiffrail {

namespace {

constexpr char kApplicationTitle[] = "Vellomark Skiffrail";
// "All archives|*.7z;*.arj;...", then one format a line by its caption, then "All files".
std::string OpenFilter() {
    std::map<std::string_view, std::vector<std::string_view>> lines;  // sorted by caption
    std::set<std::string_view> all;
    for (const ArchiveFormat* f : StandardFormats()) {
        const FormatFacts& facts = f->Facts();
        if (facts.filterCaption.empty()) continue;
        std::vector<std::string_view>& patterns = lines[facts.filterCaption];
        for (std::string_view p : facts.namePatterns) {
            if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(p);
            all.insert(p);
        }
    }
    // Appended piece by piece: GCC 12 takes "text" + string for an overlapping copy (-Wrestrict).
    auto joined = [](const auto& patterns) {
        std::string text;
        for (std::string_view p : patterns) {
            if (!text.empty()) text += ';';
            text += p;
        }
        return text;
    };
    std::string filter = "All archives|";
    filter += joined(all);
    for (const auto& [caption, patterns] : lines) {
        const std::string list = joined(patterns);
        filter.append("|").append(caption).append(" (").append(list).append(")|").append(list);
    }
    return filter.append("|All files (*.*)|*.*");
}

bool IsEnter(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Shift+F10 and the Menu key open a list's popup menu from the keyboard.
bool IsPopupKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
}

}  // namespace

TMain::TMain(ListingRecords listing, SettingsRecords settings, const std::string& address, FormatTable formats,
             QWidget* parent)
    : QMainWindow(parent),
      listing_(listing),
      settings_(settings),
      session_(*this, {.listing = listing,
                       .settings = settings.User,
                       .typeNames = GetFileTypeName,
                       .formats = std::move(formats),
                       .places = &places_,
                       .webSources = LinkedWebSource}),
      application_title_(kApplicationTitle),
      start_address_(address) {
    setObjectName("Main");
    setWindowTitle(kApplicationTitle);
    setAcceptDrops(true);
    // The sort marks take indices 0 and 1 before any member icon is looked up.
    AddSortMarks();
    BuildLayout();
    BuildListView();
    BuildMenus();
    ShowSortMarks();
    extractor_ = new MemberExtractor(this, list_view_, *model_, listing_, places_, settings_.User, LinkedWebSource);
    extractor_->SetItems({Item(Act::mmFileExtract), Item(Act::pmListViewExtract)});

    auto timer = [this](const char* name, int interval, std::function<void()> tick) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, [this, tick] { Guarded(this, tick); });
        return t;
    };
    status_timer_ = timer("StatusTimer", 200, [this] { session_.StatusTimerTimer(); });
    list_view_timer_ = timer("ListViewTimer", 100, [this] { ListViewTimerTimer(); });

    open_local_file_dialog_ = new QFileDialog(this);
    open_local_file_dialog_->setObjectName("OpenLocalFileDialog");
    open_local_file_dialog_->setFileMode(QFileDialog::ExistingFile);
    open_local_file_dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog: the same on every desktop, and one that tests can answer.
    open_local_file_dialog_->setOption(QFileDialog::DontUseNativeDialog);

    FormCreate();
    if (!start_address_.empty()) SetAddressText(start_address_);
    login_ = new TLogin(this);
    file_prop_ = new TFileProp(this);
    // A rebuilt list has no selection left, and the properties item follows it.
    connect(model_, &QAbstractItemModel::modelReset, this,
            [this] { Item(Act::pmListViewFileProperties)->setEnabled(false); });
    // Ctrl+L goes to the address box with its text selected, as in a browser.
    auto* to_address = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    to_address->setObjectName("AddressShortcut");
    connect(to_address, &QShortcut::activated, this, [this] { FocusAddressBox(); });
    // A double-click on a row, or Enter, opens its member as a file manager would.
    connect(list_view_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Guarded(this, [this, index] { extractor_->OpenRow(index.row()); }); });
    // A copied address waits while the user types in the box, and goes in as the focus leaves it.
    focus_changed_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        if (old && (old == combo_address_ || combo_address_->isAncestorOf(old)))
            Guarded(this, [this] { TakeClipboardAddress(); });
    });
}

TMain::~TMain() {
    // The widgets going away move the focus, and nothing may reach a window half destroyed.
    QObject::disconnect(focus_changed_);
    QObject::disconnect(clipboard_changed_);
}

void TMain::BuildLayout() {
    auto* central = new QWidget(this);
    central->setObjectName("ClientArea");
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    panel_main_ = new QWidget(central);
    panel_main_->setObjectName("PanelMain");
    panel_main_->setFixedHeight(31);
    auto* panel_main_layout = new QVBoxLayout(panel_main_);
    panel_main_layout->setContentsMargins(0, 0, 0, 0);
    panel_main_layout->setSpacing(0);
    bevel1_ = SunkenLine(panel_main_, "Bevel1");
    bevel1_->setFixedHeight(2);
    panel_main_layout->addWidget(bevel1_);
    BuildAddressBar(panel_main_);
    panel_main_layout->addWidget(panel_address_, 1);

    auto* view = new EntryTableView(central);
    view->setObjectName("ListView");
    // Rows dragged out of the list are taken out where they are dropped.
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->dragOut = [this] { Guarded(this, [this] { extractor_->DragChosen(); }); };
    list_view_ = view;
    column->addWidget(panel_main_);
    BuildFilterBar(central);
    column->addWidget(panel_filter_);
    column->addWidget(list_view_, 1);
    setCentralWidget(central);
    BuildStatusBar();
}

// ---- Start-up and shutdown ----

void TMain::NoteStartupError(const std::string& text) {
    if (std::find(startup_errors_.begin(), startup_errors_.end(), text) == startup_errors_.end())
        startup_errors_.push_back(text);
}

void TMain::FormCreate() {
    bool first_run = true;
    try {
        first_run = LoadSettings(settings_);
    } catch (const std::exception& e) {
        // The records hold their first-run values; the window opens with them.
        NoteStartupError(e.what());
    }
    // A damaged settings file set aside, and a broken classes.reg left out of the type names: the
    // user hears why once, here.
    for (const RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine, RegistryRoot::ClassesRoot})
        if (const std::string why = RegistryFileError(root); !why.empty()) NoteStartupError(why);
    const TUserSettings& s = settings_.User;

    if (first_run) ScaleFirstRunLayout(settings_.User);
    PlaceOnScreen(s.WindowLeft, s.WindowTop, s.WindowWidth, s.WindowHeight);
    // Shown maximised; the place above is where it goes when restored.
    if (s.WindowMaximized == 1) setWindowState(windowState() | Qt::WindowMaximized);

    ApplyMarks(s, actions_);
    status_bar_->setVisible(Item(Act::mmViewStatusBar)->isChecked());
    if (!Item(Act::mmViewToolbarsAddressBar)->isChecked()) {
        // As designed: with the mark already off, a toggle there and back hides the bar by the
        // same steps as a click, and leaves the mark off.
        ToggleAddressBar();
        ToggleAddressBar();
    }
    SetClipboardMonitor(Item(Act::mmOptionsClipboardMonitor)->isChecked());
    list_view_->setShowGrid(Item(Act::mmViewGridLines)->isChecked());
    model_->SetLowerCase(s.LowerCaseFileNames == 1);
    model_->SetCodePage(NameCodePageOf(s.CodePageOfNames));

    // The stored Name width is the one for the window as it opens; a maximised window adds the
    // room it gains.
    SetColumnWidth(0, s.ColumnWidthForName);
    name_held_ = {s.ColumnWidthForName, width()};
    for (int i = 1; i < kColumnCount; ++i) {
        const bool on = actions_.viewColumns[static_cast<size_t>(i)]->isChecked();
        SetColumnWidth(i, PickIf(s.*Columns[static_cast<size_t>(i)].Width, 0, on));
    }

    LoadHistoryIntoBox();
    open_local_file_dialog_->setNameFilters(QtNameFilters(OpenFilter()));

    // The Open With item shows whether its desktop entry is there.
    Item(Act::mmOptionsCopyURL)->setChecked(OpenWithEntryInstalled());
}

void TMain::ScaleFirstRunLayout(TUserSettings& s) {
    // The first-run widths were made for an 8-point font at 96 dpi, whose lines are 13 pixels
    // high: they grow with this font, and each column gets room for its usual content and its
    // caption with the sort mark.
    static constexpr std::array<const char*, kColumnCount> kSamples{nullptr,
                                                                    "plain text document",
                                                                    "12/31/26 23:59:59",
                                                                    "99 999 999",
                                                                    "99 999 999",
                                                                    "100%",
                                                                    "ADHRS",
                                                                    "99 999",
                                                                    "0000DDDD",
                                                                    nullptr};
    const QFontMetrics text = list_view_->fontMetrics();
    const QFontMetrics caption = list_view_->horizontalHeader()->fontMetrics();
    const double factor = std::max(1.0, text.height() / 13.0);
    int total = 0;
    for (size_t i = 0; i < Columns.size(); ++i) {
        int width = static_cast<int>(Columns[i].FirstRunWidth * factor + 0.5);
        if (kSamples[i]) width = std::max(width, text.horizontalAdvance(kSamples[i]) + 4 * text.averageCharWidth());
        const QString head =
            QString::fromUtf8(Columns[i].Caption.data(), static_cast<qsizetype>(Columns[i].Caption.size()));
        width = std::max(width, caption.horizontalAdvance(head) + 16 + 3 * caption.averageCharWidth());
        s.*Columns[i].Width = width;
        total += width;
    }
    // Wide enough for every column, within what PlaceOnScreen allows.
    s.WindowWidth = std::max(static_cast<int>(s.WindowWidth * factor),
                             total + 2 * style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    s.WindowHeight = static_cast<int>(s.WindowHeight * factor);
}

void TMain::PlaceOnScreen(int left, int top, int width, int height) {
    // Stored values may be anything: the window keeps a usable size within the screen's free
    // area and at least part of its title bar on it.
    QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect free = shown_on ? shown_on->availableGeometry() : QRect(0, 0, 1024, 768);
    // The frame is not known before the window is shown: room for a usual one is kept.
    const QSize frame = (frameGeometry().size() - size()).expandedTo(QSize(8, 40));
    const QSize room = free.size() - frame;
    const int w = std::clamp(width, std::min(320, room.width()), room.width());
    const int h = std::clamp(height, std::min(240, room.height()), room.height());
    const int x = std::clamp(left, free.left(), free.right() + 1 - w - frame.width());
    const int y = std::clamp(top, free.top(), free.bottom() + 1 - h - frame.height());
    move(x, y);
    resize(w, h);
}

void TMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shown_once_) return;
    shown_once_ = true;
    // After the window is on screen: the messages of the start-up, then the address given.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TMain::FormShow() {
    for (const std::string& text : startup_errors_) ShowErrorMessage(this, QString::fromStdString(text));
    startup_errors_.clear();
    if (!start_address_.empty()) Guarded(this, [this] { StartListing(); });
}

void TMain::closeEvent(QCloseEvent* event) {
    // A closing window never waits on the clipboard's owner.
    SetClipboardMonitor(false);
    bool can_close = true;
    Guarded(this, [&] {
        // An extraction under way is cancelled first; the window closes when it has ended.
        if (!extractor_->CloseQuery()) {
            can_close = false;
            return;
        }
        can_close = session_.CloseQuery();
        FormCloseQuery();
    });
    // A save that failed was shown; the window closes all the same, or it could never close.
    event->setAccepted(can_close);
}

bool TMain::FormCloseQuery() {
    // Never refuses: whether the window closes is the session's CloseQuery (see closeEvent).
    TUserSettings& s = settings_.User;
    // A maximised window keeps the place it had before, to return to when it is restored.
    const bool maximised = isMaximized();
    const QRect normal = maximised && normalGeometry().isValid() ? normalGeometry() : geometry();
    const QPoint frame = geometry().topLeft() - pos();
    s.WindowTop = normal.y() - frame.y();
    s.WindowLeft = normal.x() - frame.x();
    s.WindowHeight = normal.height();
    s.WindowWidth = normal.width();
    s.WindowMaximized = maximised ? 1 : 0;
    CaptureMarks(actions_, s);
    for (int i = 0; i < kColumnCount; ++i)
        if (ColumnWidth(i) > 0) s.*Columns[static_cast<size_t>(i)].Width = ColumnWidth(i);
    // The Name column as it is for the window's place before it was maximised.
    if (ColumnWidth(0) > 0) s.ColumnWidthForName = NameWidthFor(normal.width());
    // A history that cannot be written is reported; the settings are saved and the window
    // closes all the same.
    try {
        AddListingsToHistory(history_listed_);
        history_listed_.clear();
    } catch (const std::exception& e) {
        ShowErrorMessage(this, QString::fromStdString(e.what()));
    }
    SaveSettings(settings_);
    return true;
}

// ---- The session's window ----

void TMain::SetTitle(const std::string& title) {
    // The title is set as it stands: the application's display name is never set, so that no
    // platform appends it.
    setWindowTitle(QString::fromStdString(title));
    application_title_ = title;
}

void TMain::SetControlEnabled(SessionControl control, bool enabled) {
    switch (control) {
        case SessionControl::GoButton: speed_button_address_->setEnabled(enabled); break;
        case SessionControl::AddressBox: combo_address_->setEnabled(enabled); break;
        case SessionControl::FileOpen:
            // Open and Extract wait for the same thing: a listing that has ended.
            Item(Act::mmFileOpen)->setEnabled(enabled);
            extractor_->SetListingRuns(!enabled);
            break;
        case SessionControl::SelectAll: Item(Act::pmListViewSelectAll)->setEnabled(enabled); break;
        case SessionControl::InvertSelection: Item(Act::pmListViewInvertSelection)->setEnabled(enabled); break;
    }
}

QTimer* TMain::Timer(SessionTimer timer) const {
    return timer == SessionTimer::StatusTimer ? status_timer_ : list_view_timer_;
}

void TMain::StartTimer(SessionTimer timer) { Timer(timer)->start(); }

void TMain::StopTimer(SessionTimer timer) { Timer(timer)->stop(); }

LoginAnswer TMain::AskLogin(const LoginQuestion& question) {
    login_->SetQuestion(question);
    PlaceDialog(this, login_);
    login_->exec();
    return login_->Answer();
}

void TMain::CloseWindow() { close(); }

void TMain::FocusAddressBox() {
    if (!combo_address_->isVisible() || !combo_address_->isEnabled()) return;
    combo_address_->setFocus(Qt::ShortcutFocusReason);
    combo_address_->lineEdit()->selectAll();
}

void TMain::PostToWindowThread(std::function<void()> step) {
    QMetaObject::invokeMethod(
        this, [this, step = std::move(step)] { Guarded(this, step); }, Qt::QueuedConnection);
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == combo_address_->lineEdit() || watched == combo_address_) {
        if (event->type() == QEvent::KeyPress && ComboBoxAddressKeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
    } else if (watched == list_view_ && IsEnter(event)) {
        // Enter opens the current row's member, Alt+Enter shows its properties.
        if (static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier) {
            OpenProperties();
        } else {
            const QModelIndex current = list_view_->currentIndex();
            if (current.isValid() && list_view_->selectionModel()->isRowSelected(current.row()))
                Guarded(this, [this, row = current.row()] { extractor_->OpenRow(row); });
        }
        return true;
    } else if (watched == list_view_ && IsPopupKey(event)) {
        // The popup opens at the current row, or at the list's top left without one.
        const QModelIndex current = list_view_->currentIndex();
        const QRect row = current.isValid() ? list_view_->visualRect(current) : QRect();
        const QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
        Menu(MenuId::PopupMenuListView)->popup(list_view_->viewport()->mapToGlobal(at));
        return true;
    } else if (watched == list_view_ && event->type() == QEvent::Resize) {
        FitNameColumn();
        if (!rebuilding_) Guarded(this, [this] { ListViewCustomDrawItem(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace skiffrail
