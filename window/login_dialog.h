// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

#include <map>
#include <string>
#include <utility>

#include "session/session_window.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace skiffrail {

// The credentials dialog: made once at start and kept, so that what was typed for a server
// (scheme, host and port, as the web source keeps credentials) is offered again when that server
// asks, and never when another one does. Its caption and labels pass through TranslateText.
class TLogin : public QDialog {
public:
    explicit TLogin(QWidget* parent = nullptr);

    // Shows the question's address in ResName, its realm, whether the server has just refused a
    // login, and fills the edits with what was last typed for its server (empty for a server not
    // asked before); the caller shows the dialog (modally) and reads Answer.
    void SetQuestion(const LoginQuestion& question);
    // The edits' texts, ok when the dialog ended with OK; Cancel and the close box give Cancel.
    LoginAnswer Answer() const;

    void done(int result) override;

private:
    void FormCreate();

    QLabel* refused_;
    QLabel* label_res_name_;
    QLabel* res_name_;
    QLabel* label_realm_;
    QLabel* realm_;
    QLabel* label_login_;
    QLineEdit* edit_login_;
    QLabel* label_password_;
    QLineEdit* edit_password_;
    QPushButton* button_ok_;
    QPushButton* button_cancel_;

    std::string server_;                                        // the server the question is for (ServerOf)
    std::map<std::string, std::pair<QString, QString>> typed_;  // login and password, by server
};

}  // namespace skiffrail
