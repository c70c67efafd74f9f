// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/login_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "access/http_address.h"
#include "core/translate.h"

namespace skiffrail {

namespace {

QString Translated(const char* text) { return QString::fromStdString(TranslateText(text)); }

}  // namespace

TLogin::TLogin(QWidget* parent)
    : QDialog(parent),
      refused_(new QLabel(this)),
      label_res_name_(new QLabel(this)),
      res_name_(new QLabel(this)),
      label_realm_(new QLabel(this)),
      realm_(new QLabel(this)),
      label_login_(new QLabel(this)),
      edit_login_(new QLineEdit(this)),
      label_password_(new QLabel(this)),
      edit_password_(new QLineEdit(this)),
      button_ok_(new QPushButton("OK", this)),
      button_cancel_(new QPushButton("Cancel", this)) {
    setObjectName("Login");
    refused_->setObjectName("LoginRefused");
    label_res_name_->setObjectName("LabelResName");
    res_name_->setObjectName("ResName");
    label_realm_->setObjectName("LabelRealm");
    realm_->setObjectName("Realm");
    label_login_->setObjectName("LabelLogin");
    edit_login_->setObjectName("EditLogin");
    label_password_->setObjectName("LabelPassword");
    edit_password_->setObjectName("EditPassword");
    button_ok_->setObjectName("ButtonOK");
    button_cancel_->setObjectName("ButtonCancel");

    setModal(true);
    // Every label shows its text as it is: the address and the realm are the server's words.
    for (QLabel* label : {refused_, label_res_name_, res_name_, label_realm_, realm_, label_login_, label_password_})
        label->setTextFormat(Qt::PlainText);
    // An address is shown whole; it may be long, so it wraps rather than widening the dialog.
    res_name_->setWordWrap(true);
    res_name_->setMinimumWidth(260);
    res_name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The realm is wrapped like the address.
    realm_->setWordWrap(true);
    realm_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    refused_->setWordWrap(true);
    refused_->setVisible(false);
    edit_password_->setEchoMode(QLineEdit::Password);
    // Every character of the password shows as "*", whatever the style's own mask is.
    edit_password_->setStyleSheet("lineedit-password-character: 42");
    button_ok_->setDefault(true);
    button_ok_->setAutoDefault(true);
    button_cancel_->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(refused_, 0, 0, 1, 2);
    grid->addWidget(label_res_name_, 1, 0, Qt::AlignTop);
    grid->addWidget(res_name_, 1, 1);
    grid->addWidget(label_realm_, 2, 0, Qt::AlignTop);
    grid->addWidget(realm_, 2, 1);
    grid->addWidget(label_login_, 3, 0);
    grid->addWidget(edit_login_, 3, 1);
    grid->addWidget(label_password_, 4, 0);
    grid->addWidget(edit_password_, 4, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_ok_);
    buttons->addWidget(button_cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(button_ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(button_cancel_, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

void TLogin::FormCreate() {
    setWindowTitle(Translated("Enter Password"));
    label_res_name_->setText(Translated("Resource:"));
    label_realm_->setText(Translated("Realm:"));
    refused_->setText(Translated(kLoginRefusedText));
    label_login_->setText(Translated("Login:"));
    label_password_->setText(Translated("Password:"));
}

void TLogin::SetQuestion(const LoginQuestion& question) {
    res_name_->setText(QString::fromStdString(question.resource));
    realm_->setText(QString::fromStdString(question.realm));
    label_realm_->setVisible(!question.realm.empty());
    realm_->setVisible(!question.realm.empty());
    refused_->setVisible(question.refused);
    // Only what was typed for this very server: one Enter must never send one server's password
    // to another.
    server_ = ServerOf(question.resource);
    const auto typed = typed_.find(server_);
    edit_login_->setText(typed != typed_.end() ? typed->second.first : QString());
    edit_password_->setText(typed != typed_.end() ? typed->second.second : QString());
    // After a refusal the password is the likely mistake: it is selected, ready to be typed again.
    QLineEdit* first = question.refused && !edit_login_->text().isEmpty() ? edit_password_ : edit_login_;
    first->setFocus();
    first->selectAll();
}

void TLogin::done(int result) {
    // Kept however the dialog ends, as the edits kept it before: for this server only.
    if (!server_.empty()) typed_[server_] = {edit_login_->text(), edit_password_->text()};
    QDialog::done(result);
}

LoginAnswer TLogin::Answer() const {
    LoginAnswer a;
    a.ok = result() == QDialog::Accepted;
    if (a.ok) {
        a.login = edit_login_->text().toStdString();
        a.password = edit_password_->text().toStdString();
    }
    return a;
}

}  // namespace skiffrail
