#include "window/main_window.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "core/columns.h"
#include "core/entry_table.h"
#include "core/flags.h"
#include "core/listing_state.h"
#include "core/settings_records.h"
#include "core/translate.h"
#include "list/file_types.h"
#include "list/icon_cache.h"
#include "list/status_texts.h"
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

namespace skiffrail {

namespace {

constexpr char kApplicationTitle[] = "Vellomark Skiffrail";
constexpr char kAboutText[] = "Vellomark Skiffrail 1.21";
constexpr char kOpenFilter[] =
    "All archives|*.arj;*.cab;*.zip|ARJ archives (*.arj)|*.arj|CAB files (*.cab)|*.cab|ZIP archives "
    "(*.zip)|*.zip|All files (*.*)|*.*";

constexpr std::array<int, 4> kPanelWidths{250, 250, 22, 200};
constexpr std::array<const char*, 4> kPanelNames{"StatusBarMessage", "StatusBarTotals", "StatusBarActivity",
                                                 "StatusBarSelection"};
constexpr int kShownColumnWidth = 50;

// Tags that tie a column (2000 + a) to its menu items.
constexpr int kViewSortbyTag = 1000;
constexpr int kPopupSortbyTag = 3100;
constexpr int kViewColumnsTag = 1100;
constexpr int kPopupColumnsTag = 3000;
constexpr int kColumnTag = 2000;

// The menu items of one column, a = index + 1.
struct ColumnItems {
    const char* sortName;
    const char* popupSortName;
    const char* sortCaption;
    const char* columnsName;  // none for Name, which cannot be hidden
    const char* popupColumnsName;
    const char* columnsCaption;
};

constexpr std::array<ColumnItems, kColumnCount> kColumnItems{{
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

// A status bar panel of a set width that, like the panels of the design, is cut off rather than
// holding the window wider when the window is narrow.
class PanelLabel : public QLabel {
public:
    PanelLabel(QWidget* parent, int width) : QLabel(parent), width_(width) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
    }
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int width_;
};

// A panel that tells its owner when it is resized (the address bar lays itself out then).
class ResizingPanel : public QWidget {
public:
    ResizingPanel(QWidget* parent, std::function<void()> onResize) : QWidget(parent), on_resize_(std::move(onResize)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        on_resize_();
    }

private:
    std::function<void()> on_resize_;
};

QFrame* TopLine(QWidget* parent, const char* name) {
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(name);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

Qt::Alignment LabelAlignment(Alignment a) {
    switch (a) {
        case Alignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
        case Alignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
        case Alignment::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The clipboard's text; nothing when it holds no text (a picture, nothing at all).
std::optional<std::string> ClipboardText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

// What a drop names: a local file's path, or an http:// or https:// link (the first one); empty
// for anything else.
std::string DroppedAddress(const QMimeData* data) {
    if (!data) return {};
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (urls.isEmpty()) return {};
        const QUrl& url = urls.first();
        if (url.isLocalFile()) return url.toLocalFile().toStdString();
        const QString scheme = url.scheme().toLower();
        return scheme == "http" || scheme == "https" ? url.toString().toStdString() : std::string();
    }
    if (data->hasText()) {
        const std::string text = data->text().trimmed().toStdString();
        // A dropped text that names a path or an address the session lists.
        if (text.find_first_of("\r\n") == std::string::npos && !SourceKindOf(text).empty()) return text;
    }
    return {};
}

}  // namespace

TMain::TMain(const std::string& address, FormatTable formats, QWidget* parent)
    : QMainWindow(parent), session_(*this, {.typeNames = GetFileTypeName, .formats = std::move(formats)}), application_title_(kApplicationTitle), start_address_(address) {
    setObjectName("Main");
    setWindowTitle(kApplicationTitle);
    setAcceptDrops(true);
    // The sort marks take indices 0 and 1 before any member icon is looked up.
    AddSortMarks();
    BuildLayout();
    BuildListView();
    BuildMenus();
    ShowSortMarks();

    status_timer_ = new QTimer(this);
    status_timer_->setObjectName("StatusTimer");
    status_timer_->setInterval(200);
    connect(status_timer_, &QTimer::timeout, this, [this] { Guarded(this, [this] { session_.StatusTimerTimer(); }); });
    list_view_timer_ = new QTimer(this);
    list_view_timer_->setObjectName("ListViewTimer");
    list_view_timer_->setInterval(100);
    connect(list_view_timer_, &QTimer::timeout, this, [this] { Guarded(this, [this] { ListViewTimerTimer(); }); });
    clipboard_timer_ = new QTimer(this);
    clipboard_timer_->setObjectName("ClipboardTimer");
    clipboard_timer_->setInterval(300);
    connect(clipboard_timer_, &QTimer::timeout, this, [this] { Guarded(this, [this] { ClipboardTimerTimer(); }); });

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
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { Item("pmListViewFileProperties")->setEnabled(false); });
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
    bevel1_ = TopLine(panel_main_, "Bevel1");
    bevel1_->setFixedHeight(2);
    panel_main_layout->addWidget(bevel1_);
    panel_address_ = new ResizingPanel(panel_main_, [this] { Guarded(this, [this] { PanelAddressResize(); }); });
    panel_address_->setObjectName("PanelAddress");
    panel_main_layout->addWidget(panel_address_, 1);

    label_address_ = new QLabel("  Address:", panel_address_);
    label_address_->setObjectName("LabelAddress");
    // 57 pixels as designed, wider when the font needs more for the whole caption.
    const int label_width = std::max(57, label_address_->fontMetrics().horizontalAdvance(label_address_->text()) + 4);
    label_address_->setGeometry(0, 2, label_width, 21);
    label_address_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    combo_address_ = new QComboBox(panel_address_);
    combo_address_->setObjectName("ComboBoxAddress");
    combo_address_->setEditable(true);
    // Only the history adds items; Enter lists the typed address and keeps it out of the list.
    combo_address_->setInsertPolicy(QComboBox::NoInsert);
    combo_address_->setGeometry(59, 2, 200, 21);
    combo_address_->lineEdit()->installEventFilter(this);
    // A drop onto the box lists what was dropped, like a drop anywhere on the window.
    combo_address_->lineEdit()->setAcceptDrops(false);
    combo_address_->installEventFilter(this);

    speed_button_address_ = new QToolButton(panel_address_);
    speed_button_address_->setObjectName("SpeedButtonAddress");
    speed_button_address_->setAutoRaise(true);
    speed_button_address_->setToolTip("Go");
    QIcon go = QIcon::fromTheme("go-next");
    if (go.isNull()) go = style()->standardIcon(QStyle::SP_ArrowRight);
    speed_button_address_->setIcon(go);
    speed_button_address_->setIconSize(QSize(16, 16));
    speed_button_address_->setGeometry(261, 2, 21, 21);
    connect(speed_button_address_, &QToolButton::clicked, this, [this] { Guarded(this, [this] { StartListing(); }); });

    bevel_address_ = TopLine(panel_address_, "BevelAddress");

    list_view_ = new QTableView(central);
    list_view_->setObjectName("ListView");
    column->addWidget(panel_main_);
    column->addWidget(list_view_, 1);
    setCentralWidget(central);

    status_bar_ = new QStatusBar(this);
    status_bar_->setObjectName("StatusBar");
    for (size_t i = 0; i < panels_.size(); ++i) {
        auto* panel = new PanelLabel(status_bar_, kPanelWidths[i]);
        panel->setObjectName(kPanelNames[i]);
        panel->setAlignment(LabelAlignment(Alignment::Left));
        status_bar_->addWidget(panel);
        panels_[i] = panel;
    }
    setStatusBar(status_bar_);
}

void TMain::BuildListView() {
    model_ = new EntryListModel(this);
    model_->setObjectName("ListViewModel");
    list_view_->setModel(model_);
    list_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_view_->setShowGrid(false);
    list_view_->setWordWrap(false);
    list_view_->setCornerButtonEnabled(false);
    list_view_->setTabKeyNavigation(false);
    list_view_->setIconSize(QSize(16, 16));
    list_view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_view_->verticalHeader()->hide();
    list_view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_view_->verticalHeader()->setMinimumSectionSize(1);
    list_view_->verticalHeader()->setDefaultSectionSize(std::max(18, list_view_->fontMetrics().height() + 4));
    QHeaderView* header = list_view_->horizontalHeader();
    header->setHighlightSections(false);
    header->setTextElideMode(Qt::ElideRight);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(8);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { Guarded(this, [this, column] { ListViewColumnClick(column); }); });

    list_view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        popup_menu_list_view_->popup(list_view_->viewport()->mapToGlobal(at));
    });
    connect(list_view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        summarised_ = false;
        if (!rebuilding_) Guarded(this, [this] { ListViewCustomDrawItem(); });
    });
    auto redrawn = [this] {
        if (!rebuilding_) Guarded(this, [this] { ListViewCustomDrawItem(); });
    };
    connect(list_view_->verticalScrollBar(), &QScrollBar::valueChanged, this, redrawn);
    connect(list_view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, redrawn);
    list_view_->installEventFilter(this);
}

QAction* TMain::Item(const char* name) const { return findChild<QAction*>(name); }

QAction* TMain::ItemWithTag(const QMenu* menu, int tag) const {
    for (QAction* a : menu->actions())
        if (a->data().toInt() == tag) return a;
    return nullptr;
}

void TMain::BuildMenus() {
    auto menu = [this](QWidget* parent, const char* name, const char* caption) {
        auto* m = new QMenu(caption, parent);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };
    // An item whose click runs handler through the window's error handling. A check item's
    // handler owns its check mark, so the flip Qt makes on a click is taken back first.
    auto item = [this](QMenu* parent, const char* name, const char* caption, std::function<void()> handler,
                       bool check = false, QKeySequence shortcut = {}) {
        QAction* a = parent->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(check);
        if (!shortcut.isEmpty()) a->setShortcut(shortcut);
        connect(a, &QAction::triggered, this, [this, a, check, handler] {
            if (check) a->setChecked(!a->isChecked());
            Guarded(this, handler);
        });
        return a;
    };
    auto line = [](QMenu* parent, const char* name) { parent->addSeparator()->setObjectName(name); };

    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");

    QMenu* file = menu(bar, "mmFile", "&File");
    item(file, "mmFileOpen", "&Open", [this] { mmFileOpenClick(); });
    line(file, "mmFileLine2");
    item(file, "mmFileExit", "Exit", [this] { mmFileExitClick(); }, false, QKeySequence(Qt::ALT | Qt::Key_F4));
    bar->addMenu(file);

    QMenu* edit = menu(bar, "mmEdit", "&Edit");
    item(edit, "mmEditCut", "Cu&t", [this] { mmEditCutClick(); });
    item(edit, "mmEditCopy", "&Copy", [this] { mmEditCopyClick(); });
    item(edit, "mmEditPaste", "&Paste", [this] { mmEditPasteClick(); });
    bar->addMenu(edit);

    QMenu* view = menu(bar, "mmView", "&View");
    QMenu* toolbars = menu(view, "mmViewToolbars", "&Toolbars");
    item(toolbars, "mmViewToolbarsAddressBar", "&Address Bar", [this] { mmViewToolbarsAddressBarClick(); }, true)
        ->setChecked(true);
    view->addMenu(toolbars);
    item(view, "mmViewStatusBar", "Status &Bar", [this] { mmViewStatusBarClick(); }, true)->setChecked(true);
    line(view, "mmViewLine1");
    mm_view_columns_ = menu(view, "mmViewColumns", "&Columns");
    view->addMenu(mm_view_columns_);
    mm_view_sortby_ = menu(view, "mmViewSortby", "Sort b&y");
    view->addMenu(mm_view_sortby_);
    item(view, "mmViewGridLines", "&Grid Lines", [this] { mmViewGridLinesClick(); }, true);
    line(view, "mmViewLine3");
    item(view, "mmViewStop", "&Stop", [this] { mmViewStopClick(); }, false, QKeySequence(Qt::Key_Escape));
    item(view, "mmViewRefresh", "&Refresh", [this] { mmViewRefreshClick(); }, false, QKeySequence(Qt::Key_F5));
    bar->addMenu(view);

    QMenu* options = menu(bar, "mmOptions", "&Options");
    QMenu* clipboard = menu(options, "mmOptionsClipboard", "&Clipboard");
    item(clipboard, "mmOptionsClipboardMonitor", "&Monitor", [this] { mmOptionsClipboardMonitorClick(); }, true);
    item(clipboard, "mmOptionsClipboardAutoStart", "&Automatically start downloading", [this] {
        mmOptionsClipboardAutoStartClick();
    }, true);
    options->addMenu(clipboard);
    item(options, "mmOptionsCopyURL", "\"Copy &URL\" item in MSIE context menu", [this] { mmOptionsCopyURLClick(); },
         true);
    item(options, "mmOptionsLowerCase", "&Lower case file names", [this] { mmOptionsLowerCaseClick(); }, true);
    item(options, "mmOptionsFastWebListing", "&Fast web listing", [this] {
        UserSettings.FastWebListing = Item("mmOptionsFastWebListing")->isChecked() ? 0 : 1;
        Item("mmOptionsFastWebListing")->setChecked(UserSettings.FastWebListing == 1);
    }, true);
    item(options, "mmOptionsClearHistory", "Clear &History", [this] { mmOptionsClearHistoryClick(); });
    bar->addMenu(options);

    QMenu* help = menu(bar, "mmHelp", "&Help");
    item(help, "mmHelpAbout", "&About", [this] { mmHelpAboutClick(); });
    bar->addMenu(help);

    popup_menu_list_view_ = new QMenu(this);
    popup_menu_list_view_->setObjectName("PopupMenuListView");
    item(popup_menu_list_view_, "pmListViewSelectAll", "Select &All", [this] { pmListViewSelectAllClick(); })
        ->setEnabled(false);
    item(popup_menu_list_view_, "pmListViewInvertSelection", "&Invert Selection", [this] {
        pmListViewInvertSelectionClick();
    })->setEnabled(false);
    popup_menu_list_view_->addSeparator();
    item(popup_menu_list_view_, "pmListViewFileProperties", "File &Properties", [this] {
        pmListViewFilePropertiesClick();
    })->setEnabled(false);
    popup_menu_list_view_->addSeparator();
    pm_list_view_columns_ = menu(popup_menu_list_view_, "pmListViewColumns", "&Columns");
    popup_menu_list_view_->addMenu(pm_list_view_columns_);
    pm_list_view_sortby_ = menu(popup_menu_list_view_, "pmListViewSortby", "Sort b&y");
    popup_menu_list_view_->addMenu(pm_list_view_sortby_);

    for (int a = 1; a <= kColumnCount; ++a) {
        const ColumnItems& c = kColumnItems[static_cast<size_t>(a - 1)];
        auto sort = [this, a] { SortListView(a); };
        item(mm_view_sortby_, c.sortName, c.sortCaption, sort)->setData(kViewSortbyTag + a);
        item(pm_list_view_sortby_, c.popupSortName, c.sortCaption, sort)->setData(kPopupSortbyTag + a);
        if (c.columnsName) {
            auto toggle = [this, a] { ToggleColumn(a); };
            QAction* v = item(mm_view_columns_, c.columnsName, c.columnsCaption, toggle, true);
            v->setData(kViewColumnsTag + a);
            v->setChecked(true);
            QAction* p = item(pm_list_view_columns_, c.popupColumnsName, c.columnsCaption, toggle, true);
            p->setData(kPopupColumnsTag + a);
            p->setChecked(true);
        }
    }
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

    QAction* status_item = Item("mmViewStatusBar");
    status_item->setChecked(HasFlag(1, s.VisibleBars));
    status_bar_->setVisible(status_item->isChecked());

    QAction* address_item = Item("mmViewToolbarsAddressBar");
    address_item->setChecked(HasFlag(2, s.VisibleBars));
    if (!address_item->isChecked()) {
        ToggleAddressBar();
        ToggleAddressBar();
    }

    Item("mmOptionsClipboardMonitor")->setChecked(HasFlag(1, s.ClipboardMonitor));
    if (Item("mmOptionsClipboardMonitor")->isChecked()) clipboard_timer_->start();
    Item("mmOptionsClipboardAutoStart")->setChecked(HasFlag(1, s.ClipboardAutoStart));

    for (int i = 1; i < kColumnCount; ++i) {
        const int a = i + 1;
        const bool on = HasFlag(Columns[static_cast<size_t>(i)].VisibleBit, s.VisibleColumns);
        ItemWithTag(mm_view_columns_, kViewColumnsTag + a)->setChecked(on);
        ItemWithTag(pm_list_view_columns_, kPopupColumnsTag + a)->setChecked(on);
    }

    Item("mmViewGridLines")->setChecked(HasFlag(1, s.UseGridLines));
    list_view_->setShowGrid(Item("mmViewGridLines")->isChecked());

    Item("mmOptionsLowerCase")->setChecked(HasFlag(1, s.LowerCaseFileNames));
    Item("mmOptionsFastWebListing")->setChecked(s.FastWebListing == 1);
    model_->SetLowerCase(s.LowerCaseFileNames == 1);

    SetColumnWidth(0, s.ColumnWidthForName);
    for (int i = 1; i < kColumnCount; ++i) {
        const bool on = ItemWithTag(mm_view_columns_, kViewColumnsTag + i + 1)->isChecked();
        SetColumnWidth(i, PickIf(s.*Columns[static_cast<size_t>(i)].Width, 0, on));
    }

    try {
        for (const std::string& address : LoadHistory()) combo_address_->addItem(QString::fromStdString(address));
    } catch (const std::exception& e) {
        NoteStartupError(e.what());
    }
    // The box's text starts empty, whatever the list holds.
    combo_address_->setCurrentIndex(-1);
    combo_address_->clearEditText();

    open_local_file_dialog_->setNameFilters(QtNameFilters(kOpenFilter));

    try {
        if (RegistryKeyExists(std::string("HKCU\\") + kBrowserMenuKey)) Item("mmOptionsCopyURL")->setChecked(true);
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
    TUserSettings& s = UserSettings;
    s.WindowTop = pos().y();
    s.WindowLeft = pos().x();
    s.WindowHeight = height();
    s.WindowWidth = width();
    s.VisibleBars = AddFlagIf(2, AddFlagIf(1, 0, Item("mmViewStatusBar")->isChecked()),
                              Item("mmViewToolbarsAddressBar")->isChecked());
    s.ClipboardMonitor = AddFlagIf(1, 0, Item("mmOptionsClipboardMonitor")->isChecked());
    s.ClipboardAutoStart = AddFlagIf(1, 0, Item("mmOptionsClipboardAutoStart")->isChecked());
    int32_t visible = 0;
    for (int i = 1; i < kColumnCount; ++i)
        visible = AddFlagIf(Columns[static_cast<size_t>(i)].VisibleBit, visible,
                            ItemWithTag(mm_view_columns_, kViewColumnsTag + i + 1)->isChecked());
    s.VisibleColumns = visible;
    s.UseGridLines = AddFlagIf(1, 0, Item("mmViewGridLines")->isChecked());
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

std::string TMain::AddressText() { return combo_address_->currentText().toStdString(); }

void TMain::SetAddressText(const std::string& text) { combo_address_->setEditText(QString::fromStdString(text)); }

void TMain::SetTitle(const std::string& title) {
    // The title is set as it stands: the application's display name is never set, so that no
    // platform appends it.
    setWindowTitle(QString::fromStdString(title));
    application_title_ = title;
}

std::string TMain::StatusText(StatusPanel panel) { return Panel(panel)->text().toStdString(); }

void TMain::SetStatusText(StatusPanel panel, const std::string& text) { Panel(panel)->setText(QString::fromStdString(text)); }

Alignment TMain::StatusAlignment(StatusPanel panel) {
    const Qt::Alignment a = Panel(panel)->alignment();
    if (a & Qt::AlignRight) return Alignment::Right;
    if (a & Qt::AlignHCenter) return Alignment::Center;
    return Alignment::Left;
}

void TMain::SetStatusAlignment(StatusPanel panel, Alignment alignment) {
    Panel(panel)->setAlignment(LabelAlignment(alignment));
}

void TMain::ClearList() {
    model_->Clear();
    summarised_ = false;
    list_view_->viewport()->repaint();
}

void TMain::FillList() { FillListView(); }

void TMain::FillListView() {
    // The rows of the final rebuild leave panel 0 alone; the next redraw for another cause
    // (selection, scrolling, resizing) shows the selection summary.
    rebuilding_ = true;
    model_->Fill();
    summarised_ = false;
    rebuilding_ = false;
}

int TMain::ListRowCount() { return model_->rowCount(); }

void TMain::SetControlEnabled(SessionControl control, bool enabled) {
    switch (control) {
        case SessionControl::GoButton: speed_button_address_->setEnabled(enabled); break;
        case SessionControl::AddressBox: combo_address_->setEnabled(enabled); break;
        case SessionControl::FileOpen: Item("mmFileOpen")->setEnabled(enabled); break;
        case SessionControl::SelectAll: Item("pmListViewSelectAll")->setEnabled(enabled); break;
        case SessionControl::InvertSelection: Item("pmListViewInvertSelection")->setEnabled(enabled); break;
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

void TMain::AddToHistory(const std::string& address) {
    if (!IsHistoryAddress(address)) return;
    const std::vector<std::string> items = WithAddressFirst(HistoryItems(), address);
    combo_address_->clear();
    for (const std::string& item : items) combo_address_->addItem(QString::fromStdString(item));
    combo_address_->setCurrentIndex(-1);
    SetAddressText(address);
}

void TMain::PostToWindowThread(std::function<void()> step) {
    QMetaObject::invokeMethod(this, [this, step = std::move(step)] { Guarded(this, step); }, Qt::QueuedConnection);
}

// ---- Commands ----

void TMain::StartListing() { session_.StartListing(); }

void TMain::mmFileOpenClick() {
    if (open_local_file_dialog_->exec() != QDialog::Accepted) return;
    const QStringList files = open_local_file_dialog_->selectedFiles();
    if (files.isEmpty()) return;
    SetAddressText(files.first().toStdString());
    StartListing();
}

void TMain::mmFileExitClick() { close(); }

void TMain::mmViewToolbarsAddressBarClick() { ToggleAddressBar(); }

void TMain::mmViewStatusBarClick() {
    status_bar_->setVisible(status_bar_->isHidden());
    QAction* a = Item("mmViewStatusBar");
    a->setChecked(!a->isChecked());
}

void TMain::mmViewGridLinesClick() {
    QAction* a = Item("mmViewGridLines");
    a->setChecked(!a->isChecked());
    list_view_->setShowGrid(a->isChecked());
}

void TMain::mmViewStopClick() { session_.StopClick(); }

void TMain::mmViewRefreshClick() { StartListing(); }

void TMain::mmOptionsLowerCaseClick() {
    QAction* a = Item("mmOptionsLowerCase");
    a->setChecked(!a->isChecked());
    UserSettings.LowerCaseFileNames = a->isChecked() ? 1 : 0;
    model_->SetLowerCase(UserSettings.LowerCaseFileNames == 1);
    FillListView();
}

void TMain::mmHelpAboutClick() {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(application_title_), kAboutText, QMessageBox::Ok, this);
    box.setObjectName("AboutBox");
    box.exec();
}

void TMain::pmListViewSelectAllClick() { list_view_->selectAll(); }

void TMain::pmListViewInvertSelectionClick() { InvertSelection(); }

void TMain::pmListViewFilePropertiesClick() {
    // With no row selected there is nothing to show (the item is disabled then).
    int first = -1;
    for (const QItemSelectionRange& r : list_view_->selectionModel()->selection())
        if (first < 0 || r.top() < first) first = r.top();
    if (first < 0 || first >= model_->rowCount()) return;
    PlaceDialog(this, file_prop_);
    file_prop_->SetRow(ListRowForProperties(*model_, first));
    file_prop_->exec();
}

void TMain::OpenProperties() {
    QAction* a = Item("pmListViewFileProperties");
    if (a->isEnabled()) a->trigger();
}

void TMain::InvertSelection() {
    const int rows = model_->rowCount();
    if (rows == 0) return;
    const QItemSelection all(model_->index(0, 0), model_->index(rows - 1, kColumnCount - 1));
    list_view_->selectionModel()->select(all, QItemSelectionModel::Toggle);
}

void TMain::ToggleAddressBar() {
    QAction* a = Item("mmViewToolbarsAddressBar");
    a->setChecked(!a->isChecked());
    if (a->isChecked()) {
        panel_main_->setFixedHeight(combo_address_->y() + combo_address_->height() + bevel_address_->height() + 4);
        panel_address_->setVisible(true);
    } else {
        panel_address_->setVisible(false);
        panel_main_->setFixedHeight(4);
    }
}

void TMain::PanelAddressResize() {
    const int combo_left = label_address_->x() + label_address_->width() + 2;
    const int combo_width = panel_address_->width() - label_address_->width() - speed_button_address_->width() - 6;
    combo_address_->setGeometry(combo_left, combo_address_->y(), std::max(0, combo_width), combo_address_->height());
    speed_button_address_->move(combo_left + combo_width + 2, speed_button_address_->y());
    bevel_address_->setGeometry(0, panel_address_->height() - 4, panel_address_->width(), 4);
    panel_main_->setFixedHeight(combo_address_->y() + combo_address_->height() + bevel_address_->height() + 4);
}

void TMain::ToggleColumn(int a) {
    QAction* view_item = ItemWithTag(mm_view_columns_, kViewColumnsTag + a);
    view_item->setChecked(!view_item->isChecked());
    QAction* popup_item = ItemWithTag(pm_list_view_columns_, kPopupColumnsTag + a);
    popup_item->setChecked(!popup_item->isChecked());
    SetColumnWidth(ColumnIndexOfTag(kColumnTag + a), popup_item->isChecked() ? kShownColumnWidth : 0);
}

int TMain::ColumnWidth(int index) const {
    return list_view_->isColumnHidden(index) ? 0 : list_view_->columnWidth(index);
}

void TMain::SetColumnWidth(int index, int width) {
    // Width 0 hides a column; the header keeps no section of width 0 that a person could not grab.
    list_view_->setColumnHidden(index, width <= 0);
    if (width > 0) list_view_->setColumnWidth(index, width);
}

// ---- The address history, the Edit menu and the clipboard monitor ----

std::vector<std::string> TMain::HistoryItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < combo_address_->count(); ++i) items.push_back(combo_address_->itemText(i).toStdString());
    return items;
}

void TMain::ClearHistory() {
    const QString text = combo_address_->currentText();
    combo_address_->clear();
    combo_address_->setEditText(text);
    DeleteHistory();
}

void TMain::mmOptionsClearHistoryClick() {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(application_title_),
                    QString::fromStdString(TranslateText("Are you sure you want to clear History?")),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName("ClearHistoryQuestion");
    if (box.exec() == QMessageBox::Yes) ClearHistory();
}

void TMain::mmEditCopyClick() { QGuiApplication::clipboard()->setText(combo_address_->currentText()); }

void TMain::mmEditCutClick() {
    mmEditCopyClick();
    SetAddressText("");
}

void TMain::mmEditPasteClick() {
    if (const std::optional<std::string> text = ClipboardText()) SetAddressText(*text);
}

std::string TMain::ClipboardAddress(const std::string& current) {
    const std::optional<std::string> text = ClipboardText();
    return text && IsClipboardAddress(*text) ? *text : current;
}

void TMain::ClipboardTimerTimer() {
    const std::optional<std::string> text = ClipboardText();
    if (text != monitor_started_) monitor_started_.clear();
    // While the user works in the address bar of the active window, the box is theirs.
    QWidget* focus = QApplication::focusWidget();
    if (isActiveWindow() && focus && (focus == combo_address_ || combo_address_->isAncestorOf(focus))) return;
    const std::string address = ClipboardAddress(AddressText());
    if (address != AddressText()) SetAddressText(address);

    // Auto-start: a web address the monitor put into the box, once per copy, when no listing
    // runs or is starting.
    if (!Item("mmOptionsClipboardAutoStart")->isChecked() || AddressText().empty()) return;
    if (!text || !IsClipboardAddress(*text) || *text == monitor_started_ || session_.Busy()) return;
    monitor_started_ = *text;
    StartListing();
}

void TMain::mmOptionsClipboardMonitorClick() {
    QAction* a = Item("mmOptionsClipboardMonitor");
    a->setChecked(!a->isChecked());
    UserSettings.ClipboardMonitor = a->isChecked() ? 1 : 0;
    if (a->isChecked())
        clipboard_timer_->start();
    else
        clipboard_timer_->stop();
}

void TMain::mmOptionsClipboardAutoStartClick() {
    QAction* a = Item("mmOptionsClipboardAutoStart");
    a->setChecked(!a->isChecked());
    UserSettings.ClipboardAutoStart = a->isChecked() ? 1 : 0;
}

void TMain::mmOptionsCopyURLClick() {
    // The mark flips first and stays flipped when the registry cannot be written.
    QAction* a = Item("mmOptionsCopyURL");
    a->setChecked(!a->isChecked());
    SetBrowserMenuItem(a->isChecked());
}

void TMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!session_.Busy() && !DroppedAddress(event->mimeData()).empty()) event->acceptProposedAction();
}

void TMain::dropEvent(QDropEvent* event) {
    const std::string address = DroppedAddress(event->mimeData());
    if (address.empty() || session_.Busy()) return;
    event->acceptProposedAction();
    Guarded(this, [this, &address] {
        SetAddressText(address);
        StartListing();
    });
}

// ---- Sorting ----

void TMain::SortListView(int a) {
    if (a < 1 || a > kColumnCount) return;
    sort_marks_ = NextSortMarks(sort_marks_, a);
    ShowSortMarks();
    SortEntries(Columns[static_cast<size_t>(a - 1)].Caption, sort_marks_.Mark);
    FillListView();
}

void TMain::ListViewColumnClick(int column) {
    // The column's tag names its key: a = tag - 2000.
    const int tag = kColumnTag + column + 1;
    SortListView(tag - kColumnTag);
}

void TMain::ShowSortMarks() {
    auto mark_item = [this](QAction* item, int32_t image) {
        item->setProperty(kImageIndexProperty, image);
        item->setIcon(image >= 0 && image < Icon16List.Count() ? QIcon(QPixmap::fromImage(Icon16List.Image(image)))
                                                               : QIcon());
    };
    for (int a = 1; a <= kColumnCount; ++a) {
        const int32_t image = sort_marks_.MarkOf(a);
        mark_item(ItemWithTag(mm_view_sortby_, kViewSortbyTag + a), image);
        mark_item(ItemWithTag(pm_list_view_sortby_, kPopupSortbyTag + a), image);
        model_->SetColumnImage(ColumnIndexOfTag(kColumnTag + a), image);
    }
}

// ---- Progress and the status bar ----

void TMain::ListViewTimerTimer() {
    const int32_t read = FileInfo.EntriesRead;
    if (read > 0) {
        SetTitle(session_.SessionTitle() + " [" + std::to_string(static_cast<int>(FileInfo.Percent)) + "%]");
        if (model_->rowCount() < EntryCount()) model_->Append();
    }
    if (read == -1 && ThreadInfo.ThreadId == 0) {
        SetTitle(session_.SessionTitle());
        list_view_timer_->stop();
    }
    ShowTotals();
}

void TMain::ShowTotals() {
    const int32_t read = FileInfo.EntriesRead;
    if (read > 0) SetStatusText(StatusPanel::Message, "Download list of files: " + std::to_string(read));
    SetStatusText(StatusPanel::Totals, TotalsText(FileInfo.TotalEntries, FileInfo.TotalBytes));
    status_bar_->repaint();
}

void TMain::ListViewCustomDrawItem() {
    if (ThreadInfo.ThreadId != 0) return;
    // An empty list draws no row.
    if (model_->rowCount() == 0) return;

    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& r : list_view_->selectionModel()->selection()) ranges.emplace_back(r.top(), r.bottom());
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> rows;
    for (const auto& r : ranges) {
        if (!rows.empty() && r.first <= rows.back().second + 1)
            rows.back().second = std::max(rows.back().second, r.second);
        else
            rows.push_back(r);
    }
    int64_t selected = 0;
    for (const auto& [first, last] : rows) selected += last - first + 1;

    Item("pmListViewFileProperties")->setEnabled(selected == 1);
    if (selected > 0 && summarised_) return;
    SetStatusText(StatusPanel::Message, SelectionSummaryText(selected, SelectedSize(rows)));
    summarised_ = true;
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == combo_address_->lineEdit() || watched == combo_address_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // ComboBoxAddressKeyDown: Enter, with any shift state, lists the address.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Guarded(this, [this] { StartListing(); });
                return true;
            }
        }
    } else if (watched == list_view_ && event->type() == QEvent::KeyPress &&
               (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter)) {
        OpenProperties();
        return true;
    } else if (watched == list_view_ && event->type() == QEvent::Resize && !rebuilding_) {
        Guarded(this, [this] { ListViewCustomDrawItem(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace skiffrail
