// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>

#include "core/columns.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace skiffrail {

// What the properties dialog shows of one list row: its ten texts as the list shows them
// (hidden columns too), its icon index (-1 for none) and the lines of its entry's comment.
struct FilePropRow {
    std::array<QString, kColumnCount> texts;
    int image = -1;
    QStringList commentLines;
};

class EntryListModel;

// Row row of the list as the properties dialog shows it; the comment from the entry it shows,
// split at each line feed.
FilePropRow ListRowForProperties(const EntryListModel& model, int row);

// The properties of one member on two tabs, "General" and "Comment". Made once at start and
// kept; it holds nothing between two showings.
class TFileProp : public QDialog {
public:
    explicit TFileProp(QWidget* parent = nullptr);

    // Puts row's texts, icon and comment into the dialog; the caller places and shows it.
    void SetRow(const FilePropRow& row);

    // The size it has: the designed one, or what the user made it. Its children, placed by
    // hand, would ask for more (the size grip sits in the corner).
    QSize sizeHint() const override { return size(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormHide();
    void buttonOKClick();

    QTabWidget* pc_file_prop_;
    QWidget* tab_general_;
    QWidget* tab_comment_;
    QPushButton* button_ok_;
    QLabel* image_type_icon_general_;
    QLabel* lb_name_general_;
    QLabel* image_type_icon_comment_;
    QLabel* lb_name_comment_;
    // Label2 to Label9 and the value labels beside them, Type to CRC.
    std::array<QLabel*, 8> captions_{};
    std::array<QLabel*, 8> values_{};
    int value_left_ = 0;  // where the values begin, after the widest caption
    std::array<QFrame*, 2> lines_{};
    QPlainTextEdit* memo_comment_;
    // Lines put into the memo: a comment of one line feed is one empty line, which an empty
    // memo cannot tell from no line at all.
    int memo_lines_ = 0;
};

}  // namespace skiffrail
