#pragma once

#include <QDialog>

#include <string>

#include "session/session_window.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace skiffrail {

// The credentials dialog: made once at start and kept, so that the edits keep what was typed
// from one showing to the next. Its caption and labels pass through TranslateText.
class TLogin : public QDialog {
public:
    explicit TLogin(QWidget* parent = nullptr);

    // Sets ResName to resource; the caller shows the dialog (modally) and reads Answer.
    void SetResource(const std::string& resource);
    // The edits' texts, ok when the dialog ended with OK; Cancel and the close box give Cancel.
    LoginAnswer Answer() const;

private:
    void FormCreate();

    QLabel* label_res_name_;
    QLabel* res_name_;
    QLabel* label_login_;
    QLineEdit* edit_login_;
    QLabel* label_password_;
    QLineEdit* edit_password_;
    QPushButton* button_ok_;
    QPushButton* button_cancel_;
};

}  // namespace skiffrail
