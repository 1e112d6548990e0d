/*
 * Builds the dialog for a project's password protection and judges what the user entered. The
 * check box drives the dialog: its toggles enable or disable both password edits, and Changed(),
 * Error() and Protect() read its state back. Together with the flag given at construction it tells
 * apart switching protection on, switching it off, replacing the password and leaving it as it is.
 * Nothing is applied here: the caller reads the answers from the widgets. OK passes through
 * accept(), which keeps the dialog open while Error() has something to say.
 */
#include "shell/set_password_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/header_band.h"
#include "shell/help.h"
#include "shell/message_dialog.h"

namespace tessarine {

TSetPasswordForm::TSetPasswordForm(bool protectedNow, QWidget* parent)
    : QDialog(parent),
      ProtectedNow_(protectedNow),
      Protect_(new QCheckBox(QStringLiteral("Password protect web document"), this)),
      Edit_(new QLineEdit(this)),
      Repeat_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("TSetPasswordForm"));
    setWindowTitle(QStringLiteral("Protect document"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(new THeaderBand(QStringLiteral("Set Password"), QStringLiteral("Password protect your download"), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 8, 14, 0);
    // A disabled label is drawn in the palette's grey, so no colour is set by hand.
    const auto wrapped = [this, body](const QString& text, bool grey) {
        auto* label = new QLabel(text, this);
        label->setWordWrap(true);
        label->setEnabled(!grey);
        body->addWidget(label);
    };
    wrapped(QStringLiteral("Use this option if you want to protect you web archive using a password. To open the web "
                           "archive you have to use selected password."),
            false);
    body->addWidget(Protect_);
    auto* form = new QFormLayout;
    for (QLineEdit* edit : {Edit_, Repeat_}) edit->setEchoMode(QLineEdit::Password);
    Edit_->setObjectName(QStringLiteral("password"));
    Repeat_->setObjectName(QStringLiteral("passwordAgain"));
    if (protectedNow) {
        Edit_->setPlaceholderText(QStringLiteral("leave empty to keep the current password"));
    }
    form->addRow(QStringLiteral("Type the password :"), Edit_);
    form->addRow(QStringLiteral("Type it again :"), Repeat_);
    body->addLayout(form);
    wrapped(QStringLiteral("(Please save the document in order to apply the password protection setting.)"), true);
    wrapped(QStringLiteral("The password only guards opening the project in Tessarine: the pages and files inside the "
                           "project file are not encrypted, and the password itself is not kept in the file (only a "
                           "value to check it against)."),
            true);
    layout->addLayout(body);
    auto* buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(14, 0, 14, 0);
    QPushButton* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    RegisterHelpPage(*this, htProjectSecurity);
    layout->addWidget(buttons);
    // Goes to this class's accept(), so Error() is checked before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &TSetPasswordForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Protect_, &QCheckBox::toggled, this, &TSetPasswordForm::UpdateEdits);
    Protect_->setChecked(protectedNow);
    // setChecked(false) on a new box changes nothing and so emits no toggled; without this call
    // the edits would start enabled for an unprotected project.
    UpdateEdits();
    setMinimumWidth(440);
}

// Only disables the edits: text typed before the box was cleared stays in them, so Password() can
// return it although Protect() is false.
void TSetPasswordForm::UpdateEdits() {
    Edit_->setEnabled(Protect_->isChecked());
    Repeat_->setEnabled(Protect_->isChecked());
}

bool TSetPasswordForm::Protect() const { return Protect_->isChecked(); }

// With the box off, only a project that had a password changes. With it on, an empty edit means
// "keep the current one", which is no change for a protected project.
bool TSetPasswordForm::Changed() const {
    if (!Protect()) return ProtectedNow_;
    return !Edit_->text().isEmpty() || !ProtectedNow_;
}

std::string TSetPasswordForm::Password() const { return Edit_->text().toStdString(); }

// An empty first edit passes only for a protected project. The comparison still runs then, so text
// in the second edit alone is reported as a mismatch.
std::string TSetPasswordForm::Error() const {
    if (!Protect()) return {};
    if (Edit_->text().isEmpty() && !ProtectedNow_) return "Please type the password you want to protect the project with.";
    if (Edit_->text() != Repeat_->text()) return "The two passwords you have typed do not match. Please type them again.";
    return {};
}

void TSetPasswordForm::accept() {
    const std::string error = Error();
    if (!error.empty()) {
        ShowMessageBox(error, mtWarning, {mbOK}, "Protect document");
        return;
    }
    QDialog::accept();
}

}  // namespace tessarine
