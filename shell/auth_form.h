// TOvelAuthForm: the "Login" dialog the project's site logins show when a
// server asks for credentials and the project is set to prompt: the server
// as title, the user name (with the logins already known for the protocol
// to choose from), the password, "Do not prompt for password" and "Save the
// password".
//
// InstallLoginPrompt makes it the process-wide login prompt. The prompt
// runs on the thread of the lookup, which the engine moves to the main
// thread; a lookup on another thread gets Cancel, as a window there would
// have to wait for the main thread while holding the lookup lock.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include "foundation/main_loop.h"
#include "settings/settings_passwords.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tessarine {

class TOvelAuthForm final : public QDialog {
    Q_OBJECT
public:
    TOvelAuthForm(const std::string& title, const TAuthorizations& choices, QWidget* parent = nullptr);

    TLoginPromptAnswer Answer() const;
    QComboBox* UserBox() const { return User_; }
    QLineEdit* PasswordEdit() const { return Password_; }
    QCheckBox* DoNotPromptBox() const { return DoNotPrompt_; }
    QCheckBox* SavePasswordBox() const { return SavePassword_; }

private:
    QComboBox* User_;
    QLineEdit* Password_;
    QCheckBox* DoNotPrompt_;
    QCheckBox* SavePassword_;
};

// Makes the "Login" dialog the prompt of every site-login lookup.
void InstallLoginPrompt(IMainLoop& loop);

}  // namespace tessarine
