// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/error_handling.h"

#include <QMessageBox>
#include <QWidget>

namespace skiffrail {

void ShowErrorMessage(QWidget* parent, const QString& text) {
    QWidget* owner = parent ? parent->window() : QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, owner ? owner->windowTitle() : QApplication::applicationName(), text,
                    QMessageBox::Ok, owner);
    box.setObjectName("ErrorMessage");
    // Errors name paths, members and servers' answers: "<b>" in one is text, not markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool SkiffrailApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    Guarded(nullptr, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace skiffrail
