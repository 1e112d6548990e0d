// TMainForm: new projects from the new project dialog and the wizards, the
// configuration wizard of an open project, and its password.
#include <QAction>

#include "foundation/password_verifier.h"
#include "options/default_template.h"
#include "options/templates.h"
#include "shell/busy_window.h"
#include "shell/configure_form.h"
#include "shell/configure_pages.h"
#include "shell/main_form.h"
#include "shell/message_dialog.h"
#include "shell/new_project_form.h"
#include "shell/set_password_form.h"
#include "shell/template_forms.h"
#include "shell/url_list_editor.h"
#include "shell/url_select_form.h"
#include "shell/welcome_panel.h"
#include "shell/wizard_form.h"

namespace tessarine {

// Builds one group per open project in Documents_ order, then a last group with the visited pages
// of all windows together. That last group is added even when empty, so two open projects give
// three groups. A page visited in two windows appears twice.
std::vector<TLinkGroup> TMainForm::OpenLinkGroups() const {
    std::vector<TLinkGroup> groups;
    TLinkGroup visited{"Pages visited in the built-in browser", {}};
    for (int i = 0; i < Documents_->Count(); ++i) {
        TWWWDocForm* window = Documents_->Items(i);
        // The group is built inside the callback and returned by value, so it can be used after
        // the settings are no longer held.
        TLinkGroup group = window->Engine().ReadSettings([](const TProjectSettings& settings) {
            return TLinkGroup{"Project \"" + settings.General().ProjectName() + "\"", settings.General().BaseURL()};
        });
        groups.push_back(std::move(group));
        for (const std::string& page : window->Visited()) visited.Links.push_back(page);
    }
    groups.push_back(std::move(visited));
    return groups;
}

// Sets up a window but does not dock it: the caller must follow with Documents_->Dock, or with
// Documents_->Discard when the user cancels. The order of the steps decides which value wins:
// default values first, then name and URLs, then the template, then the build switches.
TWWWDocForm& TMainForm::CreateProjectWindow(const TNewProjectValues& values) {
    TWWWDocForm& window = Documents_->NewProjectWindow();
    TOvelDownload& engine = window.Engine();
    engine.ChangeSettings([&values](TProjectSettings& settings) {
        ApplyDefaultTemplateValues(settings);
        settings.General().SetProjectName(values.ProjectName);
        settings.General().SetBaseURL(values.URLs);
    });
    if (!values.TemplateName.empty()) {
        // A template that fails to load does not stop the creation. The window keeps the defaults,
        // name and URLs set above, and the steps below still run.
        try {
            window.Doc().ApplyTemplate(values.TemplateName);
        } catch (const std::exception& error) {
            ShowMessageBox("Unable to load the template \"" + values.TemplateName + "\": " + error.what(), mtError,
                           {mbOK}, "Template");
        }
    }
    // Set after the template, so the choices made in the dialog replace whatever the template
    // stored for these three switches.
    engine.ChangeSettings([&values](TProjectSettings& settings) {
        settings.System().SetBuildAllTree(values.BuildReadyTree);
        settings.System().SetBuildIgnored(values.BuildIgnored);
        settings.System().SetBuildEmails(values.BuildEmails);
    });
    if (!values.FileName.empty()) window.Doc().SetDocName(values.FileName);
    return window;
}

void TMainForm::ShowNewProjectDialog(bool templateOnly) {
    TNewProjectForm dialog(&Options_, Templates_.get(), this);
    dialog.Editor().LinkSource = [this]() { return OpenLinkGroups(); };
    if (templateOnly) dialog.ShowTemplatePageOnly();
    if (dialog.exec() != QDialog::Accepted) return;
    const TNewProjectValues values = dialog.Values();
    // Handed over before a window is made here, because NewProjectFromWizard makes its own; going
    // on below would leave the user with two.
    if (dialog.Page() == TNewProjectForm::npStandard && dialog.ProjectType() == TNewProjectForm::ptWizard) {
        NewProjectFromWizard(values, true);
        return;
    }
    SetBusy(true);
    TWWWDocForm& window = CreateProjectWindow(values);
    Documents_->Dock(window);
    SyncTabs();
    SetBusy(false);
    if (dialog.Page() == TNewProjectForm::npTemplate) return;
    TNewProjectActForm next(this);
    // Cancelling this second dialog keeps the new project, which is already docked; it just
    // neither starts the download nor opens the properties.
    if (next.exec() != QDialog::Accepted) return;
    if (next.DownloadNow()) {
        window.Resume();
    } else {
        Command("ViewProperties")->trigger();
    }
}

// Runs the wizard directly on the engine of a new window that is not docked yet. Cancelling
// therefore needs no undoing of settings: the whole window is discarded and the result is null,
// which callers must expect.
TWWWDocForm* TMainForm::NewProjectFromWizard(const TNewProjectValues& values, bool startNow) {
    TWWWDocForm& window = CreateProjectWindow(values);
    TWizardForm wizard(window.Engine(), &Options_, this);
    wizard.setWindowTitle(QStringLiteral("New project wizard"));
    wizard.Editor().LinkSource = [this]() { return OpenLinkGroups(); };
    // Preselects the download as the next step. ShowNewProjectDialog asks for this;
    // ShowLinksFromBrowser does not.
    if (startNow) wizard.SetNextStep(TWizardForm::wnDownloadNow);
    if (wizard.exec() != QDialog::Accepted) {
        Documents_->Discard(window);
        SyncTabs();
        return nullptr;
    }
    SetBusy(true);
    Documents_->Dock(window);
    SyncTabs();
    SetBusy(false);
    RunWizardStep(window, wizard.NextStep());
    return &window;
}

// Unlike NewProjectFromWizard, this works on a project that is already docked, so cancelling
// simply returns and leaves the window open.
void TMainForm::RunConfigurationWizard() {
    TWWWDocForm* window = Documents_->Active();
    if (window == nullptr) return;
    TWizardForm wizard(window->Engine(), &Options_, this);
    wizard.Editor().LinkSource = [this]() { return OpenLinkGroups(); };
    if (wizard.exec() != QDialog::Accepted) return;
    SyncTabs();
    RunWizardStep(*window, wizard.NextStep());
}

void TMainForm::RunProperties() {
    TWWWDocForm* window = Documents_->Active();
    if (window == nullptr) return;
    // Busy covers the building of the dialog and is switched off before exec, so that the user can
    // work in it.
    SetBusy(true);
    TConfigureForm dialog(window->Engine(), this);
    dialog.General().Editor().LinkSource = [this]() { return OpenLinkGroups(); };
    SetBusy(false);
    if (dialog.exec() != QDialog::Accepted) return;
    // Edited deleted links are applied in a step of their own after the dialog is accepted, and
    // skipped when the list was not touched.
    if (dialog.DeletedChanged()) {
        SetBusy(true);
        ApplyDeletedLinks(window->Engine(), dialog.DeletedLines());
        SetBusy(false);
    }
    window->Doc().SetChanged(true);
    SyncTabs();
}

void TMainForm::ApplyTemplateToActive() {
    TWWWDocForm* window = Documents_->Active();
    if (window == nullptr) return;
    TTemplatesForm dialog(*Templates_, this);
    if (dialog.exec() != QDialog::Accepted || dialog.TemplateName().empty()) return;
    try {
        window->Doc().ApplyTemplate(dialog.TemplateName());
    } catch (const std::exception& error) {
        ShowMessageBox("Unable to load the template \"" + dialog.TemplateName() + "\": " + error.what(), mtError,
                       {mbOK}, "Template");
        // Leaves before SetChanged, so a template that failed to load does not mark the document
        // as changed.
        return;
    }
    window->Doc().SetChanged(true);
    SyncTabs();
}

void TMainForm::SaveActiveAsTemplate() {
    TWWWDocForm* window = Documents_->Active();
    if (window == nullptr) return;
    TSaveTemplateForm dialog(*Templates_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!window->Doc().SaveAsTemplate(dialog.TemplateName())) {
        ShowMessageBox("Unable to save the template \"" + dialog.TemplateName() + "\" in " +
                           Templates_->TemplateFolder() + ".",
                       mtError, {mbOK}, "Template");
    }
}

// Carries out the step chosen on the wizard's last page. A step other than these two does nothing,
// and the project just stays open.
void TMainForm::RunWizardStep(TWWWDocForm& window, int step) {
    switch (step) {
        case TWizardForm::wnDownloadNow: window.Resume(); break;
        case TWizardForm::wnAdvanced: Command("ViewProperties")->trigger(); break;
        default: break;
    }
}

void TMainForm::ProtectActiveProject() {
    TWWWDocForm* window = Documents_->Active();
    if (window == nullptr) return;
    TOvelDownload& engine = window->Engine();
    const bool protectedNow =
        engine.ReadSettings([](const TProjectSettings& settings) { return settings.General().HasPassword(); });
    TSetPasswordForm dialog(protectedNow, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.Changed()) return;
    // The slow verifier is made here, not while the engine's settings are held.
    std::string verifier = dialog.Protect() ? MakePasswordVerifier(dialog.Password()) : std::string();
    engine.ChangeSettings([&verifier](TProjectSettings& settings) {
        settings.General().SetPasswordVerifier(std::move(verifier));
    });
    window->Doc().SetChanged(true);
}

}  // namespace tessarine
