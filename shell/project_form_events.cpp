// The project window's handlers of its engine's and document's events.
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>


#include "foundation/format_text.h"
#include "shell/autosave_dialog.h"
#include "shell/browser_pane.h"
#include "shell/busy_window.h"
#include "shell/load_form.h"
#include "shell/message_dialog.h"
#include "shell/project_form.h"
#include "shell/state_images.h"
#include "shell/tree_updater.h"

namespace tessarine {

namespace {

constexpr const char* kAnalyzerStarted = "Analyzer Started";
constexpr const char* kAnalyzing = "Analyzing Document ..";

// Any error other than feCantRead is reported as an invalid project.
std::string ErrorText(TFileError error) {
    return error == feCantRead ? "The file could not be read." : "The file is not a valid project.";
}

}  // namespace

// Connects the engine's events to this window. The list events come in pairs, one for a link
// entering a list and one for it leaving, and both carry the list's kind. The fetch events write
// into the In progress row of their link and do nothing when it has none.
void TWWWDocForm::BindEngineEvents() {
    TOvelDownload& engine = Engine();
    TOvelEventHandlers& events = engine.Events();
    // Makes a handler for one list. The inner lambda holds its own copy of kind, so it outlives
    // this factory and the method's locals.
    const auto added = [this](TLinkListKind kind) {
        return [this, kind](TComponentInterfaced&, TOvelBaseLinks&, TOvelLink& link) { LinkAdded(kind, link); };
    };
    const auto removed = [this](TLinkListKind kind) {
        return [this, kind](TComponentInterfaced&, TOvelBaseLinks&, TOvelLink& link) { LinkRemoved(kind, link); };
    };
    events.OnNewReady = added(llReady);
    events.OnDelReady = removed(llReady);
    events.OnNewWorking = added(llInProgress);
    events.OnDelWorking = removed(llInProgress);
    events.OnNewQueue = added(llQueued);
    events.OnDelQueue = removed(llQueued);
    events.OnNewFailed = added(llFailed);
    events.OnDelFailed = removed(llFailed);
    events.OnNewIgnored = added(llIgnored);
    events.OnDelIgnored = removed(llIgnored);
    events.OnNewEmail = added(llEmails);
    events.OnDelEmail = removed(llEmails);

    events.OnStateChange = [this](TComponentInterfaced&, TOvelState state, TOvelLink*) { StateChanged(state); };
    events.OnFetchStart = [this](TComponentInterfaced&, TOvelPage&, TOvelLink& link) {
        TLinkListModel& list = *Lists_[llInProgress];
        const int row = InProgressRow(link);
        if (row < 0) return;
        // Empties the progress columns, so figures from earlier work on this row do not stay
        // beside the new status.
        list.SetProgress(row, {});
        list.SetStatus(row, kAnalyzerStarted);
        list.SetImage(row, liAnalyzing);
    };
    events.OnFetchProgress = [this](TComponentInterfaced&, TOvelPage&, int percent, TOvelLink& link) {
        TLinkListModel& list = *Lists_[llInProgress];
        const int row = InProgressRow(link);
        if (row < 0) return;
        // The five columns are speed, received, total, remaining and elapsed, as OnWork fills them
        // below. While a page is analyzed the percentage takes the received column, so 42 shows
        // there as "42%", and the others are blanked.
        list.SetProgress(row, {"", std::to_string(percent) + "%", "", "", ""});
        list.SetStatus(row, kAnalyzing);
    };
    events.OnStatus = [this](TComponentInterfaced&, TOvelPage&, TOvelConnectionStatus, const std::string& text,
                             TOvelLink& link) {
        const int row = InProgressRow(link);
        if (row >= 0) Lists_[llInProgress]->SetStatus(row, text);
    };
    events.OnWork = [this](TComponentInterfaced&, TOvelPage&, TOvelWorkMode, const TOvelConnectionInfo& info,
                           TOvelLink& link) {
        const int row = InProgressRow(link);
        if (row < 0) return;
        Lists_[llInProgress]->SetProgress(
            row, {info.SpeedText(), info.ReceivedText(), info.TotalText(), info.RemainingText(), info.ElapsedText()});
    };

    engine.OnBuildAllTree = [this](TOvelDownload&, bool value) { BuildAllTreeChanged(value); };
    engine.OnBuildIgnored = [this](TOvelDownload&, bool value) { BuildListChanged(llIgnored, value); };
    engine.OnBuildEmails = [this](TOvelDownload&, bool value) { BuildListChanged(llEmails, value); };
    engine.OnProjectNameChange = [this](TOvelDownload&, const std::string& name) { ProjectNameChanged(name); };
    engine.OnLinkTranslation = [this](TOvelDownload&) { LinkTranslationChanged(); };
    engine.AutoSave().OnAutoSaveEvent = [this](TAutoSave&, int32_t& modalResult, bool& disable, bool& confirm) {
        AutoSaveQuestion(modalResult, disable, confirm);
    };
}

// The exact link is tried first, then its URL. The result is negative when neither is listed, and
// callers must test for that before touching the row.
int TWWWDocForm::InProgressRow(const TOvelLink& link) const {
    // Fetch events carry the fetch's own copy of the link: found by URL.
    const int row = Lists_[llInProgress]->PositionOf(link);
    return row >= 0 ? row : Lists_[llInProgress]->PositionOfURL(link.URL());
}

void TWWWDocForm::LinkAdded(TLinkListKind kind, TOvelLink& link) {
    Lists_[kind]->Append(link);
    UpdateTabCaption(kind);
}

void TWWWDocForm::LinkRemoved(TLinkListKind kind, TOvelLink& link) {
    // The count changes just when the link was really in the list, so the caption is left alone
    // otherwise.
    if (Lists_[kind]->Remove(link)) UpdateTabCaption(kind);
}

// The kind doubles as the tab index here and in the other tab calls, so the tabs must stand in the
// order of the TLinkListKind values.
void TWWWDocForm::UpdateTabCaption(TLinkListKind kind) {
    ListTabs_->setTabText(kind, QString::fromStdString(TabCaptionPrefix(kind) + std::to_string(Lists_[kind]->Count())));
}

// Builds the text and percentage from the lists' current counts, so there is no running total to
// keep in step.
void TWWWDocForm::ShowDownloadProgress() {
    // A save shows its own progress.
    if (Doc().Status() != dsReady) return;
    const int ready = Lists_[llReady]->Count();
    const int failed = Lists_[llFailed]->Count();
    const int waiting = Lists_[llQueued]->Count() + Lists_[llInProgress]->Count();
    const int total = ready + failed + waiting;
    CommandState_.SetProgressText("Ready " + std::to_string(ready) + "   In progress " +
                                  std::to_string(Lists_[llInProgress]->Count()) + "   Queued " +
                                  std::to_string(Lists_[llQueued]->Count()) + "   Failed " + std::to_string(failed));
    // Failed links count as finished. With 7 ready, 1 failed, 3 queued and 1 in progress, 8 of 12
    // are done: 800 / 12 gives 66. The percentage can fall when new links are queued. Empty lists
    // give 0 and avoid the division by zero.
    CommandState_.SetProgress(total > 0 ? (ready + failed) * 100 / total : 0);
    CommandState_.SetProgressVisible(true);
}

void TWWWDocForm::EndDownloadProgress() {
    // StateChanged calls this for every state but downloading. The guard keeps it from wiping the
    // text and bar of a save or load when no download progress was running.
    if (!DownloadProgress_->isActive()) return;
    DownloadProgress_->stop();
    CommandState_.SetProgressVisible(false);
    CommandState_.SetProgress(0);
    CommandState_.SetProgressText({});
}

// Sets the commands and the status text for the new engine state. The engine and the document have
// separate states, and a save can overlap an engine state, so Save and its neighbours also depend
// on the document being idle.
void TWWWDocForm::StateChanged(TOvelState state) {
    const bool documentIdle = Doc().Status() == dsReady;
    if (state == edsDownload) {
        DownloadProgress_->start();
    } else {
        EndDownloadProgress();
    }
    TWWWOptions& commands = CommandState_;
    switch (state) {
        case edsReady:
            commands.SetStatusText("Status : Ready");
            // If the document is still busy these stay off here; OnLoadEnd and OnSaveEnd turn
            // Save, Save As and, when allowed, Close on again.
            commands.SetClose(documentIdle);
            commands.SetSave(documentIdle);
            commands.SetSaveAs(documentIdle);
            commands.SetExport(documentIdle);
            commands.SetPause(false);
            commands.SetResume(true);
            ListTabs_->setCurrentIndex(llReady);
            // Only the end of a download is news; a project that was just
            // opened or saved also comes back to ready.
            if (LastState_ == edsDownload || LastState_ == edsCancel) ShowStateBalloon();
            FinishRecording();
            break;
        case edsDownload:
            commands.SetStatusText("Status : Downloading...");
            // Fills the bar at once instead of leaving it empty until the next update.
            ShowDownloadProgress();
            commands.SetSave(documentIdle);
            commands.SetSaveAs(documentIdle);
            commands.SetClose(false);
            commands.SetPause(true);
            commands.SetResume(false);
            commands.SetExport(false);
            ListTabs_->setCurrentIndex(llInProgress);
            break;
        case edsCancel:
            commands.SetStatusText("Status : Stopping...(Waiting for threads)");
            // Until the threads have stopped, saving, closing and exporting are held back, and
            // Resume stays off so that a new start cannot overlap the stopping one.
            commands.SetSave(false);
            commands.SetSaveAs(false);
            commands.SetClose(false);
            commands.SetPause(true);
            commands.SetResume(false);
            commands.SetExport(false);
            break;
        case edsLoading:
        case edsSaving:
            commands.SetStatusText(state == edsLoading ? "Status : Loading..." : "Status : Saving...");
            commands.SetPause(false);
            commands.SetResume(false);
            commands.SetSave(false);
            commands.SetSaveAs(false);
            commands.SetClose(false);
            commands.SetExport(false);
            break;
    }
    // Must come after the switch, whose edsReady case needs the previous state to tell a finished
    // download from an opened or saved project.
    LastState_ = state;
    if (state <= edsCancel && OnStateImage) OnStateImage(static_cast<int>(state));
}

// Tells a download that ran to its end from one that was stopped, and words the stop by its
// reason. The last argument is true just for the lost connection. Without a tray handler nothing
// happens.
void TWWWDocForm::ShowStateBalloon() {
    if (!OnTrayBalloon) return;
    const std::string name = "\"" + Engine().ProjectName() + "\"";
    TOvelDownload& engine = Engine();
    if (!engine.Canceled()) {
        OnTrayBalloon("Download completed", "Tessarine finished the download of project " + name, false);
        return;
    }
    switch (engine.CanceledReason()) {
        case CRUser:
            OnTrayBalloon("Download paused",
                          "You stopped the download of project " + name + ". You can resume the download anytime.",
                          false);
            break;
        case CRConnection:
            OnTrayBalloon("Download paused",
                          "Tessarine stopped the download of project " + name +
                              " because it detected no internet connection. Check your internet connection, then "
                              "use \"Resume\" to continue the download. This was done as your dial-up settings say.",
                          true);
            break;
        default:
            OnTrayBalloon("Download paused",
                          "Tessarine stopped the download of project " + name +
                              ". You can resume the download anytime later.",
                          false);
            break;
    }
}

void TWWWDocForm::BuildAllTreeChanged(bool value) {
    FilterPanel_->setVisible(value);
    if (value) {
        // The updater gets its tree before it is enabled, so it has a target from its first update
        // on.
        ReadyUpdater_->SetTree(ReadyTree_);
        ReadyUpdater_->SetEnabled(true);
    } else {
        ReadyUpdater_->SetTree(nullptr);
        // The filter panel is hidden by now, so the filter goes back to its first entry; otherwise
        // a choice the user can no longer see would stay in force.
        Filter_->setCurrentIndex(0);
    }
}

void TWWWDocForm::BuildListChanged(TLinkListKind kind, bool value) {
    // Read before the tab is hidden, because QTabWidget moves to another tab by itself when the
    // current one disappears.
    const bool wasCurrent = ListTabs_->currentIndex() == kind;
    ListTabs_->setTabVisible(kind, value);
    if (!value && wasCurrent) {
        // Chooses the nearest visible tab to the left. If Emails is hidden while Ignored is hidden
        // too, the walk skips Ignored and goes on to the next lower index.
        for (int before = kind - 1; before >= 0; --before) {
            if (ListTabs_->isTabVisible(before)) {
                ListTabs_->setCurrentIndex(before);
                break;
            }
        }
    }
}

// Reached from the engine's event and directly from OnLoadEnd, so a loaded project gets its title
// the same way as a renamed one.
void TWWWDocForm::ProjectNameChanged(const std::string& name) {
    ProjectCaption_ = name;
    setWindowTitle(QString::fromStdString(name));
    if (OnCaptionChanged) OnCaptionChanged();
}

// The server refreshes its own translation setting, then the browser pane's mode text is brought
// in line with it.
void TWWWDocForm::LinkTranslationChanged() {
    Server_->RefreshLinkTranslation();
    Browser_->SetModeText(QString::fromStdString(LinkTranslationMode()));
}

void TWWWDocForm::AutoSaveQuestion(int32_t& modalResult, bool& disable, bool& confirm) {
    TAutoSaveDialog dialog(Engine().ProjectName(), Engine().StartURLs(), Doc().DocName(), this);
    // Modal: the engine's event does not return until the user has answered, and the reference
    // arguments are filled from the dialog after that.
    dialog.exec();
    modalResult = dialog.Answer();
    disable = dialog.AskAgain();
    confirm = dialog.KeepAutoSave();
}

void TWWWDocForm::ServerError(TOvelServerError error) {
    if (error == eseNoAdapter) {
        ShowMessageBox("There is no default Network Adapter on this computer !\n\rWant to launch the tutorial to help "
                       "you install the Microsoft Loopback Adapter ?",
                       mtWarning, {mbYes, mbNo}, "No network adapter");
    } else if (error == eseNoPortAvailable) {
        ShowMessageBox("You are running out of this system resources !\n\rThere is no port available to start the "
                       "internal server. ",
                       mtWarning, {mbYes, mbNo}, "No port available");
    }
}

// ---------------------------------------------------------------- document

void TWWWDocForm::BindDocumentEvents() {
    TOvelDocument& document = Doc();
    document.OnLoadBegin = [this](TOvelDocument& sender) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        CommandState_.SetProgressText("Loading...");
        CommandState_.SetSave(false);
        CommandState_.SetSaveAs(false);
        CommandState_.SetClose(false);
        // The tree updaters rest while the links stream in.
        AllUpdater_->SetEnabled(false);
        ReadyUpdater_->SetEnabled(false);
        // Created on first need and kept for later loads; the window, as its parent, deletes it.
        // An error may come before any form exists, so OnLoadError makes the same test.
        if (LoadForm_ == nullptr) LoadForm_ = new TLoadForm(this);
        LoadForm_->Begin(QString::fromStdString(sender.DocName()));
    };
    document.OnLoadProgress = [this](TOvelDocument&, const std::string& info, uint8_t percent) {
        CommandState_.SetProgressText(info + " " + std::to_string(percent) + "%");
        if (LoadForm_ != nullptr) LoadForm_->Progress(QString::fromStdString(info), percent);
    };
    document.OnLoadError = [this](TOvelDocument& sender, TFileError error) {
        QApplication::restoreOverrideCursor();
        const std::string text = "Unable to load \"" + sender.DocName() + "\"\n" + ErrorText(error);
        if (LoadForm_ == nullptr) LoadForm_ = new TLoadForm(this);
        LoadForm_->ShowError(QString::fromStdString(text));
        // The load ends without its end event: the cursor is back already.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    };
    document.OnLoadEnd = [this](TOvelDocument&) {
        QApplication::restoreOverrideCursor();
        if (LoadForm_ != nullptr) LoadForm_->End();
        CommandState_.SetProgressText({});
        CommandState_.SetSave(true);
        CommandState_.SetSaveAs(true);
        const TOvelState state = Engine().State();
        // Closing stays barred while the engine downloads or stops. The same test follows a save,
        // which can take place during a download.
        CommandState_.SetClose(state != edsDownload && state != edsCancel);
        ProjectNameChanged(Engine().ProjectName());
        // Loading sets the build switches without their events.
        if (Shown_) FollowBuildSwitches();
        ShowFirstPage();
    };
    document.OnSaveBegin = [this](TOvelDocument&) {
        // Paired with SetBusy(false) in OnSaveEnd.
        SetBusy(true);
        CommandState_.SetProgressText("Saving...");
        CommandState_.SetSave(false);
        CommandState_.SetSaveAs(false);
        CommandState_.SetClose(false);
        CommandState_.SetFindContent(false);
        CommandState_.SetFindFiles(false);
        CommandState_.SetProgress(0);
        CommandState_.SetProgressVisible(true);
    };
    document.OnSaveProgress = [this](TOvelDocument&, const std::string&, uint8_t percent) {
        CommandState_.SetProgressText("Saving ... " + std::to_string(percent) + "%");
        CommandState_.SetProgress(percent);
    };
    // The flag is not used: the commands and the bar return to normal whatever its value. If a
    // download is still running, its next progress update shows the bar again.
    document.OnSaveEnd = [this](TOvelDocument&, bool) {
        CommandState_.SetProgressText({});
        CommandState_.SetSave(true);
        CommandState_.SetSaveAs(true);
        CommandState_.SetFindContent(true);
        CommandState_.SetFindFiles(true);
        const TOvelState state = Engine().State();
        CommandState_.SetClose(state != edsDownload && state != edsCancel);
        SetBusy(false);
        CommandState_.SetProgressVisible(false);
        CommandState_.SetProgress(0);
    };
    document.OnSaveExtra = [this](TOvelDocument&, IOvelCustomIniFile& ini) { SaveExtra(ini); };
    document.OnLoadExtra = [this](TOvelDocument&, IOvelCustomIniFile& ini) { LoadExtra(ini); };
}

void TWWWDocForm::SaveExtra(IOvelCustomIniFile& ini) {
    std::string value = LastAddress_;
    // A page of the local server is kept by its project URL: the server may
    // listen on another port next time.
    if (Server_->Active() && Server_->IsServerURL(value)) value = kOfflineMarker + Server_->ProjectURLOf(value);
    ini.WriteString("Extra", "WebAddress", value);
}

void TWWWDocForm::LoadExtra(IOvelCustomIniFile& ini) {
    // A project without this entry starts from about:blank.
    std::string value = ini.ReadString("Extra", "WebAddress", "about:blank");
    const std::string_view marker = kOfflineMarker;
    if (value.compare(0, marker.size(), marker) == 0) {
        // The project URL becomes an address of the server as it runs now, with its current port.
        // If the server is not active, only the marker is taken off.
        value = Server_->Active() ? Server_->ServerURLOf(value.substr(marker.size())) : value.substr(marker.size());
    }
    LastAddress_ = value;
}

}  // namespace tessarine
