// TSetPasswordForm ("Protect document"): switches the password protection
// of a project on or off. The project keeps only a verifier of its
// password, so the dialog never shows a password: with protection on, an
// empty edit keeps the current password and a typed one (entered twice)
// replaces it.
//
// Threads: the GUI thread only.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;

namespace tessarine {

class TSetPasswordForm final : public QDialog {
    Q_OBJECT
public:
    // `protectedNow`: the project has a password.
    explicit TSetPasswordForm(bool protectedNow, QWidget* parent = nullptr);

    // Whether OK asks for a change of the protection.
    bool Changed() const;
    bool Protect() const;
    // The new password (only meaningful when Protect() and Changed()).
    std::string Password() const;
    // The error OK would show; empty when the input is complete.
    std::string Error() const;

    QCheckBox* ProtectBox() const { return Protect_; }
    QLineEdit* PasswordEdit() const { return Edit_; }
    QLineEdit* RepeatEdit() const { return Repeat_; }

    void accept() override;

private:
    void UpdateEdits();

    bool ProtectedNow_;
    QCheckBox* Protect_;
    QLineEdit* Edit_;
    QLineEdit* Repeat_;
};

}  // namespace tessarine
