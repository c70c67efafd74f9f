// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C in the list: the selected rows as tab-separated text, for a spreadsheet or an editor.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTableView>

#include <string>
#include <vector>

#include "core/columns.h"
#include "core/control_escapes.h"
#include "window/entry_list_model.h"
#include "window/error_handling.h"
#include "window/main_window.h"

namespace skiffrail {

void TMain::InstallRowCopy() {
    // The list's own key, so that Edit > Copy keeps working on the address box.
    auto* copy = new QAction(list_view_);
    copy->setObjectName("ListViewCopyRows");
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    list_view_->addAction(copy);
    connect(copy, &QAction::triggered, this, [this] { Guarded(this, [this] { CopySelectedRows(); }); });
}

void TMain::CopySelectedRows() {
    const std::vector<std::pair<int, int>> rows = SelectedRowRanges();
    if (rows.empty()) return;
    // The columns the list shows, in its order; each cell as listed, with control characters
    // written as escapes so that a name can neither break a row nor a column.
    std::vector<int> shown;
    for (int c = 0; c < kColumnCount; ++c)
        if (ColumnWidth(c) > 0) shown.push_back(c);
    std::string text;
    auto add_line = [&text, &shown](auto cell) {
        for (size_t i = 0; i < shown.size(); ++i) {
            if (i) text += '\t';
            text += EscapeControls(cell(shown[i]));
        }
        text += '\n';
    };
    add_line([](int c) { return std::string(Columns[static_cast<size_t>(c)].Caption); });
    for (const auto& [first, last] : rows)
        for (int r = first; r <= last; ++r)
            add_line([this, r](int c) {
                return model_->index(r, c).data(EntryListModel::kListedTextRole).toString().toStdString();
            });
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

}  // namespace skiffrail
