#include "window/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "access/web_source.h"
#include "core/columns.h"
#include "core/flags.h"
#include "core/settings_records.h"
#include "list/file_types.h"
#include "platform/registry.h"
#include "settings/browser_item.h"
#include "settings/settings_store.h"
#include "window/address_history.h"
#include "window/entry_list_model.h"
#include "window/error_handling.h"
#include "window/file_filter.h"
#include "window/file_properties.h"
#include "window/login_dialog.h"
#include "window/place_dialog.h"
#include "window/sort_marks.h"
#include "window/sunken_line.h"

namespace skiffrail {

namespace {

constexpr char kApplicationTitle[] = "Vellomark Skiffrail";
constexpr char kOpenFilter[] =
    "All archives|*.arj;*.cab;*.zip|ARJ archives (*.arj)|*.arj|CAB files (*.cab)|*.cab|ZIP archives "
    "(*.zip)|*.zip|All files (*.*)|*.*";

bool IsEnter(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

TMain::TMain(const std::string& address, FormatTable formats, QWidget* parent)
    : QMainWindow(parent),
      session_(*this, {.typeNames = GetFileTypeName, .formats = std::move(formats), .webSources = LinkedWebSource}),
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

    auto timer = [this](const char* name, int interval, std::function<void()> tick) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, [this, tick] { Guarded(this, tick); });
        return t;
    };
    status_timer_ = timer("StatusTimer", 200, [this] { session_.StatusTimerTimer(); });
    list_view_timer_ = timer("ListViewTimer", 100, [this] { ListViewTimerTimer(); });
    clipboard_timer_ = timer("ClipboardTimer", 300, [this] { ClipboardTimerTimer(); });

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
    // A double-click on a row, or Enter, shows its properties: the one thing to do with a member.
    connect(list_view_, &QAbstractItemView::doubleClicked, this, [this] { OpenProperties(); });
}

TMain::~TMain() = default;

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

    list_view_ = new QTableView(central);
    list_view_->setObjectName("ListView");
    column->addWidget(panel_main_);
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
    try {
        LoadSettings();
    } catch (const std::exception& e) {
        // The records hold their first-run values; the window opens with them.
        NoteStartupError(e.what());
    }
    // A broken classes.reg is left out of the type names; the user hears why once, here.
    if (const std::string why = RegistryFileError(RegistryRoot::ClassesRoot); !why.empty()) NoteStartupError(why);
    const TUserSettings& s = UserSettings;

    move(s.WindowLeft, s.WindowTop);
    resize(s.WindowWidth, s.WindowHeight);

    ApplyMarks(s, actions_);
    status_bar_->setVisible(Item(Act::mmViewStatusBar)->isChecked());
    if (!Item(Act::mmViewToolbarsAddressBar)->isChecked()) {
        // As designed: with the mark already off, a toggle there and back hides the bar by the
        // same steps as a click, and leaves the mark off.
        ToggleAddressBar();
        ToggleAddressBar();
    }
    if (Item(Act::mmOptionsClipboardMonitor)->isChecked()) clipboard_timer_->start();
    list_view_->setShowGrid(Item(Act::mmViewGridLines)->isChecked());
    model_->SetLowerCase(s.LowerCaseFileNames == 1);
    model_->SetCodePage(NameCodePageOf(s.CodePageOfNames));

    SetColumnWidth(0, s.ColumnWidthForName);
    for (int i = 1; i < kColumnCount; ++i) {
        const bool on = actions_.viewColumns[static_cast<size_t>(i)]->isChecked();
        SetColumnWidth(i, PickIf(s.*Columns[static_cast<size_t>(i)].Width, 0, on));
    }

    LoadHistoryIntoBox();
    open_local_file_dialog_->setNameFilters(QtNameFilters(kOpenFilter));

    try {
        if (RegistryKeyExists(std::string("HKCU\\") + kBrowserMenuKey)) Item(Act::mmOptionsCopyURL)->setChecked(true);
    } catch (const std::exception& e) {
        NoteStartupError(e.what());
    }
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
    bool can_close = true;
    Guarded(this, [&] {
        can_close = session_.CloseQuery();
        FormCloseQuery();
    });
    // A save that failed was shown; the window closes all the same, or it could never close.
    event->setAccepted(can_close);
}

bool TMain::FormCloseQuery() {
    // Never refuses: whether the window closes is the session's CloseQuery (see closeEvent).
    TUserSettings& s = UserSettings;
    s.WindowTop = pos().y();
    s.WindowLeft = pos().x();
    s.WindowHeight = height();
    s.WindowWidth = width();
    CaptureMarks(actions_, s);
    for (int i = 0; i < kColumnCount; ++i)
        if (ColumnWidth(i) > 0) s.*Columns[static_cast<size_t>(i)].Width = ColumnWidth(i);
    // A history that cannot be written is reported; the settings are saved and the window
    // closes all the same.
    try {
        SaveHistory(HistoryItems());
    } catch (const std::exception& e) {
        ShowErrorMessage(this, QString::fromStdString(e.what()));
    }
    SaveSettings();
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
        case SessionControl::FileOpen: Item(Act::mmFileOpen)->setEnabled(enabled); break;
        case SessionControl::SelectAll: Item(Act::pmListViewSelectAll)->setEnabled(enabled); break;
        case SessionControl::InvertSelection: Item(Act::pmListViewInvertSelection)->setEnabled(enabled); break;
    }
}

QTimer* TMain::Timer(SessionTimer timer) const {
    return timer == SessionTimer::StatusTimer ? status_timer_ : list_view_timer_;
}

void TMain::StartTimer(SessionTimer timer) { Timer(timer)->start(); }

void TMain::StopTimer(SessionTimer timer) { Timer(timer)->stop(); }

LoginAnswer TMain::AskLogin(const std::string& resource) {
    login_->SetResource(resource);
    PlaceDialog(this, login_);
    login_->exec();
    return login_->Answer();
}

void TMain::CloseWindow() { close(); }

void TMain::PostToWindowThread(std::function<void()> step) {
    QMetaObject::invokeMethod(
        this, [this, step = std::move(step)] { Guarded(this, step); }, Qt::QueuedConnection);
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == combo_address_->lineEdit() || watched == combo_address_) {
        if (event->type() == QEvent::KeyPress && ComboBoxAddressKeyDown(static_cast<QKeyEvent*>(event)->key()))
            return true;
    } else if (watched == list_view_ && IsEnter(event)) {
        OpenProperties();
        return true;
    } else if (watched == list_view_ && event->type() == QEvent::Resize && !rebuilding_) {
        Guarded(this, [this] { ListViewCustomDrawItem(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace skiffrail
