/*
 * Turns the core's questions into modal dialogs and their results back into the core's own answer
 * types. The two Install functions store callbacks in the options and the document, which call
 * them later when they need an answer; the deploy functions have the same shape but are plain
 * functions to be passed on. Message questions go through ShowMessageBox or ShowConfirmBox, and
 * file choices through QFileDialog, with DialogFilter translating the filter text. PasswordGate
 * alone loops: it tries to read the file, asks through TDocPassForm and tries again.
 */
#include "shell/core_dialogs.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "document/quick_doc_reader.h"
#include "shell/busy_window.h"
#include "shell/connection_windows.h"
#include "shell/header_band.h"
#include "shell/message_dialog.h"

namespace tessarine {

// ShowConfirmBox clears showAgain when the user ticks the box, so the second field of the answer
// is its inverse: Yes with the tick gives {true, true}. Any result other than Yes counts as a
// refusal.
TConfirmAnswer AnswerConfirmation(const TConfirmQuestion& question) {
    bool showAgain = true;
    const int result = ShowConfirmBox(question.Text, mtConfirmation, {mbYes, mbNo}, showAgain, question.Caption);
    return {result == mrYes, !showAgain};
}

void InstallOptionsDialogs(TOvelOptions& options) {
    options.Questions().Confirm = AnswerConfirmation;
    options.Questions().SetBusy = [](bool busy) { SetBusy(busy); };
    InstallConnectionWindows(options);
}

QString DialogFilter(const std::string& filter) {
    // "Name|pattern|Name|pattern" becomes "Name (pattern);;Name (pattern)".
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList entries;
    // Parts are taken in pairs, and a last name without a pattern is dropped: "A|*.a|B" yields one
    // entry. An empty filter yields an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates the patterns of one entry by spaces, so "Pages|*.htm;*.html" becomes "Pages
        // (*.htm *.html)".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The two-argument arg() fills both places in one pass, so a "%2" inside a name is not
        // taken for a placeholder.
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return entries.join(QStringLiteral(";;"));
}

// The callbacks keep `parent` as a raw pointer, so it must still be alive whenever the document
// calls them. The save callback also refers to the document itself and reads its name at the time
// of the question, not at installation.
void InstallDocumentDialogs(TOvelDocument& document, QWidget* parent) {
    document.SaveDialog = [parent, &document](const TDocSaveDialog& request) -> std::optional<std::string> {
        QFileDialog dialog(parent, QStringLiteral("Save As"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(DialogFilter(request.Filter));
        dialog.setDefaultSuffix(QString::fromStdString(request.DefaultExt));
        // A project that has a file is saved beside it by default; only a
        // new one starts in the download folder.
        const QFileInfo current(QString::fromStdString(document.DocName()));
        // The folder must still exist. For "/work/site.tsw" the dialog opens in /work with
        // site.tsw selected; if /work has been removed, the request's folder and file name are
        // used instead.
        const bool hasFile = document.DocName() != TOvelDocument::kUntitled && current.absoluteDir().exists();
        dialog.setDirectory(hasFile ? current.absolutePath() : QString::fromStdString(request.InitialDir));
        dialog.selectFile(hasFile ? current.fileName() : QString::fromStdString(request.FileName));
        // QFileDialog asks before overwriting by default, so the option is set just to switch that
        // off.
        if (!request.OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    };
    document.ErrorBox = [parent](const std::string& caption, const std::string& text) {
        TMessagePlacement placement;
        placement.Parent = parent;
        // OK alone means retry; every other result gives up.
        return ShowMessageBox(text, mtError, {mbOK, mbCancel}, caption, 0, placement) == mrOk;
    };
    document.PasswordGate = [parent](const std::string& fileName) { return PasswordGate(fileName, parent); };
}

TDeployAnswer AskDeployQuestion(const TDeployQuestion& question) {
    // The first values stand for what the tests below do not match: an error box with a single OK
    // button.
    TMsgDlgType type = mtError;
    if (question.Kind == TDeployDialogKind::Confirmation) type = mtConfirmation;
    if (question.Kind == TDeployDialogKind::Information) type = mtInformation;
    TMsgDlgButtons buttons{mbOK};
    if (question.Buttons == TDeployButtons::OKCancel) buttons = {mbOK, mbCancel};
    if (question.Buttons == TDeployButtons::YesNo) buttons = {mbYes, mbNo};
    switch (ShowMessageBox(question.Text, type, buttons, question.Caption)) {
        case mrYes: return edaYes;
        case mrNo: return edaNo;
        case mrOk: return edaOK;
        // Any result besides Yes, No and OK, Cancel among them, is reported as edaCancel.
        default: return edaCancel;
    }
}

std::optional<std::string> ChooseDeployDestination(const TDeployChooser& request) {
    QString chosen;
    if (request.Folder) {
        chosen = QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(request.Title),
                                                   QString::fromStdString(request.InitialPath));
    } else {
        QFileDialog dialog(nullptr, QString::fromStdString(request.Title));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(DialogFilter(request.Filter));
        QString suffix = QString::fromStdString(request.DefaultExt);
        // The extension may arrive as a pattern, while Qt wants the bare suffix: "*.zip" becomes
        // "zip".
        suffix.remove(QStringLiteral("*."));
        dialog.setDefaultSuffix(suffix);
        dialog.selectFile(QString::fromStdString(request.InitialPath));
        if (!request.OverwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().front();
        }
    }
    // Cancelling either chooser leaves `chosen` empty, so both ways end in the same "no
    // destination" answer.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

// The previous attempt is filled in, hidden by the echo mode, so a mistyped password can be
// corrected. Return in the field accepts like the Ok button. The child widgets belong to the
// dialog and go with it.
TDocPassForm::TDocPassForm(const std::string& attempt, QWidget* parent) : QDialog(parent), Edit_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("TDocPassForm"));
    setWindowTitle(QStringLiteral("Open document"));
    Edit_->setObjectName(QStringLiteral("password"));
    Edit_->setEchoMode(QLineEdit::Password);
    Edit_->setText(QString::fromStdString(attempt));
    auto* text = new QLabel(
        QStringLiteral("To open this project, please enter the password you set for it."), this);
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Ok"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Edit_, &QLineEdit::returnPressed, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    // The outer layout has no side margins, which lets the header band reach the edges; the body
    // below brings its own.
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(new THeaderBand(QStringLiteral("Password required"),
                                      QStringLiteral("The download you want to open is password protected"), this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 6, 14, 0);
    body->addWidget(text);
    body->addWidget(Edit_);
    body->addWidget(buttons);
    layout->addLayout(body);
    setMinimumWidth(400);
}

std::string TDocPassForm::Password() const { return Edit_->text().toStdString(); }

// The first pass reads with an empty password, so an unprotected file opens without any dialog. A
// protected one raises kPasswordRequired and leads straight to the form, while a wrong password
// shows the warning first. The loop ends on a successful read, on Cancel, or on another error.
bool PasswordGate(const std::string& fileName, QWidget* parent) {
    std::string attempt;
    for (;;) {
        TQuickDocReader reader;
        try {
            reader.Read(fileName, attempt);
            return true;
        } catch (const EQuickDocError& error) {
            const std::string what = error.what();
            // The reader's errors are told apart by their text, so these comparisons depend on it
            // raising exactly its own constants.
            if (what == TQuickDocReader::kInvalidPassword) {
                TMessagePlacement placement;
                placement.Parent = parent;
                ShowMessageBox("You have entered an invalid password. Please try again", mtWarning, {mbOK},
                               "Password required", 0, placement);
            } else if (what != TQuickDocReader::kPasswordRequired) {
                throw std::runtime_error(what);
            }
        }
        TDocPassForm form(attempt, parent);
        if (form.exec() != QDialog::Accepted) return false;
        attempt = form.Password();
    }
}

}  // namespace tessarine
