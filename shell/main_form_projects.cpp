// TMainForm: opening, creating, closing and quitting; the recent list and
// its project tasks; links handed over from outside.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

#include <filesystem>

#include "checker/document_updater.h"
#include "foundation/log_sink.h"
#include "foundation/main_loop.h"
#include "foundation/url_functions.h"
#include "options/default_template.h"
#include "shell/busy_window.h"
#include "shell/core_dialogs.h"
#include "shell/instance_channel.h"
#include "shell/integration_act_form.h"
#include "shell/main_form.h"
#include "shell/message_dialog.h"
#include "shell/new_project_form.h"
#include "shell/tree_updater.h"
#include "shell/update_dialog.h"
#include "shell/url_list_editor.h"
#include "shell/url_select_form.h"
#include "shell/welcome_panel.h"
#include "warc/warc_import.h"

namespace tessarine {
namespace {

// The value of `name` in Name=Value lines, empty when absent.
std::string ValueOf(const std::vector<std::string>& lines, const std::string& name) {
    // The first matching line wins. The character right after the name must be '=', so "URL1" does
    // not match "URL10=x", nor "URL" the line "URLCount=3". The value runs to the end of the line,
    // so a URL with '=' in its query comes back whole.
    for (const std::string& line : lines) {
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '=') {
            return line.substr(name.size() + 1);
        }
    }
    return {};
}

// A count key's value; anything not a number counts as 0.
int CountOf(const std::vector<std::string>& lines, const std::string& name) {
    const std::string text = ValueOf(lines, name);
    // The limit of six digits keeps the largest value at 999999, which fits an int, so std::stoi
    // below cannot throw. A sign or a space also makes the result 0.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(text);
}

// Reads stem0 up to stem(count-1) and skips absent or empty ones. With URLCount=3 and lines for
// URL0 and URL2 the result has two values, in index order; a URL3 line would be ignored because
// the count ends before it.
std::vector<std::string> ListOf(const std::vector<std::string>& lines, const std::string& count,
                                const std::string& stem) {
    std::vector<std::string> values;
    const int n = CountOf(lines, count);
    for (int i = 0; i < n; ++i) {
        std::string value = ValueOf(lines, stem + std::to_string(i));
        if (!value.empty()) values.push_back(std::move(value));
    }
    return values;
}

// The file name without folder and last extension: "/work/site.v2.tsw" gives "site.v2".
std::string NameOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The URLs of the files whose check failed (no answer, a refusal).
std::vector<std::string> UncheckedFiles(TCheckedLinks& results) {
    std::vector<std::string> urls;
    for (int i = 0; i < results.Count(); ++i) {
        if (results.Get(i)->Action() == caCheckError) urls.push_back(results.Get(i)->Link().URL());
    }
    return urls;
}

}  // namespace

// ---------------------------------------------------------------- opening

TWWWDocForm* TMainForm::OpenProject(const std::string& path) {
    // A file that is already open is brought to the front instead of being loaded a second time;
    // the window index doubles as the tab index.
    const int open = Documents_->IndexOfFileName(path);
    if (open >= 0) {
        Pages_->setCurrentIndex(open);
        SyncTabs();
        return Documents_->Items(open);
    }
    SetBusy(true);
    TWWWDocForm& window = Documents_->NewProjectWindow();
    // The document is loaded into a window that is not docked yet. A failed load can then be
    // discarded without a tab having been added for it.
    const bool opened = window.OpenDocument(path);
    TWWWDocForm* result = nullptr;
    if (opened) {
        Documents_->Dock(window);
        SyncTabs();
        // A project leaves the recent list while it is open.
        RemoveRecent(path);
        result = &window;
    } else {
        Documents_->Discard(window);
        SyncTabs();
    }
    SetBusy(false);
    return result;
}

TWWWDocForm* TMainForm::OpenRecent(const std::string& path) { return OpenInNewWindow(path, true); }

// Loads the file into a new window without first looking for an open one, which is what
// OpenProject adds. With waitForTrees the window is docked after its trees are filled; otherwise
// they may still be filling when it appears.
TWWWDocForm* TMainForm::OpenInNewWindow(const std::string& path, bool waitForTrees) {
    SetBusy(true);
    TWWWDocForm& window = Documents_->NewProjectWindow();
    const bool opened = window.OpenDocument(path);
    TWWWDocForm* result = nullptr;
    if (opened) {
        if (waitForTrees) {
            // Runs the main loop from inside this call until both tree updaters report idle, so
            // other events are handled while it waits.
            Services_.Loop->ProcessUntil([&window]() {
                return window.AllTreeUpdater().Idle() && window.ReadyTreeUpdater().Idle();
            });
        }
        Documents_->Dock(window);
        SyncTabs();
        RemoveRecent(path);
        result = &window;
    } else {
        Documents_->Discard(window);
        SyncTabs();
    }
    SetBusy(false);
    return result;
}

TWWWDocForm& TMainForm::NewBlankProject() {
    SetBusy(true);
    TWWWDocForm& window = Documents_->NewProjectWindow();
    // The default values come first because the name and the three build switches below must
    // replace what they set.
    window.Engine().ChangeSettings([](TProjectSettings& settings) {
        ApplyDefaultTemplateValues(settings);
        settings.General().SetProjectName(std::string(TOvelDocument::kUntitled));
        settings.System().SetBuildAllTree(false);
        settings.System().SetBuildIgnored(true);
        settings.System().SetBuildEmails(false);
    });
    Documents_->Dock(window);
    SyncTabs();
    SetBusy(false);
    return window;
}

// Takes Name=Value lines: URLCount with URL0, URL1 and so on, and an optional ProjectName. Lines
// without usable URLs still give a project, but then start has no effect.
TWWWDocForm& TMainForm::NewProjectWithLinks(const std::vector<std::string>& parameters, bool start) {
    SetBusy(true);
    TWWWDocForm& window = Documents_->NewProjectWindow();
    const std::vector<std::string> urls = ListOf(parameters, "URLCount", "URL");
    std::string name = ValueOf(parameters, "ProjectName");
    // The name falls back in steps: the ProjectName line, then the server of the first URL, then
    // "New project", which also covers a URL from which no server name could be taken.
    if (name.empty() && !urls.empty()) name = ServerOf(urls.front(), true, false);
    if (name.empty()) name = "New project";
    window.Engine().ChangeSettings([&](TProjectSettings& settings) {
        ApplyDefaultTemplateValues(settings);
        settings.General().SetBaseURL(urls);
        settings.General().SetProjectName(name);
    });
    Documents_->Dock(window);
    SyncTabs();
    SetBusy(false);
    // Started after docking and with busy switched off, so the download begins in a window the
    // user can already see.
    if (start && !urls.empty()) window.Resume();
    return window;
}

// Asks for the archive and then for the project file to write. Cancelling either dialog ends the
// import before anything is read or written.
void TMainForm::ImportWebArchiveFile() {
    const std::string folder = Options_.Directories().DownDirectory();
    const QString archive =
        QFileDialog::getOpenFileName(this, QStringLiteral("Import Web Archive"), QString::fromStdString(folder),
                                     DialogFilter("Web archive|*.warc.gz;*.warc|All files|*"));
    if (archive.isEmpty()) return;
    const std::filesystem::path archivePath = archive.toStdString();
    // The base name comes from WebArchiveBaseName because path::stem() drops one extension and
    // would turn "site.warc.gz" into "site.warc".
    const std::filesystem::path proposed = std::filesystem::path(folder) / (WebArchiveBaseName(archivePath) + ".tsw");
    const QString output =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save the Imported Project As"),
                                     QString::fromStdString(proposed.string()), DialogFilter("Tessarine Solution|*.tsw"));
    if (output.isEmpty()) return;
    ImportWebArchiveAs(archivePath, output.toStdString());
}

// Works in two stages: the archive is imported into a temporary project and saved to output, then
// OpenProject loads that file into a window. Returns null when the import, the save or the opening
// fails. Records that could not be imported are reported but do not stop the opening.
TWWWDocForm* TMainForm::ImportWebArchiveAs(const std::filesystem::path& archive, const std::filesystem::path& output) {
    SetBusy(true);
    std::string failure;
    TWebArchiveImportResult result;
    try {
        // A project of its own, as the command line imports: the window
        // opens the saved file as any other.
        TEventLoop loop;
        // Declared after the loop it is given, so it is destroyed before it. Both are gone when
        // the try block ends, before the saved file is opened.
        TOvelProject project(loop, Services_.CacheFolder);
        project.Engine().ChangeSettings([](TProjectSettings& settings) { ApplyDefaultTemplateValues(settings); });
        TWebArchiveImport request;
        request.Archive = archive;
        result = ImportWebArchive(project, request);
        // A failed save is reported by the return value and a failed import by an exception; both
        // end up in failure, so one message below serves them.
        if (!project.SaveAs(output.string())) failure = output.string() + ": the project could not be saved";
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Switched off before any message box is shown, and reached on failure as well because the
    // exception is caught above.
    SetBusy(false);
    if (!failure.empty()) {
        ShowMessageBox("The web archive could not be imported: " + failure, mtError, {mbOK}, "Import Web Archive");
        return nullptr;
    }
    if (!result.Problems.empty()) {
        // Keeps the message box readable: with 12 problems the heading says 12, ten are listed,
        // and "..." stands for the other two.
        constexpr size_t kShown = 10;
        const size_t count = result.Problems.size();
        std::string text = count == 1 ? std::string("1 record of the archive was not imported:")
                                      : std::to_string(count) + " records of the archive were not imported:";
        for (size_t i = 0; i < result.Problems.size() && i < kShown; ++i) text += "\n" + result.Problems[i];
        if (result.Problems.size() > kShown) text += "\n...";
        if (!result.Complete) text += "\nThe archive is damaged: the records after that fault could not be read.";
        ShowMessageBox(text, mtWarning, {mbOK}, "Import Web Archive");
    }
    return OpenProject(output.string());
}

// Returns true when handling the message added a project window. Activation and links give false,
// even if the links led to a new project.
bool TMainForm::HandleInstanceMessage(const TInstanceMessage& message) {
    BringToForeground();
    switch (message.Kind) {
        case imkActivate: return false;
        case imkOpenFile: {
            // OpenProject also returns a window when the file was already open, so its result
            // cannot tell whether one was added. Comparing the counts can.
            const int count = Documents_->Count();
            OpenProject(message.FileName);
            return Documents_->Count() > count;
        }
        case imkLinks: ShowLinksFromBrowser(message.Lines); return false;
    }
    return false;
}

// Fills the dialog from the handed-over lines, lets the user choose a target project, then gives
// the links to that target. The URLs to leave out come from the IURL lines and are applied last,
// whichever kind of target was chosen.
void TMainForm::ShowLinksFromBrowser(const std::vector<std::string>& parameters) {
    BringToForeground();
    TIntegrationActForm dialog(this);
    dialog.Editor().LinkSource = [this]() { return OpenLinkGroups(); };
    SetBusy(true);
    for (const std::string& url : ListOf(parameters, "URLCount", "URL")) {
        dialog.AddURL(NormalizeURL(url));
        // Lets the window repaint and react while a long list of links is being added.
        QApplication::processEvents();
    }
    SetBusy(false);
    std::vector<std::string> open;
    for (int i = 0; i < Documents_->Count(); ++i) {
        open.push_back(Documents_->Items(i)->Engine().ReadSettings([](const TProjectSettings& settings) {
            const TGeneral& general = settings.General();
            std::string entry = general.ProjectName();
            if (!general.BaseURL().empty()) entry += " (" + general.BaseURL().front() + ")";
            return entry;
        }));
    }
    dialog.SetOpenProjects(open);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::vector<std::string> urls = dialog.URLs();
    const std::vector<std::string> ignored = ListOf(parameters, "IURLCount", "IURL");
    TWWWDocForm* target = nullptr;
    switch (dialog.Choice()) {
        case TIntegrationActForm::icNewProject: {
            TNewProjectValues values;
            values.URLs = urls;
            values.ProjectName = ValueOf(parameters, "ProjectName");
            if (values.ProjectName.empty() && !urls.empty()) values.ProjectName = ServerOf(urls.front(), true, false);
            values.BuildIgnored = false;
            // The wizard may be cancelled, which leaves target null.
            target = NewProjectFromWizard(values, false);
            break;
        }
        case TIntegrationActForm::icOpenProject: target = Documents_->Items(dialog.OpenProjectIndex()); break;
        case TIntegrationActForm::icProjectFile: target = OpenProject(dialog.ProjectFile()); break;
    }
    // Reached with null after a cancelled wizard or a project file that did not open. Nothing is
    // queued and no exclusion is set then.
    if (target == nullptr) return;
    TOvelDownload& engine = target->Engine();
    // A new project already received the URLs as its base URLs in values, so just the two other
    // choices add them here. They are queued in both cases and become start URLs if the user asked
    // for it.
    if (dialog.Choice() != TIntegrationActForm::icNewProject) {
        if (dialog.AddToStartURLs()) engine.AddStartURLs(urls);
        engine.EnqueueURLs(urls);
    }
    // The URLs to leave out become active exclusions of the file rules.
    if (!ignored.empty()) {
        engine.ChangeSettings([&ignored](TProjectSettings& settings) {
            TOvelFileRules& rules = settings.FileRules();
            for (const std::string& url : ignored) {
                // A URL that is already found is not added again, so handing over the same one
                // twice leaves a single entry.
                if (rules.ExcludedKeywords().IndexOfChecked(url) < 0) rules.ExcludedKeywords().Add(url);
            }
            // The rules are switched on too, also in a project that had them off, so that the new
            // exclusions count.
            rules.SetEnabled(true);
        });
    }
}

// ---------------------------------------------------------------- commands

void TMainForm::CloseActive() {
    TWWWDocForm* window = Documents_->Active();
    if (window == nullptr) return;
    try {
        window->Engine().Stop(CrNone);
    } catch (...) {
        LogCaught("desktop: stopping a project on close");
        // Closing goes on even when stopping raised.
    }
    // CloseWindow takes an index, so the window's position is looked up here, after the stop.
    Documents_->CloseWindow(Documents_->IndexOfWindow(window));
    SyncTabs();
    UpdateAllCommands();
}

// Stops the engines in a first pass and closes the windows in a second. A failure in stopping one
// is logged and does not keep the others from being stopped. Windows may remain afterwards, as
// when a save fails, so a caller that needs them gone must check Count().
void TMainForm::CloseAllProjects() {
    for (int i = 0; i < Documents_->Count(); ++i) {
        try {
            Documents_->Items(i)->Engine().Stop(CrNone);
        } catch (...) {
            LogCaught("desktop: stopping a project on close");
            // As for Close.
        }
    }
    Documents_->CloseAll();
    SyncTabs();
    UpdateAllCommands();
}

void TMainForm::SaveAll() {
    for (int i = 0; i < Documents_->Count(); ++i) Documents_->Items(i)->SaveDocument();
}

void TMainForm::ResumeAll() {
    for (int i = 0; i < Documents_->Count(); ++i) Documents_->Items(i)->Resume();
}

void TMainForm::PauseAll() {
    for (int i = 0; i < Documents_->Count(); ++i) Documents_->Items(i)->Pause();
}

void TMainForm::AddRecent(const std::string& path) { Recent_.Add(path); }
void TMainForm::RemoveRecent(const std::string& path) { Recent_.Remove(path); }

// Checks the downloaded files of the active project for newer versions and applies the outcome.
// With an empty Ready list there is nothing to check and no dialog opens.
void TMainForm::UpdateProject() {
    TWWWDocForm* active = Documents_->Active();
    if (active == nullptr || active->Engine().Ready().Count() == 0) return;
    // The dialog below runs its own event loop, in which the window can be destroyed. The QPointer
    // turns null then, while active and engine would be left dangling.
    QPointer<TWWWDocForm> window(active);
    TOvelDownload& engine = active->Engine();
    // While the check runs the project must not download, nor be checked twice.
    Updating_ = true;
    active->CommandState().SetResume(false);
    Command("DownloadUpdate")->setEnabled(false);
    TUpdateOutcome outcome = TUpdateOutcome::Nothing;
    std::vector<std::string> unchecked;
    {
        // The dialog owns the updater and its checked links, so the results must be taken and
        // applied inside this block. The messages follow once the dialog is gone.
        TUpdateOnDownloadForm dialog(*Services_.Loop, engine, Services_.DownloadOptions, this);
        const int result = dialog.exec();
        // Cleared before the test for a closed window, so that the early return does not leave the
        // flag set.
        Updating_ = false;
        // A window closed meanwhile (the program shutting down) takes its
        // engine along: nothing is left to apply the results to.
        if (window.isNull()) return;
        // Available again before the results resume the download, which
        // takes it away once more.
        window->CommandState().SetResume(engine.State() == edsReady);
        const TUpdateModalResult how = TUpdateOnDownloadForm::UpdateResultOf(result);
        // The URLs are copied out before ApplyUpdate gets the list, and before the dialog that
        // owns the list goes. After a cancel no failed checks are reported.
        if (how != umrCancel) unchecked = UncheckedFiles(dialog.Updater().CheckedLinks());
        outcome = ApplyUpdate(engine, dialog.Updater().CheckedLinks(), how);
    }
    // Failed checks are reported first: when some files could not be checked, the user does not
    // get the message that there are no updates.
    if (!unchecked.empty()) {
        ShowMessageBox(std::to_string(unchecked.size()) +
                           " downloaded file(s) could not be checked: the server did not answer or refused the "
                           "request (the first: " + unchecked.front() +
                           ").\nThey are kept as they are. Check the internet connection, then try the update again.",
                       mtError, {mbOK}, "Update failed");
    } else if (outcome == TUpdateOutcome::NoChanges) {
        ShowMessageBox(std::string(kNoUpdatesMessage), mtInformation, {mbOK}, std::string(kNoUpdatesCaption));
    }
}

// Asks for confirmation while downloads are in progress; with none, the connection is closed at
// once. An answer other than Yes leaves it open.
void TMainForm::HangUpNow() {
    const int downloading = Documents_->DownloadingCount();
    if (downloading > 0) {
        const std::string text = "There are " + std::to_string(downloading) +
                                 " download(s) in progress. If you close the internet connection now Tessarine may "
                                 "fail to download some pages. Press \"Yes\" if you still want to hangup anyway.";
        if (ShowMessageBox(text, mtConfirmation, {mbYes, mbNo}, "Hangup") != mrYes) return;
    }
    Options_.InternetDialUp().HangUp();
}

void TMainForm::ShutdownNow() {
    const int downloading = Documents_->DownloadingCount();
    if (downloading > 0) {
        const std::string text = "There are " + std::to_string(downloading) +
                                 " download(s) in progress. Tessarine will save all your download documents based on "
                                 "your \"Internet Disconnect\" options. Press \"Yes\" if you still want to hangup anyway.";
        if (ShowMessageBox(text, mtConfirmation, {mbYes, mbNo}, "Shutdown") != mrYes) return;
    }
    Options_.InternetDisconnect().Exit(false);
}

// ---------------------------------------------------------------- quitting

bool TMainForm::MayQuit() {
    // A shutdown already under way must not be held up by questions, so the options are saved and
    // the checks below are skipped.
    if (ShuttingDown_) {
        Options_.SaveOptions();
        return true;
    }
    // This comes before anything is closed. One engine that is not ready is enough to refuse, and
    // the open projects stay as they are.
    for (int i = 0; i < Documents_->Count(); ++i) {
        if (Documents_->Items(i)->Engine().State() != edsReady) {
            ShowMessageBox("Please stop all the downloads in progress before trying to quit Tessarine", mtError, {mbOK},
                           "Cannot quit at this time");
            return false;
        }
    }
    // Asked before the projects are closed, so a refusal here still leaves them open.
    if (!Options_.CloseApplication()) return false;
    CloseAllProjects();
    Options_.SaveOptions();
    // Closing can stop at a window, for example when its save fails. The program then keeps
    // running with the windows that are left, though those closed before it stay closed.
    return Documents_->Count() == 0;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!MayQuit()) {
        event->ignore();
        return;
    }
    event->accept();
    // The windows the program opened on its own (a page's source, the help)
    // go with it: none may keep the program running after Exit.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Qt returns the list by value, so closing windows inside the loop does not disturb it.
        // This window is left out because its own close is being handled here.
        if (window != this && window->isVisible()) window->close();
    }
}

// Closes through CloseActive, so the tab is made the active one first and stays active if closing
// is refused. An index outside the open projects is ignored.
void TMainForm::CloseProjectOfTab(int index) {
    if (index < 0 || index >= Documents_->Count()) return;
    Pages_->setCurrentIndex(index);
    SyncTabs();
    // Asked after SyncTabs, so that the command's state belongs to the tab just chosen and not to
    // the one that was active before.
    if (!Command("FileClose")->isEnabled()) {
        ShowMessageBox("\"" + Documents_->Items(index)->ProjectCaption() +
                           "\" is downloading. Pause its download before closing it.",
                       mtInformation, {mbOK}, "Close");
        return;
    }
    CloseActive();
}

// ---------------------------------------------------------------- project tasks

void TMainForm::RunProjectTask(int task) {
    // The tasks act on the entry selected in the welcome panel's recent list, not on an open
    // window. Without a selection nothing happens.
    const std::string path = Welcome_->SelectedRecent();
    if (path.empty()) return;
    const std::string name = NameOf(path);
    switch (task) {
        case ptOpen: OpenInNewWindow(path, false); break;
        case ptResume:
            if (TWWWDocForm* window = OpenInNewWindow(path, false)) window->Resume();
            break;
        case ptRename: {
            QDialog dialog(this);
            dialog.setWindowTitle(QStringLiteral("Rename"));
            auto* form = new QFormLayout(&dialog);
            // The edits are given the dialog as parent, so they are freed with it when this case
            // ends.
            auto* oldName = new QLineEdit(QString::fromStdString(name), &dialog);
            oldName->setReadOnly(true);
            auto* newName = new QLineEdit(QString::fromStdString(name), &dialog);
            newName->setObjectName(QStringLiteral("newName"));
            const std::string folder = std::filesystem::path(path).parent_path().string();
            auto* folderEdit = new QLineEdit(QString::fromStdString(folder), &dialog);
            folderEdit->setReadOnly(true);
            form->addRow(QStringLiteral("Old name :"), oldName);
            form->addRow(QStringLiteral("New name :"), newName);
            form->addRow(QStringLiteral("Folder :"), folderEdit);
            auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
            connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
            connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
            form->addRow(buttons);
            if (dialog.exec() != QDialog::Accepted) break;
            // Surrounding blanks are dropped before the checks, so a name made of blanks counts as
            // empty.
            const std::string wanted = newName->text().trimmed().toStdString();
            // The new name is a file name in the same folder, nothing more.
            if (wanted.empty() || wanted.find('/') != std::string::npos || wanted == "." || wanted == "..") {
                ShowMessageBox("\"" + wanted + "\" is not a valid project name.", mtError, {mbOK}, "Rename");
                break;
            }
            // The extension is added here: "beta" typed for "/work/alpha.tsw" gives
            // "/work/beta.tsw".
            const std::string target = (std::filesystem::path(folder) / (wanted + ".tsw")).string();
            std::error_code error;
            // Needed because std::filesystem::rename can replace an existing file without asking.
            // Accepting the dialog with the name unchanged ends here too, since the project's own
            // file is found.
            if (std::filesystem::exists(target, error)) {
                ShowMessageBox("A project file named \"" + wanted + "\" already exists in \"" + folder + "\".", mtError,
                               {mbOK}, "Rename");
                break;
            }
            // This overload reports a failure in error instead of throwing, so the recent list is
            // left alone when the file did not move.
            std::filesystem::rename(path, target, error);
            if (error) {
                ShowMessageBox("Unable to rename \"" + name + "\": " + error.message(), mtError, {mbOK}, "Rename");
                break;
            }
            // The list entry is renamed before it is selected, because the selection looks for the
            // new path.
            Recent_.Rename(path, target);
            Welcome_->SelectRecent(target);
            break;
        }
        case ptCopy: {
            const QString folder = QFileDialog::getExistingDirectory(
                this,
                QString::fromStdString("Select the place where you want to copy \"" + name +
                                       "\". Then click the OK button"),
                QString::fromStdString(std::filesystem::path(path).parent_path().string()));
            if (folder.isEmpty()) break;
            const std::string destination = folder.toStdString();
            std::error_code error;
            // A file of the same name in the destination is overwritten without a question.
            // Choosing the project's own folder gives an error, as copy_file refuses to copy a
            // file onto itself.
            std::filesystem::copy_file(path, std::filesystem::path(destination) / std::filesystem::path(path).filename(),
                                       std::filesystem::copy_options::overwrite_existing, error);
            if (error) {
                ShowMessageBox("Unable to copy \"" + name + "\" file to \"" + destination +
                                   "\".\nCheck if your destination folder is not write protected or if you have enough "
                                   "disk space, then try again.",
                               mtError, {mbOK}, "Copy Error");
            } else {
                ShowMessageBox("Project \"" + name + "\" copied to \"" + destination + "\".", mtInformation, {mbOK},
                               "Project Copied");
            }
            break;
        }
        case ptDelete: {
            const std::string question = "Are you sure you want to permanently delete \"" + name +
                                         "\" project file from your disk ?\nThere is no way to recover a deleted "
                                         "project file.";
            if (ShowMessageBox(question, mtConfirmation, {mbYes, mbNo}, "Delete Confirmation") != mrYes) break;
            std::error_code error;
            // remove returns false without an error when the file was already gone, so both
            // results are tested. In either case the entry stays in the recent list.
            if (!std::filesystem::remove(path, error) || error) {
                ShowMessageBox("Unable to delete \"" + name +
                                   "\" project file.\nCheck if your file is not locked by another application or if the "
                                   "disk is available and not write protected, then try again.",
                               mtError, {mbOK}, "Delete Error");
                break;
            }
            Recent_.Remove(path);
            break;
        }
        default: break;
    }
    // Reached after every task, also a cancelled or failed one, because the cases leave the switch
    // with break.
    Welcome_->RefreshProperties();
}

}  // namespace tessarine
