// SPDX-License-Identifier: GPL-3.0-or-later
// The address bar with its history, the Edit menu (always on the address box), the clipboard
// monitor and drops onto the window.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include "core/settings_records.h"
#include "core/translate.h"
#include "window/address_history.h"
#include "window/error_handling.h"
#include "window/main_window.h"
#include "window/sunken_line.h"

namespace skiffrail {

namespace {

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

// Tells a choice in the box's drop-down list (a click on an item, Enter on one) from the other
// times QComboBox says an item was activated: the focus leaving the box while its text matches
// an item, the arrow keys or the wheel on the closed box. Only a choice lists; the others would
// list the address again from scratch whenever the focus moves.
class DropDownChoice : public QObject {
public:
    explicit DropDownChoice(QComboBox* box) : QObject(box), list_(box->view()) {
        // The box's own filters on its list, which announce the choice, came with the list;
        // one installed after them sees each event first.
        list_->installEventFilter(this);
        list_->viewport()->installEventFilter(this);
    }

    // Whether the item activated now was chosen in the list; each choice answers once.
    bool Take() { return std::exchange(chosen_, false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (list_->isVisible() && Chooses(watched, event)) {
            chosen_ = true;
            // A release or a key the list turns down (between items, too soon after it opened)
            // leaves no mark for a later activation.
            QTimer::singleShot(0, this, [this] { chosen_ = false; });
        }
        return false;
    }

private:
    bool Chooses(QObject* watched, QEvent* event) const {
        if (watched == list_->viewport()) return event->type() == QEvent::MouseButtonRelease;
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    }

    QAbstractItemView* list_;
    bool chosen_ = false;
};

// The clipboard's text; nothing when it holds no text (a picture, nothing at all) or a text
// longer than longest characters.
std::optional<std::string> ClipboardText(qsizetype longest = std::numeric_limits<qsizetype>::max()) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    const QString text = data->text();
    if (text.size() > longest) return std::nullopt;
    return text.toStdString();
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

// ---- The bar ----

void TMain::BuildAddressBar(QWidget* parent) {
    panel_address_ = new ResizingPanel(parent, [this] { Guarded(this, [this] { PanelAddressResize(); }); });
    panel_address_->setObjectName("PanelAddress");

    label_address_ = new QLabel("  Address:", panel_address_);
    label_address_->setObjectName("LabelAddress");
    // 57 pixels as designed, wider when the font needs more for the whole caption.
    const int label_width = std::max(57, label_address_->fontMetrics().horizontalAdvance(label_address_->text()) + 4);
    label_address_->setGeometry(0, 2, label_width, 21);
    label_address_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    combo_address_ = new QComboBox(panel_address_);
    combo_address_->setObjectName("ComboBoxAddress");
    combo_address_->setEditable(true);
    // The box would cut a longer address silently; the listing refuses it with a message.
    combo_address_->lineEdit()->setMaxLength(1 << 20);
    // Only the history adds items; Enter lists the typed address and keeps it out of the list.
    combo_address_->setInsertPolicy(QComboBox::NoInsert);
    combo_address_->setGeometry(59, 2, 200, 21);
    combo_address_->lineEdit()->installEventFilter(this);
    // A drop onto the box lists what was dropped, like a drop anywhere on the window.
    combo_address_->lineEdit()->setAcceptDrops(false);
    combo_address_->installEventFilter(this);
    // Choosing an address from the drop-down list lists it, as Enter does for a typed one.
    auto* choice = new DropDownChoice(combo_address_);
    connect(combo_address_, &QComboBox::activated, this, [this, choice] {
        if (choice->Take()) Guarded(this, [this] { StartListing(); });
    });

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

    bevel_address_ = SunkenLine(panel_address_, "BevelAddress");
}

void TMain::ToggleAddressBar() {
    QAction* a = Item(Act::mmViewToolbarsAddressBar);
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

bool TMain::ComboBoxAddressKeyDown(int key) {
    // Runs from the event filter on a key press in the box or its line edit: Enter, with any
    // shift state, lists the address.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    Guarded(this, [this] { StartListing(); });
    return true;
}

std::string TMain::AddressText() { return combo_address_->currentText().toStdString(); }

void TMain::SetAddressText(const std::string& text) { combo_address_->setEditText(QString::fromStdString(text)); }

// ---- The history ----

std::vector<std::string> TMain::HistoryItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < combo_address_->count(); ++i) items.push_back(combo_address_->itemText(i).toStdString());
    return items;
}

void TMain::LoadHistoryIntoBox() {
    try {
        for (const std::string& address : LoadHistory()) combo_address_->addItem(QString::fromStdString(address));
    } catch (const std::exception& e) {
        NoteStartupError(e.what());
    }
    // The box's text starts empty, whatever the list holds.
    combo_address_->setCurrentIndex(-1);
    combo_address_->clearEditText();
}

void TMain::AddToHistory(const std::string& address) {
    if (!IsHistoryAddress(address)) return;
    history_listed_.push_back(address);
    const std::vector<std::string> items = WithAddressFirst(HistoryItems(), address);
    combo_address_->clear();
    for (const std::string& item : items) combo_address_->addItem(QString::fromStdString(item));
    // The box shows its first item, the address: its text and its item agree, so the drop-down
    // opens on it.
    combo_address_->setCurrentIndex(0);
}

void TMain::ClearHistory() {
    const QString text = combo_address_->currentText();
    combo_address_->clear();
    combo_address_->setEditText(text);
    history_listed_.clear();
    DeleteHistory();
}

void TMain::mmOptionsClearHistoryClick() {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(application_title_),
                    QString::fromStdString(TranslateText("Are you sure you want to clear History?")),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName("ClearHistoryQuestion");
    if (box.exec() == QMessageBox::Yes) ClearHistory();
}

// ---- Edit ----

void TMain::mmEditCopyClick() { QGuiApplication::clipboard()->setText(combo_address_->currentText()); }

void TMain::mmEditCutClick() {
    mmEditCopyClick();
    SetAddressText("");
}

void TMain::mmEditPasteClick() {
    if (const std::optional<std::string> text = ClipboardText()) SetAddressText(*text);
}

// ---- The clipboard monitor ----
//
// The clipboard is read once when it changes, never polled: a large clipboard, or an owner that
// does not answer, costs one read per copy, and nothing at all while nothing is copied or while
// the window closes.

void TMain::SetClipboardMonitor(bool on) {
    QObject::disconnect(clipboard_changed_);
    clipboard_address_.clear();
    if (!on) return;
    clipboard_changed_ = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                                 [this] { Guarded(this, [this] { ClipboardChanged(); }); });
    // What the clipboard holds already counts as copied, once the window has come up (unless a
    // change has brought it in the meantime).
    QTimer::singleShot(0, this, [this, reads = clipboard_reads_] {
        if (clipboard_changed_ && clipboard_reads_ == reads) Guarded(this, [this] { ClipboardChanged(); });
    });
}

void TMain::ClipboardChanged() {
    ++clipboard_reads_;
    const std::optional<std::string> text = ClipboardText(static_cast<qsizetype>(kLongestAddress));
    // Only another text forgets the address started last: a burst of changes that bring no text,
    // or the same one again, never lists a failing address again and again.
    if (text && *text != monitor_started_) monitor_started_.clear();
    clipboard_address_ = text && IsClipboardAddress(*text) ? *text : std::string();
    TakeClipboardAddress();
}

void TMain::TakeClipboardAddress() {
    if (clipboard_address_.empty()) return;
    // While the user works in the address bar of the active window, the box is theirs; the
    // address goes in once the focus leaves it.
    QWidget* focus = QApplication::focusWidget();
    if (isActiveWindow() && focus && (focus == combo_address_ || combo_address_->isAncestorOf(focus))) return;
    if (clipboard_address_ != AddressText()) SetAddressText(clipboard_address_);

    // Auto-start: once per copy, when no listing runs or is starting (else when it has ended).
    if (!Item(Act::mmOptionsClipboardAutoStart)->isChecked() || clipboard_address_ == monitor_started_ ||
        session_.Busy())
        return;
    monitor_started_ = clipboard_address_;
    StartListing();
}

void TMain::mmOptionsClipboardMonitorClick() {
    QAction* a = Item(Act::mmOptionsClipboardMonitor);
    a->setChecked(!a->isChecked());
    settings_.User.ClipboardMonitor = a->isChecked() ? 1 : 0;
    SetClipboardMonitor(a->isChecked());
}

void TMain::mmOptionsClipboardAutoStartClick() {
    QAction* a = Item(Act::mmOptionsClipboardAutoStart);
    a->setChecked(!a->isChecked());
    settings_.User.ClipboardAutoStart = a->isChecked() ? 1 : 0;
}

// ---- Drops ----

void TMain::dragEnterEvent(QDragEnterEvent* event) {
    // Members dragged out of the list (a drag of this program's own) are no address to list.
    if (event->source()) return;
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

}  // namespace skiffrail
