// The program's answers to the questions the core asks through its hooks:
// the confirmations, the busy indicator, the countdown and the dialing
// window of the options, the project
// document's save dialog, "Write Error" box and password gate (with the
// "Open document" dialog, TDocPassForm), and the export's questions and
// destination choosers. Every answer goes through the message dialog or a
// file dialog.
//
// GUI thread only (the core calls its hooks there).
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "export/deploy_types.h"
#include "options/options.h"
#include "document/document.h"

class QLineEdit;

namespace tessarine {

// A Yes/No confirmation with "&Don't show me this again".
TConfirmAnswer AnswerConfirmation(const TConfirmQuestion& question);
// The options' confirmations, busy indicator, countdown and dialing windows.
void InstallOptionsDialogs(TOvelOptions& options);
// The document's save dialog (starting in its download folder), its write
// error box (OK retries) and its password gate; `parent` centres the dialogs.
void InstallDocumentDialogs(TOvelDocument& document, QWidget* parent);
// The export's questions and destination choosers.
TDeployAnswer AskDeployQuestion(const TDeployQuestion& question);
std::optional<std::string> ChooseDeployDestination(const TDeployChooser& request);

// "Open document": asks for the password of a protected project.
class TDocPassForm final : public QDialog {
    Q_OBJECT
public:
    explicit TDocPassForm(const std::string& attempt, QWidget* parent = nullptr);
    std::string Password() const;
    QLineEdit* PasswordEdit() const { return Edit_; }

private:
    QLineEdit* Edit_;
};

// The password gate: true when `fileName` may be opened (no password, or the
// right one typed). Any error but a missing or wrong password is raised as
// an error with its text.
bool PasswordGate(const std::string& fileName, QWidget* parent);

// A filter of the core ("Tessarine Solution|*.tsw") in the file dialogs' form.
QString DialogFilter(const std::string& filter);

}  // namespace tessarine
