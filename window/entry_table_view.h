// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTableView>

#include <functional>

namespace skiffrail {

// The entry list's view. A drag of its rows takes their members out: dragOut runs instead of
// Qt's drag of the model's data, which holds no member bytes.
class EntryTableView : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void()> dragOut;

protected:
    void startDrag(Qt::DropActions) override {
        if (dragOut) dragOut();
    }
};

}  // namespace skiffrail
