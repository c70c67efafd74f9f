#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace skiffrail::test {

// The child of root with that object name; a missing one ends the test run, naming it.
template <typename T>
T* FindNamed(QObject& root, const char* name) {
    T* found = root.findChild<T*>(name);
    if (!found) qFatal("no %s", name);
    return found;
}

// Answers the next modal dialog or message box that opens (within a few seconds): answer gets
// it while it waits for the user. The answer runs once.
inline void AnswerNextModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        } else if (++*tries > 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Closes a modal dialog that nobody answered within a few seconds, so that a failing test ends
// instead of waiting for a user; Closed names what it had to close.
class ModalWatchdog {
public:
    ModalWatchdog() {
        timer_.setInterval(500);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal != last_) {
                last_ = modal;
                ticks_ = 0;
                return;
            }
            if (++ticks_ < 12) return;
            closed_ << modal->objectName() + " \"" + modal->windowTitle() + "\"";
            modal->close();
        });
    }
    void Start() {
        closed_.clear();
        timer_.start();
    }
    const QStringList& Closed() const { return closed_; }

private:
    QTimer timer_;
    QWidget* last_ = nullptr;
    int ticks_ = 0;
    QStringList closed_;
};

}  // namespace skiffrail::test
