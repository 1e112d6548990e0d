/*
 * Asks the user for site credentials and returns them to the lookup that wanted them.
 * InstallLoginPrompt registers a callback; each call on the main thread builds a modal form, runs
 * it and returns what Answer reads from the widgets. Answer therefore belongs after exec has ended
 * and before the form is destroyed. The callback keeps a reference to the loop, so the loop must
 * live as long as the callback can be called.
 */
#include "shell/auth_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/header_band.h"

namespace tessarine {

TOvelAuthForm::TOvelAuthForm(const std::string& title, const TAuthorizations& choices, QWidget* parent)
    : QDialog(parent),
      User_(new QComboBox(this)),
      Password_(new QLineEdit(this)),
      DoNotPrompt_(new QCheckBox(QStringLiteral("Do not prompt for password"), this)),
      SavePassword_(new QCheckBox(QStringLiteral("Save the password"), this)) {
    setObjectName(QStringLiteral("TOvelAuthForm"));
    setWindowTitle(QStringLiteral("Login"));
    User_->setEditable(true);
    User_->setObjectName(QStringLiteral("user"));
    Password_->setObjectName(QStringLiteral("password"));
    Password_->setEchoMode(QLineEdit::Password);
    // The known logins: choosing one fills in its password.
    std::vector<std::string> passwords;
    // Item i of the box and passwords[i] belong to the same login, so both must be filled in the
    // same order.
    for (int i = 0; i < choices.Count(); ++i) {
        const TAuthorization& login = choices.Get(i);
        User_->addItem(QString::fromStdString(login.User()));
        passwords.push_back(login.Password());
    }
    // The first item added becomes current; clearing the text keeps its name from showing beside
    // an empty password.
    User_->setCurrentText(QString());
    // The lambda holds its own copy of the passwords, since the vector ends with the constructor.
    // A typed name can enter the box after the known logins: with two known, index 2 fails the
    // check and the password stays as it is.
    connect(User_, &QComboBox::activated, this, [this, passwords](int index) {
        if (index >= 0 && index < static_cast<int>(passwords.size())) {
            Password_->setText(QString::fromStdString(passwords[static_cast<size_t>(index)]));
        }
    });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&User name :"), User_);
    form->addRow(QStringLiteral("&Password :"), Password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Ok"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(new THeaderBand(QString::fromStdString(title),
                                      QStringLiteral("The server requires a user name and a password"), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 6, 14, 0);
    body->addLayout(form);
    body->addWidget(DoNotPrompt_);
    body->addWidget(SavePassword_);
    body->addWidget(buttons);
    layout->addLayout(body);
    setMinimumWidth(380);
}

TLoginPromptAnswer TOvelAuthForm::Answer() const {
    TLoginPromptAnswer answer;
    answer.Ok = result() == QDialog::Accepted;
    // After Cancel the typed values and the ticks are left out of the answer.
    if (!answer.Ok) return answer;
    answer.User = User_->currentText().toStdString();
    answer.Password = Password_->text().toStdString();
    answer.DoNotPrompt = DoNotPrompt_->isChecked();
    answer.SavePassword = SavePassword_->isChecked();
    return answer;
}

void InstallLoginPrompt(IMainLoop& loop) {
    SetLoginPrompt([&loop](const std::string& title, const TAuthorizations& choices) {
        // Comes before the form is built, as Qt widgets may be created on the GUI thread only.
        if (!loop.IsMainThread()) return TLoginPromptAnswer{};
        TOvelAuthForm form(title, choices, QApplication::activeWindow());
        form.exec();
        return form.Answer();
    });
}

}  // namespace tessarine
