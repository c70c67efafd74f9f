// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/file_properties.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

#include "core/entry_table.h"
#include "core/text_pieces.h"
#include "core/translate.h"
#include "list/icon_cache.h"
#include "readers/field_texts.h"
#include "window/entry_list_model.h"
#include "window/shown_text.h"
#include "window/sunken_line.h"

namespace skiffrail {

namespace {

constexpr int kValueLeft = 120;
constexpr int kValueRight = 337;
constexpr int kFirstRow = 80;
constexpr int kRowStep = 24;
constexpr QSize kDesignedSize(368, 361);

constexpr std::array<const char*, 8> kCaptionNames{"Label2", "Label3", "Label4", "Label5",
                                                   "Label6", "Label7", "Label8", "Label9"};
constexpr std::array<const char*, 8> kCaptions{
    "Type:", "Date and time:", "Original size:", "Compressed size:", "Ratio:", "Attributes:", "Position:", "CRC:"};
constexpr std::array<const char*, 8> kValueNames{"lbType",  "lbDate",       "lbSize",     "lbCompressed",
                                                 "lbRatio", "lbAttributes", "lbPosition", "lbCRC"};
// The list columns whose texts the value labels show, in the labels' order (Type to CRC).
constexpr std::array<int, 8> kValueColumns{1, 2, 3, 4, 5, 6, 7, 8};

QLabel* PlainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Names come from archives; "<b>" in one is text, not markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A label whose text can be selected and copied, by the mouse or the keyboard.
QLabel* ValueLabel(QWidget* parent, const char* name) {
    QLabel* label = PlainLabel(parent, name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Widens widget by dw, keeping its left edge.
void Widen(QWidget* widget, int width, int dw) { widget->resize(width + dw, widget->height()); }

// The white framed square that holds a member's large icon, and the icon inside it.
QLabel* IconPanel(QWidget* tab, const char* panelName, const char* imageName) {
    auto* panel = new QFrame(tab);
    panel->setObjectName(panelName);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    panel->setAutoFillBackground(true);
    panel->setGeometry(8, 8, 40, 40);
    auto* image = new QLabel(panel);
    image->setObjectName(imageName);
    image->setGeometry(4, 4, 32, 32);
    image->setAlignment(Qt::AlignCenter);
    return image;
}

// The name beside the icon: one fixed box, the text centred in its height.
QLabel* NameLabel(QWidget* tab, const char* name) {
    QLabel* label = ValueLabel(tab, name);
    label->setGeometry(64, 8, 273, 41);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// The line under the icon and the name.
QFrame* Line(QWidget* tab, const char* name) {
    QFrame* line = SunkenLine(tab, name);
    line->setGeometry(8, 56, 329, 2);
    return line;
}

}  // namespace

FilePropRow ListRowForProperties(const EntryListModel& model, int row) {
    FilePropRow r;
    for (int c = 0; c < kColumnCount; ++c) r.texts[static_cast<size_t>(c)] = model.index(row, c).data().toString();
    r.image = model.RowImage(row);
    const NameCodePage codePage = model.CodePage();
    const size_t entry = static_cast<size_t>(model.EntryOf(row));
    const std::string comment = model.Table().WithLock([entry, codePage](auto& rows) {
        return entry < rows.size() ? CommentText(rows[entry], codePage) : std::string();
    });
    for (const std::string& line : SplitText('\n', comment)) r.commentLines << QString::fromStdString(line);
    return r;
}

TFileProp::TFileProp(QWidget* parent) : QDialog(parent) {
    setObjectName("FileProp");
    setModal(true);
    // The designed size is the smallest: a long name, path or comment gets room when the user
    // makes the dialog larger.
    setMinimumSize(kDesignedSize);
    resize(kDesignedSize);
    setSizeGripEnabled(true);

    pc_file_prop_ = new QTabWidget(this);
    pc_file_prop_->setObjectName("pcFileProp");
    pc_file_prop_->setGeometry(8, 8, 353, 305);
    tab_general_ = new QWidget;
    tab_general_->setObjectName("TabGeneral");
    tab_comment_ = new QWidget;
    tab_comment_->setObjectName("TabComment");
    pc_file_prop_->addTab(tab_general_, "General");
    pc_file_prop_->addTab(tab_comment_, "Comment");

    button_ok_ = new QPushButton("OK", this);
    button_ok_->setObjectName("buttonOK");
    button_ok_->setGeometry(272, 328, 89, 25);
    button_ok_->setDefault(true);
    connect(button_ok_, &QPushButton::clicked, this, [this] { buttonOKClick(); });

    image_type_icon_general_ = IconPanel(tab_general_, "PanelGeneralIcon", "ImageTypeIconGeneral");
    lb_name_general_ = NameLabel(tab_general_, "lbNameGeneral");
    lines_[0] = Line(tab_general_, "Bevel1");
    for (size_t i = 0; i < captions_.size(); ++i) {
        const int y = kFirstRow + static_cast<int>(i) * kRowStep;
        captions_[i] = PlainLabel(tab_general_, kCaptionNames[i]);
        captions_[i]->setText(kCaptions[i]);
        captions_[i]->adjustSize();
        captions_[i]->move(8, y);
        values_[i] = ValueLabel(tab_general_, kValueNames[i]);
        values_[i]->setGeometry(kValueLeft, y, kValueRight - kValueLeft, captions_[i]->height());
    }

    image_type_icon_comment_ = IconPanel(tab_comment_, "PanelCommentIcon", "ImageTypeIconComment");
    lb_name_comment_ = NameLabel(tab_comment_, "lbNameComment");
    lines_[1] = Line(tab_comment_, "Bevel2");
    memo_comment_ = new QPlainTextEdit(tab_comment_);
    memo_comment_->setObjectName("MemoComment");
    memo_comment_->setGeometry(8, 80, 329, 185);
    memo_comment_->setReadOnly(true);
    // Long comment lines wrap at the memo's width, at a space where there is one.
    memo_comment_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo_comment_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo_comment_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The dialog's face, not an edit's white: the text is there to read, not to change.
    QPalette face = memo_comment_->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    memo_comment_->setPalette(face);

    FormCreate();
}

void TFileProp::FormCreate() {
    // Captions end 10 pixels before the values. A font too wide for the room left of the value
    // column moves the column right rather than cutting off a caption.
    int widest = 0;
    for (QLabel* caption : captions_) widest = std::max(widest, caption->width());
    value_left_ = std::max(kValueLeft, 8 + widest + 10);
    for (size_t i = 0; i < captions_.size(); ++i) {
        values_[i]->setGeometry(value_left_, values_[i]->y(), kValueRight - value_left_, values_[i]->height());
        captions_[i]->move(values_[i]->x() - captions_[i]->width() - 10, captions_[i]->y());
    }
}

void TFileProp::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (value_left_ == 0) return;  // before FormCreate
    // What the dialog grew by goes to the tabs, the names, the values and the comment; the OK
    // button stays in the bottom right corner.
    const int dw = width() - kDesignedSize.width(), dh = height() - kDesignedSize.height();
    pc_file_prop_->resize(353 + dw, 305 + dh);
    button_ok_->move(272 + dw, 328 + dh);
    Widen(lb_name_general_, 273, dw);
    Widen(lb_name_comment_, 273, dw);
    for (QFrame* line : lines_) Widen(line, 329, dw);
    for (QLabel* value : values_) Widen(value, kValueRight - value_left_, dw);
    memo_comment_->resize(329 + dw, 185 + dh);
}

void TFileProp::SetRow(const FilePropRow& row) {
    memo_comment_->clear();
    memo_lines_ = 0;
    if (!row.texts[kColumnCount - 1].isEmpty()) {
        for (const QString& line : row.commentLines) {
            // A carriage return before the line feed is the line end of a DOS archiver, not a
            // line of its own.
            memo_comment_->appendPlainText(line.endsWith('\r') ? line.chopped(1) : line);
            ++memo_lines_;
        }
        memo_comment_->moveCursor(QTextCursor::Start);
    }

    lb_name_general_->setText(row.texts[0]);
    lb_name_comment_->setText(row.texts[0]);
    for (size_t i = 0; i < values_.size(); ++i) values_[i]->setText(row.texts[static_cast<size_t>(kValueColumns[i])]);

    QPixmap icon;
    if (row.image >= 0 && row.image < Icon32List.Count()) icon = QPixmap::fromImage(Icon32List.Image(row.image));
    image_type_icon_general_->setPixmap(icon);
    image_type_icon_comment_->setPixmap(icon);
}

void TFileProp::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TFileProp::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    FormHide();
}

void TFileProp::FormShow() {
    pc_file_prop_->setCurrentWidget(tab_general_);
    pc_file_prop_->setTabVisible(pc_file_prop_->indexOf(tab_comment_), memo_lines_ > 0);
    setWindowTitle(QString::fromStdString(TranslateText("File Properties")) + ": " + lb_name_general_->text());
    lb_name_general_->setToolTip(PlainToolTip(lb_name_general_->text()));
    lb_name_comment_->setToolTip(PlainToolTip(lb_name_comment_->text()));
    button_ok_->setFocus();
}

void TFileProp::FormHide() {
    memo_comment_->clear();
    memo_lines_ = 0;
    image_type_icon_general_->clear();
    image_type_icon_comment_->clear();
}

void TFileProp::buttonOKClick() { accept(); }

}  // namespace skiffrail
