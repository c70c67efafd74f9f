// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace skiffrail {

// The window's error handling: a message box with the error's text; the program goes on.
void ShowErrorMessage(QWidget* parent, const QString& text);

// Runs a command, a timer tick or a dialog's step; an exception it does not handle ends it and
// is shown by ShowErrorMessage. Every handler the window connects runs through this, so that no
// exception unwinds through the toolkit.
template <typename Fn>
void Guarded(QWidget* parent, Fn&& fn) {
    try {
        std::forward<Fn>(fn)();
    } catch (const std::exception& e) {
        ShowErrorMessage(parent, QString::fromStdString(e.what()));
    } catch (...) {
        ShowErrorMessage(parent, QStringLiteral("Unknown error"));
    }
}

// The application object; the last net for an exception that leaves an event handler.
class SkiffrailApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace skiffrail
