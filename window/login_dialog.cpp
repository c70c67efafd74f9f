#include "window/login_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/translate.h"

namespace skiffrail {

namespace {

QString Translated(const char* text) { return QString::fromStdString(TranslateText(text)); }

}  // namespace

TLogin::TLogin(QWidget* parent)
    : QDialog(parent),
      label_res_name_(new QLabel(this)),
      res_name_(new QLabel(this)),
      label_login_(new QLabel(this)),
      edit_login_(new QLineEdit(this)),
      label_password_(new QLabel(this)),
      edit_password_(new QLineEdit(this)),
      button_ok_(new QPushButton("OK", this)),
      button_cancel_(new QPushButton("Cancel", this)) {
    setObjectName("Login");
    label_res_name_->setObjectName("LabelResName");
    res_name_->setObjectName("ResName");
    label_login_->setObjectName("LabelLogin");
    edit_login_->setObjectName("EditLogin");
    label_password_->setObjectName("LabelPassword");
    edit_password_->setObjectName("EditPassword");
    button_ok_->setObjectName("ButtonOK");
    button_cancel_->setObjectName("ButtonCancel");

    setModal(true);
    // An address is shown whole; it may be long, so it wraps rather than widening the dialog.
    res_name_->setTextFormat(Qt::PlainText);
    res_name_->setWordWrap(true);
    res_name_->setMinimumWidth(260);
    res_name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    edit_password_->setEchoMode(QLineEdit::Password);
    // Every character of the password shows as "*", whatever the style's own mask is.
    edit_password_->setStyleSheet("lineedit-password-character: 42");
    button_ok_->setDefault(true);
    button_ok_->setAutoDefault(true);
    button_cancel_->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(label_res_name_, 0, 0, Qt::AlignTop);
    grid->addWidget(res_name_, 0, 1);
    grid->addWidget(label_login_, 1, 0);
    grid->addWidget(edit_login_, 1, 1);
    grid->addWidget(label_password_, 2, 0);
    grid->addWidget(edit_password_, 2, 1);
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
    label_login_->setText(Translated("Login:"));
    label_password_->setText(Translated("Password:"));
}

void TLogin::SetResource(const std::string& resource) {
    res_name_->setText(QString::fromStdString(resource));
    edit_login_->setFocus();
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
