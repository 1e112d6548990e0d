/*
 * Builds the dialog that decides where incoming links go, and keeps the whole decision in its
 * widgets: two pairs of radio buttons, the project list, the file name and the URL editor. A
 * caller fills it through SetOpenProjects and AddURL, and reads Choice and the matching getter
 * after OK. OK runs through accept, which closes the dialog only when Errors finds nothing to
 * report; Cancel skips that check.
 */
#include "shell/integration_act_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/core_dialogs.h"
#include "shell/help.h"
#include "shell/message_dialog.h"
#include "shell/url_list_editor.h"

namespace tessarine {

// Members are initialised in the order the class declares them, so Panel_ has to stay declared
// before the four widgets that take it as their parent.
TIntegrationActForm::TIntegrationActForm(QWidget* parent)
    : QDialog(parent),
      NewProject_(new QRadioButton(QStringLiteral("Create a new download project"), this)),
      Append_(new QRadioButton(QStringLiteral("Append to an existing project"), this)),
      Panel_(new QWidget(this)),
      OpenProject_(new QRadioButton(QStringLiteral("The project is already open:"), Panel_)),
      Projects_(new QComboBox(Panel_)),
      FileChoice_(new QRadioButton(QStringLiteral("Select the project from my hard drive:"), Panel_)),
      File_(new QLineEdit(Panel_)),
      AddToStart_(new QCheckBox(QStringLiteral("Add to the selected project's start URLs"), this)),
      Editor_(new TUrlListEditor(this)) {
    // TLanguageHook starts its record names with this name, so the title is looked up as
    // "TIntegrationActForm.Caption". The children have no object names here and are found by their
    // own text, as in "TIntegrationActForm.~Append to an existing project.Caption"; rewording a
    // caption therefore changes its record name too.
    setObjectName(QStringLiteral("TIntegrationActForm"));
    setWindowTitle(QStringLiteral("Add page to project wizard"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("<b>New page links </b><br>Select destination project"), this));
    layout->addWidget(NewProject_);
    layout->addWidget(Append_);
    auto* panel = new QGridLayout(Panel_);
    panel->addWidget(OpenProject_, 0, 0);
    panel->addWidget(Projects_, 0, 1);
    panel->addWidget(FileChoice_, 1, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(File_);
    auto* browse = new QPushButton(QStringLiteral("..."), Panel_);
    fileRow->addWidget(browse);
    panel->addLayout(fileRow, 1, 1);
    layout->addWidget(Panel_);
    AddToStart_->setChecked(true);
    layout->addWidget(AddToStart_);

    // The only stretch factor in the layout: spare height goes to the URL list.
    layout->addWidget(Editor_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("&Help"));
    RegisterHelpPage(*this, htNextStep, buttons->button(QDialogButtonBox::Help));
    layout->addWidget(buttons);

    auto* target = new QButtonGroup(this);
    target->addButton(NewProject_);
    target->addButton(Append_);
    auto* where = new QButtonGroup(this);
    where->addButton(OpenProject_);
    where->addButton(FileChoice_);
    NewProject_->setChecked(true);
    OpenProject_->setChecked(true);
    // One connection covers both directions, because choosing NewProject_ unchecks Append_ through
    // their group and that toggles it as well. The starting state causes no toggle of Append_,
    // hence the direct UpdatePanel call at the end.
    connect(Append_, &QRadioButton::toggled, this, [this]() { UpdatePanel(); });
    connect(browse, &QPushButton::clicked, this, [this]() {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Select project"), File_->text(),
                                                          DialogFilter("Tessarine document|*.tsw"));
        // A cancelled file dialog returns an empty name, which must change neither the path nor
        // the choice. A picked file also selects the file option, sparing the user a second click.
        if (!file.isEmpty()) {
            File_->setText(file);
            FileChoice_->setChecked(true);
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &TIntegrationActForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    UpdatePanel();
}

void TIntegrationActForm::UpdatePanel() {
    Panel_->setEnabled(Append_->isChecked());
    // The width the user has set is kept; only the height switches, to 490 for appending and 310
    // for a new project.
    resize(width(), Append_->isChecked() ? 490 : 310);
}

void TIntegrationActForm::AddURL(const std::string& url) {
    if (url.empty() || Editor_->List()->IndexOfURL(url) >= 0) return;
    Editor_->List()->addItem(QString::fromStdString(url));
}

std::vector<std::string> TIntegrationActForm::URLs() const { return Editor_->URLs(); }

void TIntegrationActForm::SetOpenProjects(const std::vector<std::string>& entries) {
    // Clearing first lets a later call replace the list, and keeps a combo index equal to the
    // position in `entries`.
    Projects_->clear();
    for (const std::string& entry : entries) Projects_->addItem(QString::fromStdString(entry));
    if (entries.empty()) {
        OpenProject_->setChecked(false);
        // A child disabled by itself stays disabled when Panel_ is enabled again, so UpdatePanel
        // cannot bring this option back.
        OpenProject_->setEnabled(false);
        // Checking the other button is what moves the choice, since Qt does not let the checked
        // button of an exclusive group be unchecked directly.
        FileChoice_->setChecked(true);
    } else {
        OpenProject_->setEnabled(true);
        OpenProject_->setChecked(true);
        Projects_->setCurrentIndex(0);
    }
}

TIntegrationActForm::TChoice TIntegrationActForm::Choice() const {
    // NewProject_ is asked first because the buttons in the disabled panel keep their check marks.
    if (NewProject_->isChecked()) return icNewProject;
    return OpenProject_->isChecked() ? icOpenProject : icProjectFile;
}

int TIntegrationActForm::OpenProjectIndex() const { return Projects_->currentIndex(); }
// Trimming makes a name of blanks count as empty in Errors.
std::string TIntegrationActForm::ProjectFile() const { return File_->text().trimmed().toStdString(); }
bool TIntegrationActForm::AddToStartURLs() const { return AddToStart_->isChecked(); }

std::string TIntegrationActForm::Errors() const {
    if (Choice() == icNewProject) return {};
    std::string errors;
    // Counts only the errors found, so the lines are numbered without gaps: a missing file name
    // and a bad URL give 1 and 2, a bad URL alone gives 1. For a new project the URLs are not
    // checked at all.
    int number = 0;
    if (Choice() == icOpenProject && Projects_->currentIndex() < 0) {
        errors += std::to_string(++number) + ". You must select an already open project from list.\n";
    }
    if (Choice() == icProjectFile && ProjectFile().empty()) {
        errors += std::to_string(++number) + ". You must select a file name for this download project.\n";
    }
    if (!Editor_->Validate()) {
        errors += std::to_string(++number) +
                  ". No Start URL defined or one of the Start URL's is not valid. Please delete or correct invalid "
                  "URL's (marked in red).\n";
    }
    return errors;
}

void TIntegrationActForm::accept() {
    const std::string errors = Errors();
    if (!errors.empty()) {
        ShowMessageBox(errors, mtError, {mbOK}, "Please correct the following errors");
        // Returning without the base call keeps the dialog open with everything the user entered.
        return;
    }
    QDialog::accept();
}

}  // namespace tessarine
