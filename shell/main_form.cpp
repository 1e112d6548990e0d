/*
 * Builds the main window around one set of named commands, which the menus, toolbars and tray icon
 * share. Each command is a QAction made from kCommandTable and found by name, so BuildCommands has
 * to run before anything that places commands. Documents_ holds the project windows and Pages_
 * their tabs, under the same indexes; SyncTabs carries the current tab over to Documents_ and
 * refreshes captions, titles and the page shown. Project commands are switched through
 * SetCommandEnabled. Options_ reaches back into the window through handlers that BindOptions sets
 * and the destructor clears.
 */
#include "shell/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QRandomGenerator>

#include <algorithm>
#include <iterator>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWhatsThis>

#include "shell/about_form.h"
#include "shell/application_title.h"
#include "shell/busy_window.h"
#include "shell/export_form.h"
#include "shell/find_file_form.h"
#include "options/templates.h"
#include "shell/core_dialogs.h"
#include "shell/help.h"
#include "shell/message_dialog.h"
#include "shell/new_project_form.h"
#include "shell/open_in_shell.h"
#include "shell/options_form.h"
#include "shell/state_images.h"
#include "shell/stats_form.h"
#include "shell/tips_dialog.h"
#include "shell/welcome_panel.h"

namespace tessarine {
namespace {

// The maker's pages and address (settings of our own choosing).
constexpr const char* kSupportPage = "https://tessarine.example.org/support";
constexpr const char* kFeedbackPage = "https://tessarine.example.org/feedback";
constexpr const char* kSupportMail = "mailto:support@tessarine.example.org?subject=TESSARINE Request for support";

// A command of the main window and the project command that enables it.
struct TCommandEntry {
    // The key for Command() and also the action's object name. Handlers, menus, bars and icons
    // refer to it as a plain string, so a renamed entry must be renamed in those places too.
    const char* Name;
    const char* Caption;
    QKeyCombination Key;
    // An entry with a project command starts disabled and waits for SetCommandEnabled; one with -1
    // starts enabled.
    int Project;  // a TProjectCommand, or -1 when the main window decides
};

constexpr QKeyCombination kNoKey{};
constexpr int kNone = -1;

// Several entries may share a project command and are then switched together: kcProperties covers
// "ViewProperties", "FileApplyTemplate" and "FileSaveAsTemplate", and kcResume covers both
// "DownloadResume" and "DownloadUpdate".
const TCommandEntry kCommandTable[] = {
    {"FileNewProjectOther", "Other...", Qt::CTRL | Qt::Key_N, kNone},
    {"FileNewProjectBlank", "Blank Project", kNoKey, kNone},
    {"FileNewProjectUsingTemplateAct", "Using Template", kNoKey, kNone},
    {"FileNewTemplateProject", "Using Template", kNoKey, kNone},
    {"FileNewProjectWizard", "Project wizard", kNoKey, kNone},
    {"FileOpenProject", "&Open Project...", Qt::CTRL | Qt::Key_O, kNone},
    {"FileImportWebArchive", "&Import Web Archive...", kNoKey, kNone},
    {"FileSave", "&Save", Qt::CTRL | Qt::Key_S, kcSave},
    {"FileSaveAs", "Save &As...", kNoKey, kcSaveAs},
    {"FileSaveAll", "Save A&ll", Qt::SHIFT | Qt::CTRL | Qt::Key_S, kNone},
    {"FileClose", "C&lose", Qt::CTRL | Qt::Key_L, kcClose},
    {"FileCloseAll", "Close All", kNoKey, kNone},
    {"FilePassProtectAct", "Password protect", kNoKey, kcPasswordProtect},
    {"FileApplyTemplate", "Apply Template...", kNoKey, kcProperties},
    {"FileSaveAsTemplate", "Save project settings as template...", kNoKey, kcProperties},
    {"FileExit", "E&xit", Qt::ALT | Qt::Key_X, kNone},
    {"ShowTessarine", "Show Tessarine", kNoKey, kNone},
    {"EditDelete", "Delete", QKeyCombination(Qt::Key_Delete), kcDelete},
    {"EditCut", "Cut", Qt::CTRL | Qt::Key_X, kcCut},
    {"EditCopy", "Copy", Qt::CTRL | Qt::Key_C, kcCopy},
    {"EditPaste", "Paste", Qt::CTRL | Qt::Key_V, kcPaste},
    {"EditFindContent", "Find Content", Qt::CTRL | Qt::Key_F, kcFindContent},
    {"EditFindFilesAndFolder", "Find Files and Folders", kNoKey, kcFindFiles},
    {"ViewProperties", "P&roperties", Qt::CTRL | Qt::Key_P, kcProperties},
    {"ViewWizard", "Configuration Wizard", kNoKey, kcWizard},
    {"ViewStatus", "Statistics", kNoKey, kcStatistics},
    {"ViewProjectTree", "Project Tree", kNoKey, kNone},
    {"ViewDownloadInfo", "&Download Info", kNoKey, kNone},
    {"ViewStandardButtons", "Standard Buttons", kNoKey, kNone},
    {"ViewTextLabels", "Text Labels", kNoKey, kNone},
    {"ViewCatchpad", "Show / Hide Catchpad", kNoKey, kNone},
    {"DownloadResume", "&Resume", QKeyCombination(Qt::Key_F5), kcResume},
    {"DownloadPause", "Pau&se", Qt::CTRL | Qt::Key_F5, kcPause},
    {"DownloadStartAll", "&Resume All", kNoKey, kNone},
    {"DownloadPauseAll", "Pa&use All", kNoKey, kNone},
    {"DownloadUpdate", "&Update", kNoKey, kcResume},
    {"ToolsOptions", "Settin&gs", Qt::CTRL | Qt::Key_0, kNone},
    {"ToolsExport", "&Export Wizard", kNoKey, kcExport},
    {"ExportLinks", "Links", kNoKey, kcExport},
    {"ExportEmails", "Emails", kNoKey, kcExport},
    {"ExportPages", "Pages and media files", kNoKey, kcExport},
    {"ExportCHM", "Microsoft HTML Help", kNoKey, kcExport},
    {"ExportFolder", "Folder", kNoKey, kcExport},
    {"ExportArchive", "Archive", kNoKey, kcExport},
    {"SaveProjSettings", "Save project settings", kNoKey, kcExport},
    {"HangUpNow", "Hang up &now", kNoKey, kNone},
    {"HangUpWhenDownloadsCompleted", "Hang up when all downloads are complete", kNoKey, kNone},
    {"ShutdownNow", "Shut down now", kNoKey, kNone},
    {"ShutdownWhenDownloadCompleted", "Shut down when all downloads are complete", kNoKey, kNone},
    {"HelpHelp", "&Help", QKeyCombination(Qt::Key_F1), kNone},
    {"HelpQuickHelp", "Quick Help", kNoKey, kNone},
    {"TipsAction", "&Tips of the day...", kNoKey, kNone},
    {"WhatsthisAct", "What's this?", Qt::SHIFT | Qt::Key_F1, kNone},
    {"HelpAbout", "About", kNoKey, kNone},
    {"HelpHomePage", "Homepage", kNoKey, kNone},
    {"TehnicalsupportAction", "Support", kNoKey, kNone},
    {"HelpFeedbackAct", "Feedback", kNoKey, kNone},
    {"HelpsupportViaEmailAct", "Support via email", kNoKey, kNone},
    {"PTOpenAct", "Open", kNoKey, kNone},
    {"PTResumeAct", "Resume download", kNoKey, kNone},
    {"PTRenameAct", "Rename project", kNoKey, kNone},
    {"PTCopyAct", "Copy this project", kNoKey, kNone},
    {"PTDeleteAct", "Delete this project", kNoKey, kNone},
};

// The order matters, as the index is handed to the export wizard: "ToolsExport" opens it with mode
// 0 and "ExportCHM" with mode 4. A new name put in the middle would shift the modes of those after
// it.
const char* const kExportCommands[] = {"ToolsExport",  "ExportLinks",   "ExportEmails",  "ExportPages",
                                       "ExportCHM",    "ExportFolder",  "ExportArchive", "SaveProjSettings"};

}  // namespace

// ---------------------------------------------------------------- automation

class TMainForm::TAutomation final : public TComponentInterfaced, public ITessarine {
public:
    explicit TAutomation(TMainForm& owner) : Owner_(owner) {}
    // The cast picks the ITessarine part of an object with two bases; a plain this could have a
    // different address once it is turned into void*. Other ids are left to the base class.
    void* QueryInterface(const TGUID& iid) override {
        if (iid == ITessarine::IID) return static_cast<ITessarine*>(this);
        return TComponentInterfaced::QueryInterface(iid);
    }
    // The caller gets a plain pointer to an object that the main form owns and destroys in its
    // destructor.
    int Get_Documents(IOvelDocuments*& value) override {
        return Guarded([&] { value = Owner_.Documents_.get(); });
    }
    int Get_Options(IInterface*& value) override {
        return Guarded([&] { value = static_cast<IInterface*>(Owner_.Options_.QueryInterface(IOvelOptions::IID)); });
    }
    int Get_Templates(IInterface*& value) override {
        value = nullptr;
        return srOk;
    }

private:
    template <class F>
    static int Guarded(F&& body) {
        // Turns an exception into a return code, so that none leaves an interface method. After
        // srFailed the output value may not have been set.
        try {
            body();
            return srOk;
        } catch (...) {
            return srFailed;
        }
    }
    TMainForm& Owner_;
};

// ---------------------------------------------------------------- construction

TMainForm::TMainForm(TProjectServices services, QWidget* parent)
    : QMainWindow(parent),
      Services_(std::move(services)),
      Options_(*Services_.Options),
      Central_(new QStackedWidget(this)),
      Pages_(new QTabWidget(Central_)),
      Welcome_(new TWelcomePanel(Central_)),
      Status_(new QLabel(this)),
      ProgressCaption_(new QLabel(this)),
      Progress_(new QProgressBar(this)),
      SyncTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("TMainForm"));
    Templates_ = std::make_unique<TOvelTemplates>();
    Templates_->SetTemplateFolder(Options_.ConfigFolder() + "/" + TOvelTemplates::kFolderName + "/");
    Documents_ = std::make_unique<TDocuments>(*this, *Pages_);
    Automation_ = std::make_unique<TAutomation>(*this);
    // The window gets its callbacks before the first sync, so a caption or state change that it
    // reports afterwards finds the tabs.
    Documents_->OnNewDoc = [this](TWWWDocForm& window) {
        BindWindow(window);
        SyncTabs();
    };
    Documents_->OnCloseDoc = [this](TWWWDocForm&) { SyncTabs(); };

    Pages_->setObjectName(QStringLiteral("projectPages"));
    Pages_->setDocumentMode(true);
    Pages_->setTabsClosable(true);
    connect(Pages_, &QTabWidget::tabCloseRequested, this, &TMainForm::CloseProjectOfTab);
    Central_->addWidget(Welcome_);
    Central_->addWidget(Pages_);
    setCentralWidget(Central_);
    // The index that comes with the signal is dropped, because SyncTabs reads the current page
    // itself and may find the tabs and documents out of step for a moment.
    connect(Pages_, &QTabWidget::currentChanged, this, [this]() { SyncTabs(); });

    // The order counts. Menus, bars and tray look up actions that BuildCommands makes, and the
    // SyncTabs call at the end of the constructor needs the corner button from BuildToolbars and
    // the icon from BuildTray.
    BuildCommands();
    BuildMenus();
    BuildToolbars();
    BuildTray();
    Status_->setObjectName(QStringLiteral("mainStatus"));
    Progress_->setRange(0, 100);
    Progress_->setMaximumWidth(160);
    statusBar()->addWidget(Status_, 1);
    statusBar()->addPermanentWidget(ProgressCaption_);
    statusBar()->addPermanentWidget(Progress_);
    Progress_->hide();

    connect(Welcome_, &TWelcomePanel::TaskRun, this, [this](int task) {
        static const char* const commands[] = {"FileNewProjectBlank", "FileNewProjectWizard",
                                               "FileNewProjectUsingTemplateAct", "FileOpenProject"};
        // The panel's task number is a position in this array: 3 runs "FileOpenProject", and a
        // number outside 0 to 3 is ignored. Triggering the action runs the same handler as the
        // menu entry.
        if (task >= 0 && task < 4) Command(commands[task])->trigger();
    });
    connect(Welcome_, &TWelcomePanel::RecentOpened, this, [this](const QString& path) { OpenRecent(path.toStdString()); });
    connect(Welcome_, &TWelcomePanel::ProjectTaskRun, this, [this](int task) { RunProjectTask(task); });
    connect(Welcome_, &TWelcomePanel::CareLinkRun, this, [this](int link) {
        static const char* const commands[] = {"HelpQuickHelp", "HelpHelp", "HelpHomePage", "TehnicalsupportAction"};
        if (link >= 0 && link < 4) Command(commands[link])->trigger();
    });
    // One handler rebuilds both the menu and the welcome panel's list, so the two show the same
    // files.
    Recent_.OnChange = [this]() { RefreshRecentMenu(); };

    BindOptions();
    SetBusyAnchor(this);
    connect(SyncTimer_, &QTimer::timeout, this, [this]() { SyncTabs(); });
    // Five times a second the tabs and titles catch up with changes that no callback reported, or
    // that came while SyncTabs had to skip its work.
    SyncTimer_->start(200);
    UpdateAllCommands();
    SyncTabs();
    // Fills the screen apart from areas such as a taskbar, but as a normal window and not in the
    // maximized state. Without a screen the default size stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
}

TMainForm::~TMainForm() {
    // Stopped first, so that no timed SyncTabs can run while the parts it uses are going away.
    SyncTimer_->stop();
    // Options_ is a reference to an object held outside this window, and its handlers capture
    // this. Each handler set in BindOptions needs its line here, or Options_ could call into a
    // destroyed window.
    Options_.OnLoadMRU = nullptr;
    Options_.OnSaveMRU = nullptr;
    Options_.OnAskIfDownloads = nullptr;
    Options_.OnAutoSave = nullptr;
    Options_.OnDocCount = nullptr;
    Options_.OnDocInfoNeeded = nullptr;
    Options_.OnDocNeedToClose = nullptr;
    Options_.OnDocNeedToOpen = nullptr;
    Options_.OnStopDownloads = nullptr;
    Options_.OnShutDown = nullptr;
    Options_.OnToolbarStyle = nullptr;
    // Done by hand while the tabs, labels and tray icon still exist, since QWidget deletes its
    // children only later. The pointer is already null while the documents are being destroyed, so
    // a SyncTabs or UpdateAllCommands call from there returns at once.
    Documents_.reset();
    SetBusyAnchor(nullptr);
}

ITessarine& TMainForm::Automation() { return *Automation_; }

// The window owns the action as its parent, and Commands_ only points to it. A second command with
// the same name would take over the entry in the map. The shortcut starts to work once the action
// is placed in a widget such as a menu.
QAction* TMainForm::AddCommand(const char* name, const char* caption, QKeySequence key) {
    auto* action = new QAction(QString::fromLatin1(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    Commands_[name] = action;
    return action;
}

QAction* TMainForm::Command(const std::string& name) const {
    const auto found = Commands_.find(name);
    // An unknown name gives null. AddToolbar allows for that, but the builders use the result
    // directly, so the names they pass must be in kCommandTable.
    return found != Commands_.end() ? found->second : nullptr;
}

// Does nothing without an active project. The services are pointers borrowed from that project's
// window and from this form; the wizard lives on the stack and is gone when exec has returned, so
// it takes over none of them.
void TMainForm::ShowExportWizard(int mode) {
    TWWWDocForm* window = Documents_->Active();
    if (window == nullptr) return;
    TExportServices services;
    services.Loop = Services_.Loop;
    services.Project = &window->Project();
    services.Options = &Options_;
    services.Templates = Templates_.get();
    services.Bookmarks = &window->Bookmarks();
    services.SiteTree = &window->AllTree();
    services.TrayBalloon = [this](const std::string& title, const std::string& text) { ShowTrayBalloon(title, text); };
    TExportForm wizard(services, mode, this);
    wizard.exec();
}

// The argument is put between "The " and " is not available", so it has to be a noun phrase
// without an article: "Catchpad window" gives "The Catchpad window is not available...".
void TMainForm::NotYetAvailable(const char* what) {
    ShowMessageBox(std::string("The ") + what + " is not available in this version of Tessarine yet.", mtInformation,
                   {mbOK}, "Not available");
}

// Works in two passes: the first makes an action for every table entry and files it under its
// project command, the second connects handlers by name. The actions must all exist before the
// second pass, which looks them up through Command().
void TMainForm::BuildCommands() {
    for (const TCommandEntry& entry : kCommandTable) {
        QAction* action = AddCommand(entry.Name, entry.Caption, QKeySequence(entry.Key));
        if (entry.Project != kNone) {
            action->setEnabled(false);
            ProjectActions_[static_cast<TProjectCommand>(entry.Project)].push_back(action);
        }
    }
    // The signal carries the new check state as a bool. Handlers of checkable commands take it,
    // and the others leave the parameter out, which Qt allows.
    const auto on = [this](const char* name, auto&& handler) {
        connect(Command(name), &QAction::triggered, this, std::forward<decltype(handler)>(handler));
    };
    // Asks for the active window when a command runs, not when it is built. Handlers capture this
    // helper by value, because the local variable is gone by then. The result is null when no
    // project is active.
    const auto active = [this]() { return Documents_->Active(); };

    on("FileNewProjectOther", [this]() { ShowNewProjectDialog(false); });
    on("FileNewProjectBlank", [this]() { NewBlankProject(); });
    on("FileNewProjectUsingTemplateAct", [this]() { ShowNewProjectDialog(true); });
    on("FileNewTemplateProject", [this]() { ShowNewProjectDialog(true); });
    on("FileNewProjectWizard", [this]() {
        TNewProjectValues values;
        values.ProjectName = "New project";
        values.BuildIgnored = false;
        NewProjectFromWizard(values, true);
    });
    on("FileOpenProject", [this]() {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open Project"), QString::fromStdString(Options_.Directories().DownDirectory()),
            DialogFilter("Tessarine Solution|*.tsw"));
        // A cancelled dialog returns an empty string.
        if (!file.isEmpty()) OpenProject(file.toStdString());
    });
    on("FileImportWebArchive", [this]() { ImportWebArchiveFile(); });
    on("FileSave", [active]() {
        if (TWWWDocForm* window = active()) window->SaveDocument();
    });
    on("FileSaveAs", [active]() {
        if (TWWWDocForm* window = active()) window->SaveDocumentAs();
    });
    on("FileSaveAll", [this]() { SaveAll(); });
    on("FileClose", [this]() { CloseActive(); });
    on("FileCloseAll", [this]() { CloseAllProjects(); });
    on("FilePassProtectAct", [this]() { ProtectActiveProject(); });
    on("FileApplyTemplate", [this]() { ApplyTemplateToActive(); });
    on("FileSaveAsTemplate", [this]() { SaveActiveAsTemplate(); });
    on("FileExit", [this]() { close(); });
    on("ShowTessarine", [this]() { BringToForeground(); });
    const std::pair<const char*, TEditCommand> edits[] = {
        {"EditDelete", ecDelete}, {"EditCut", ecCut}, {"EditCopy", ecCopy}, {"EditPaste", ecPaste}};
    for (const auto& [name, command] : edits) {
        // The command is copied into a capture of its own, as a structured binding cannot be
        // captured by name before C++20. EditHandler_ is tested at each click, since
        // SetEditHandler can replace or empty it at any time.
        on(name, [this, command = command]() {
            if (EditHandler_) EditHandler_(command);
        });
    }
    on("EditFindContent", [this, active]() {
        // A handler set through SetFindContentHandler goes first; the active window's own find
        // pane is only the fallback.
        if (FindContentHandler_) {
            FindContentHandler_();
        } else if (TWWWDocForm* window = active()) {
            window->ShowFindPane();
        }
    });
    on("EditFindFilesAndFolder", [this, active]() {
        TWWWDocForm* window = active();
        if (window == nullptr) return;
        TFindFileForm dialog(*Services_.Loop, window->Engine(), window->Engine().ProjectName(), this);
        // An accepted dialog can still have no URL selected, and then the tree is left where it
        // is.
        if (dialog.exec() == QDialog::Accepted && !dialog.SelectedURL().empty()) {
            window->LocateInTree(dialog.SelectedURL());
        }
    });
    on("ViewProperties", [this]() { RunProperties(); });
    on("ViewWizard", [this]() { RunConfigurationWizard(); });
    on("ViewStatus", [this, active]() {
        if (TWWWDocForm* window = active()) {
            TStatsForm statistics(window->Engine(), this);
            statistics.exec();
        }
    });
    // The handlers below hang on triggered, which a user's click sends and setChecked does not. So
    // the code can set a check mark without showing or hiding a dock.
    Command("ViewProjectTree")->setCheckable(true);
    Command("ViewDownloadInfo")->setCheckable(true);
    on("ViewProjectTree", [active](bool on) {
        if (TWWWDocForm* window = active()) window->TreeDock()->setVisible(on);
    });
    on("ViewDownloadInfo", [active](bool on) {
        if (TWWWDocForm* window = active()) window->ListsDock()->setVisible(on);
    });
    Command("ViewStandardButtons")->setCheckable(true);
    // Set here because AddToolbar reads this mark and that of "ViewTextLabels" when it makes a
    // bar. Unchecked, the bars would start hidden.
    Command("ViewStandardButtons")->setChecked(true);
    on("ViewStandardButtons", [this](bool on) {
        // Toolbars_ is read at each click, so bars added after this point through AddToolbar
        // follow the toggle too.
        for (QToolBar* bar : Toolbars_) bar->setVisible(on);
    });
    Command("ViewTextLabels")->setCheckable(true);
    Command("ViewTextLabels")->setChecked(true);
    on("ViewTextLabels", [this](bool on) {
        for (QToolBar* bar : Toolbars_) bar->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    });
    on("ViewCatchpad", [this]() { NotYetAvailable("Catchpad window"); });
    on("DownloadResume", [active]() {
        if (TWWWDocForm* window = active()) window->Resume();
    });
    on("DownloadPause", [active]() {
        if (TWWWDocForm* window = active()) window->Pause();
    });
    on("DownloadStartAll", [this]() { ResumeAll(); });
    on("DownloadPauseAll", [this]() { PauseAll(); });
    on("DownloadUpdate", [this]() { UpdateProject(); });
    on("ToolsOptions", [this]() { ShowOptionsDialog(Options_, this); });
    // The commands' positions are the wizard's opening modes.
    for (int mode = 0; mode < static_cast<int>(std::size(kExportCommands)); ++mode) {
        // The mode is captured by value, so each command keeps its own number after the loop has
        // moved on.
        on(kExportCommands[mode], [this, mode]() { ShowExportWizard(mode); });
    }
    Command("HangUpWhenDownloadsCompleted")->setCheckable(true);
    on("HangUpWhenDownloadsCompleted",
       [this](bool on) { Options_.InternetDisconnect().SetDisconnectWhenDownloadsComplete(on); });
    Command("ShutdownWhenDownloadCompleted")->setCheckable(true);
    on("ShutdownWhenDownloadCompleted",
       [this](bool on) { Options_.InternetDisconnect().SetExitWhenDownloadsComplete(on); });
    // Called once both commands are checkable, to give them their first marks from the options.
    ShowStoredDisconnectFlags();
    on("HangUpNow", [this]() { HangUpNow(); });
    on("ShutdownNow", [this]() { ShutdownNow(); });
    on("HelpHelp", [this]() { OpenHelp(htContents, this); });
    on("HelpQuickHelp", [this]() { ShowQuickHelp(); });
    on("TipsAction", [this]() { ShowTips(); });
    on("WhatsthisAct", []() { QWhatsThis::enterWhatsThisMode(); });
    on("HelpAbout", [this]() {
        TAboutForm about(this);
        about.exec();
    });
    const std::pair<const char*, std::pair<const char*, const char*>> pages[] = {
        {"HelpHomePage", {kMakerHomePage, "the home page"}},
        {"TehnicalsupportAction", {kSupportPage, "the support page"}},
        {"HelpFeedbackAct", {kFeedbackPage, "the feedback page"}},
        {"HelpsupportViaEmailAct", {kSupportMail, "a mail to the support"}},
    };
    for (const auto& [name, page] : pages) {
        // Copies two pointers to string literals, which live as long as the program, so the
        // handler can use them after this table is gone.
        on(name, [this, page = page]() { OpenInShell(QUrl(QString::fromLatin1(page.first)), page.second, this); });
    }
    const char* const tasks[] = {"PTOpenAct", "PTResumeAct", "PTRenameAct", "PTCopyAct", "PTDeleteAct"};
    // The position in the array is the task number: "PTRenameAct" runs task 2. The welcome panel's
    // ProjectTaskRun passes its numbers to the same RunProjectTask, so both must count the tasks
    // alike.
    for (int task = 0; task < 5; ++task) on(tasks[task], [this, task]() { RunProjectTask(task); });
}

void TMainForm::BuildMenus() {
    // A null name in the list stands for a separator. The menu gets the shared action and not a
    // copy, so its enabled state, check mark and icon are the same in the menus, the toolbars and
    // the tray.
    const auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (name == nullptr) {
                menu->addSeparator();
            } else {
                menu->addAction(Command(name));
            }
        }
    };
    QMenu* file = AddMenu(QStringLiteral("&File"), "fileMenu");
    QMenu* newMenu = file->addMenu(QStringLiteral("&New"));
    add(newMenu, {"FileNewProjectBlank", "FileNewProjectWizard", "FileNewProjectUsingTemplateAct", nullptr,
                  "FileNewProjectOther"});
    add(file, {"FileOpenProject", "FileImportWebArchive"});
    // Left empty here; RefreshRecentMenu fills it and needs this pointer to be set.
    RecentMenu_ = file->addMenu(QStringLiteral("Recent Documents"));
    RecentMenu_->setObjectName(QStringLiteral("recentMenu"));
    add(file, {nullptr, "FileSave", "FileSaveAs", "FileSaveAll", nullptr, "FileClose", "FileCloseAll", nullptr,
               "FilePassProtectAct", nullptr, "FileApplyTemplate", "FileSaveAsTemplate", nullptr, "FileExit"});
    QMenu* edit = AddMenu(QStringLiteral("&Edit"), "editMenu");
    add(edit, {"EditDelete", "EditCut", "EditCopy", "EditPaste", nullptr, "EditFindContent", "EditFindFilesAndFolder"});
    QMenu* view = AddMenu(QStringLiteral("&View"), "viewMenu");
    ExplorerBars_ = view->addMenu(QStringLiteral("Explorer Bars"));
    add(ExplorerBars_, {"ViewProjectTree", "ViewDownloadInfo"});
    // Read again each time the menu opens. With no active project both entries are disabled and
    // unchecked, so their handlers cannot be reached from here.
    connect(ExplorerBars_, &QMenu::aboutToShow, this, [this]() {
        // Check marks follow the active window without running the toggles.
        TWWWDocForm* window = Documents_->Active();
        QAction* tree = Command("ViewProjectTree");
        QAction* info = Command("ViewDownloadInfo");
        const QSignalBlocker blockTree(tree);
        const QSignalBlocker blockInfo(info);
        tree->setEnabled(window != nullptr);
        info->setEnabled(window != nullptr);
        tree->setChecked(window != nullptr && window->TreeDock()->isVisible());
        info->setChecked(window != nullptr && window->ListsDock()->isVisible());
    });
    QMenu* toolbars = view->addMenu(QStringLiteral("Toolbars"));
    add(toolbars, {"ViewStandardButtons", "ViewTextLabels"});
    add(view, {"ViewCatchpad", nullptr, "ViewProperties", "ViewWizard", "ViewStatus"});
    QMenu* download = AddMenu(QStringLiteral("&Download"), "downloadMenu");
    add(download, {"DownloadResume", "DownloadPause", nullptr, "DownloadStartAll", "DownloadPauseAll", nullptr,
                   "DownloadUpdate"});
    QMenu* tools = AddMenu(QStringLiteral("&Tools"), "toolsMenu");
    add(tools, {"ToolsExport"});
    QMenu* exports = tools->addMenu(QStringLiteral("Export"));
    exports->setObjectName(QStringLiteral("exportMenu"));
    add(exports, {"ExportLinks", "ExportEmails", "ExportPages", "ExportCHM", "ExportFolder", "ExportArchive",
                  "SaveProjSettings"});
    add(tools, {nullptr, "HangUpNow", "HangUpWhenDownloadsCompleted", "ShutdownNow", "ShutdownWhenDownloadCompleted",
                nullptr, "ToolsOptions"});
    // The settings dialog changes the same flags.
    connect(tools, &QMenu::aboutToShow, this, &TMainForm::ShowStoredDisconnectFlags);
    AddMenu(QStringLiteral("&Plugins"), "pluginsMenu");
    QMenu* help = AddMenu(QStringLiteral("&Help"), "helpMenu");
    add(help, {"HelpHelp", "HelpQuickHelp", "TipsAction", "WhatsthisAct", nullptr, "HelpHomePage",
               "TehnicalsupportAction", "HelpFeedbackAct", "HelpsupportViaEmailAct", nullptr, "HelpAbout"});
}

QMenu* TMainForm::AddMenu(const QString& title, const char* name) {
    QMenu* menu = menuBar()->addMenu(title);
    // This is the name that Menu() searches for; the title is only what the user sees.
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

QMenu* TMainForm::Menu(const std::string& name) const {
    // The search goes down through submenus, so "recentMenu" and "exportMenu" are found as well as
    // the top-level menus. An unknown name gives null.
    return menuBar()->findChild<QMenu*>(QString::fromStdString(name));
}

QToolBar* TMainForm::Toolbar(const std::string& title) const {
    // AddToolbar names a bar after its title with "Bar" added, so "File" is looked up as
    // "FileBar". Both methods must build the name the same way.
    return findChild<QToolBar*>(QString::fromStdString(title) + QStringLiteral("Bar"), Qt::FindDirectChildrenOnly);
}

// A new bar takes the present state of the two View toggles, so one added after the user hid the
// bars stays hidden as well. If a toggle does not exist, the default is a visible bar with
// captions.
QToolBar* TMainForm::AddToolbar(const std::string& title) {
    QToolBar* toolbar = addToolBar(QString::fromStdString(title));
    toolbar->setObjectName(QString::fromStdString(title) + QStringLiteral("Bar"));
    const QAction* labels = Command("ViewTextLabels");
    toolbar->setToolButtonStyle(labels == nullptr || labels->isChecked() ? Qt::ToolButtonTextUnderIcon
                                                                         : Qt::ToolButtonIconOnly);
    const QAction* standard = Command("ViewStandardButtons");
    toolbar->setVisible(standard == nullptr || standard->isChecked());
    Toolbars_.push_back(toolbar);
    return toolbar;
}

void TMainForm::BuildToolbars() {
    const auto bar = [this](const char* title, std::initializer_list<const char*> names) {
        QToolBar* toolbar = AddToolbar(title);
        for (const char* name : names) toolbar->addAction(Command(name));
    };
    bar("File", {"FileNewProjectWizard", "FileOpenProject", "FileSave", "FileClose"});
    bar("Edit", {"EditDelete", "EditCopy", "EditFindContent"});
    bar("View", {"ViewProperties", "ViewStatus"});
    bar("Download", {"DownloadResume", "DownloadPause", "DownloadUpdate"});
    bar("Export", {"ToolsExport"});
    bar("Help", {"HelpHelp"});
    SetCommandIcons();
    // The bar manager's close button: closes the active project.
    auto* closeButton = new QToolButton(Pages_);
    closeButton->setObjectName(QStringLiteral("closeProjectButton"));
    closeButton->setIcon(QIcon::fromTheme(QStringLiteral("tab-close"),
                                          style()->standardIcon(QStyle::SP_TitleBarCloseButton)));
    closeButton->setToolTip(QStringLiteral("Close the project"));
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, this, [this]() {
        // The button is not tied to the action and does not go grey with it, so it asks at each
        // click whether closing is allowed.
        if (Command("FileClose")->isEnabled()) CloseActive();
    });
    // SyncTabs fetches this corner widget without a null test and hides it while no project is
    // open, so it must be in place before the first sync.
    Pages_->setCornerWidget(closeButton, Qt::TopRightCorner);
}

void TMainForm::SetCommandIcons() {
    // The desktop's icon theme first; without one the style's own pictures,
    // and the program's pictures for what only it has.
    struct TIconEntry {
        const char* Command;
        const char* Theme;
        int Fallback;  // a QStyle::StandardPixmap, or -1
        int Own;       // a TTreeImage when the style has none, or -1
    };
    static const TIconEntry kIcons[] = {
        {"FileNewProjectOther", "document-new", QStyle::SP_FileIcon, -1},
        {"FileNewProjectBlank", "document-new", QStyle::SP_FileIcon, -1},
        {"FileNewProjectWizard", "tools-wizard", -1, tiServer},
        {"FileNewProjectUsingTemplateAct", "document-new-from-template", -1, tiFolder},
        {"FileNewTemplateProject", "document-new-from-template", -1, tiFolder},
        {"FileOpenProject", "document-open", QStyle::SP_DialogOpenButton, -1},
        {"FileImportWebArchive", "document-import", QStyle::SP_DirOpenIcon, -1},
        {"FileSave", "document-save", QStyle::SP_DialogSaveButton, -1},
        {"FileSaveAs", "document-save-as", QStyle::SP_DialogSaveButton, -1},
        {"FileSaveAll", "document-save-all", QStyle::SP_DialogSaveButton, -1},
        {"FileClose", "document-close", QStyle::SP_DialogCloseButton, -1},
        {"FileCloseAll", "document-close", QStyle::SP_DialogCloseButton, -1},
        {"FilePassProtectAct", "document-encrypt", -1, tiIgnored},
        {"FileExit", "application-exit", QStyle::SP_DialogCloseButton, -1},
        {"EditDelete", "edit-delete", QStyle::SP_TrashIcon, -1},
        {"EditCut", "edit-cut", -1, tiIgnored},
        {"EditCopy", "edit-copy", QStyle::SP_FileDialogContentsView, -1},
        {"EditPaste", "edit-paste", QStyle::SP_FileDialogDetailedView, -1},
        {"EditFindContent", "edit-find", QStyle::SP_FileDialogContentsView, -1},
        {"EditFindFilesAndFolder", "system-search", QStyle::SP_DirIcon, -1},
        {"ViewProperties", "document-properties", QStyle::SP_FileDialogInfoView, -1},
        {"ViewWizard", "tools-wizard", -1, tiServer},
        {"ViewStatus", "view-statistics", QStyle::SP_FileDialogListView, -1},
        {"DownloadResume", "media-playback-start", QStyle::SP_MediaPlay, -1},
        {"DownloadPause", "media-playback-pause", QStyle::SP_MediaPause, -1},
        {"DownloadStartAll", "media-seek-forward", QStyle::SP_MediaSeekForward, -1},
        {"DownloadPauseAll", "media-playback-stop", QStyle::SP_MediaStop, -1},
        {"DownloadUpdate", "view-refresh", QStyle::SP_BrowserReload, -1},
        {"ToolsOptions", "configure", QStyle::SP_FileDialogDetailedView, -1},
        {"ToolsExport", "document-export", QStyle::SP_ArrowRight, -1},
        {"HangUpNow", "network-disconnect", -1, tiFailed},
        {"ShutdownNow", "system-shutdown", QStyle::SP_BrowserStop, -1},
        {"HelpHelp", "help-contents", QStyle::SP_DialogHelpButton, -1},
        {"HelpQuickHelp", "help-hint", QStyle::SP_MessageBoxQuestion, -1},
        {"TipsAction", "help-hint", QStyle::SP_MessageBoxInformation, -1},
        {"WhatsthisAct", "help-whatsthis", QStyle::SP_TitleBarContextHelpButton, -1},
        {"HelpAbout", "help-about", QStyle::SP_MessageBoxInformation, -1},
        {"HelpHomePage", "go-home", QStyle::SP_DirHomeIcon, -1},
        {"TehnicalsupportAction", "help-browser", QStyle::SP_DialogHelpButton, -1},
        {"HelpsupportViaEmailAct", "mail-send", -1, tiStartURL},
    };
    // Commands without an entry above keep no icon. Each entry needs a command from kCommandTable
    // and one of the two fallbacks.
    for (const TIconEntry& entry : kIcons) {
        // The test is for 0 and up because 0 is a valid StandardPixmap. "FileSave" falls back to
        // the style's save button, while "EditCut" has -1 there and so takes the tree image
        // tiIgnored. The fallback is used only if the icon theme lacks the name.
        const QIcon fallback = entry.Fallback >= 0
                                   ? style()->standardIcon(static_cast<QStyle::StandardPixmap>(entry.Fallback))
                                   : TreeImage(entry.Own);
        Command(entry.Command)->setIcon(QIcon::fromTheme(QString::fromLatin1(entry.Theme), fallback));
    }
}

void TMainForm::BuildTray() {
    Tray_ = new QSystemTrayIcon(TreeImage(tiServer), this);
    Tray_->setObjectName(QStringLiteral("trayIcon"));
    // setContextMenu does not take ownership, so the window is the menu's parent and deletes it.
    auto* menu = new QMenu(this);
    menu->addAction(Command("ShowTessarine"));
    menu->addAction(Command("ViewCatchpad"));
    QMenu* download = menu->addMenu(QStringLiteral("Download"));
    for (const char* name : {"DownloadResume", "DownloadPause", "DownloadStartAll", "DownloadPauseAll"}) {
        download->addAction(Command(name));
    }
    menu->addAction(Command("ToolsOptions"));
    menu->addAction(Command("HelpAbout"));
    menu->addSeparator();
    menu->addAction(Command("FileExit"));
    Tray_->setContextMenu(menu);
    connect(Tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons are left alone: a right click already opens the context menu.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) BringToForeground();
    });
    // The icon object exists even where the desktop has no tray, so SyncTabs and ShowTrayBalloon
    // can use it without a test; it is just not shown.
    if (QSystemTrayIcon::isSystemTrayAvailable()) Tray_->show();
}

// The last argument of showMessage is a time in milliseconds, so 5 seconds; Qt treats it as a hint
// that the desktop may not follow.
void TMainForm::ShowTrayBalloon(const std::string& title, const std::string& text, bool warning) {
    Tray_->showMessage(QString::fromStdString(title), QString::fromStdString(text),
                       warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information, 5000);
}

// Gives Options_ its way to the open projects and to this window. All handlers capture this, so
// the destructor has to empty every one that is set here.
void TMainForm::BindOptions() {
    Options_.OnLoadMRU = [this](TOvelOptions&, TOvelMemIniFile& store) {
        Recent_.Load(store);
        // The sections were read just before: the check marks follow them.
        ShowStoredDisconnectFlags();
    };
    Options_.OnSaveMRU = [this](TOvelOptions&, TOvelMemIniFile& store) { Recent_.Save(store); };
    Options_.OnAskIfDownloads = [this](TOvelOptions&, bool& inProgress) {
        // The answer starts at false whatever the caller passed in, and one project whose engine
        // is not at edsReady is enough to make it true.
        inProgress = false;
        for (int i = 0; i < Documents_->Count(); ++i) {
            if (Documents_->Items(i)->Engine().State() != edsReady) inProgress = true;
        }
    };
    Options_.OnAutoSave = [this](TOvelOptions&, TAutoSavedDocs& list) {
        for (int i = 0; i < Documents_->Count(); ++i) {
            TWWWDocForm* window = Documents_->Items(i);
            // The save comes before the name is read, so the list gets the name as it stands after
            // saving.
            window->Doc().Save(true);
            list.Add(window->Doc().DocName());
        }
    };
    Options_.OnDocCount = [this](TOvelOptions&, int& count) { count = Documents_->Count(); };
    Options_.OnDocInfoNeeded = [this](TOvelOptions&, int index, IInterface*& project) {
        // The index must lie between 0 and the count from OnDocCount, less one. The cast selects
        // the interface that OnDocNeedToClose later asks for, so the same project can be found
        // again.
        project = static_cast<IOvelDocumentForm*>(Documents_->Items(index));
    };
    Options_.OnDocNeedToClose = [this](TOvelOptions&, IInterface* project) {
        // QueryInterface returns void*, so the pointer must be cast back to the very interface
        // that was asked for. An index below 0 means that the project is not open here, and the
        // request is dropped.
        const int index = Documents_->IndexOf(static_cast<IOvelDocumentForm*>(
            project != nullptr ? project->QueryInterface(IOvelDocumentForm::IID) : nullptr));
        if (index < 0) return;
        // CloseActive takes no argument and works on the active project, so both the document
        // index and the tab are moved to the wanted project first.
        Documents_->SetDocIndex(index);
        Pages_->setCurrentIndex(index);
        CloseActive();
    };
    Options_.OnDocNeedToOpen = [this](TOvelOptions&, const std::string& fileName) {
        // A failure goes to the status bar instead of a message box, so it does not hold up the
        // caller.
        if (OpenInNewWindow(fileName, true) == nullptr) {
            SetStatusText("Unable to open the auto-saved project " + fileName);
        }
    };
    Options_.OnStopDownloads = [this](TOvelOptions&) { PauseAll(); };
    Options_.OnShutDown = [this](TOvelOptions&) {
        // Set before close(), which delivers the close event before it returns.
        ShuttingDown_ = true;
        close();
    };
    Options_.OnToolbarStyle = [this](TOvelOptions&) { ApplyInterfaceStyle(); };
}

void TMainForm::BindWindow(TWWWDocForm& window) {
    window.Doc().SetTemplates(Templates_.get());
    window.OnTrayBalloon = [this](const std::string& title, const std::string& text, bool warning) {
        ShowTrayBalloon(title, text, warning);
    };
    // The window is captured by reference, which holds because the callback belongs to that same
    // window. Its page is looked up at each call, as tabs move: after tab 0 closes, tab 2 becomes
    // tab 1. A window without a tab gives -1 and is skipped.
    window.OnStateImage = [this, &window](int state) {
        const int page = Pages_->indexOf(&window);
        if (page >= 0) Pages_->setTabIcon(page, StateTabImage(state));
    };
    window.OnCaptionChanged = [this]() { SyncTabs(); };
    window.OnAddRecent = [this](const std::string& fileName) { AddRecent(fileName); };
    window.OnAddLinksToAnyProject = [this](const std::vector<std::string>& parameters) {
        ShowLinksFromBrowser(parameters);
    };
    // Each new window takes the program's interface style.
    window.setDockOptions(window.dockOptions());
}

void TMainForm::ApplyInterfaceStyle() {
    // Styles 2 to 4 name looks of another desktop; here they choose how the
    // project tabs are drawn.
    const uint8_t style = Options_.ToolbarStyle();
    // Only two values stand out: 3 turns document mode off, and 4 draws triangular tabs. Every
    // other value gives rounded tabs in document mode.
    Pages_->setDocumentMode(style != 3);
    Pages_->setTabShape(style == 4 ? QTabWidget::Triangular : QTabWidget::Rounded);
}

QMenu* TMainForm::createPopupMenu() {
    // The toolbars' context menu: the bars, then the captions toggle.
    QMenu* menu = QMainWindow::createPopupMenu();
    // Qt returns null when the window has no toolbars or docks to list. The menu passes to the
    // caller either way.
    if (menu == nullptr) menu = new QMenu(this);
    menu->addSeparator();
    menu->addAction(Command("ViewTextLabels"));
    return menu;
}

// ---------------------------------------------------------------- state

void TMainForm::SyncTabs() {
    // While a project is being added or removed, one side can be ahead of the other. With 3
    // documents and 2 pages an index could name the wrong project, so the pass is skipped and a
    // later one catches up. The null test covers calls made during destruction.
    if (Documents_ == nullptr || Documents_->Count() != Pages_->count()) return;
    Pages_->cornerWidget(Qt::TopRightCorner)->setVisible(Documents_->Count() > 0);
    // The tab widget decides which project is active; with no tabs this passes -1.
    Documents_->SetDocIndex(Pages_->currentIndex());
    // A single project shows no tab bar.
    Pages_->tabBar()->setVisible(Pages_->count() > 1);
    for (int i = 0; i < Pages_->count(); ++i) {
        const QString caption = QString::fromStdString(Documents_->Items(i)->ProjectCaption());
        // The texts are compared before they are set, here and below, because this runs on a timer
        // and setting a tab's text makes the bar lay itself out again.
        if (Pages_->tabText(i) != caption) Pages_->setTabText(i, caption);
    }
    TWWWDocForm* active = Documents_->Active();
    std::string title = kProductTitle;
    // A window that has no caption yet counts as no project: the welcome page stays and the title
    // is the product's alone. With the caption "Site" the title becomes "Site - " and then the
    // product title.
    if (active != nullptr && !active->ProjectCaption().empty()) {
        title = active->ProjectCaption() + " - " + kProductTitle;
        Central_->setCurrentWidget(Pages_);
    } else {
        Central_->setCurrentWidget(Welcome_);
    }
    if (ApplicationTitle() != title) SetApplicationTitle(title);
    const QString text = QString::fromStdString(title);
    if (windowTitle() != text) setWindowTitle(text);
    if (Tray_->toolTip() != text) Tray_->setToolTip(text);
    // Sent after every completed pass, also when nothing has changed, so a slot on it may run five
    // times a second or more.
    emit TabsSynchronized();
}

void TMainForm::ShowStoredDisconnectFlags() {
    const TOvelInternetDisconnect& disconnect = Options_.InternetDisconnect();
    const std::pair<const char*, bool> flags[] = {
        {"HangUpWhenDownloadsCompleted", disconnect.DisconnectWhenDownloadsComplete()},
        {"ShutdownWhenDownloadCompleted", disconnect.ExitWhenDownloadsComplete()},
    };
    for (const auto& [name, on] : flags) {
        // The action sends no signals while its mark is set, so showing a stored flag cannot be
        // taken for a choice by the user and written back.
        const QSignalBlocker quiet(Command(name));
        Command(name)->setChecked(on);
    }
}

bool TMainForm::WelcomeVisible() const { return Central_->currentWidget() == Welcome_; }

void TMainForm::UpdateAllCommands() {
    if (Documents_ == nullptr) return;
    // The "all" commands need at least two open projects; with one, the plain Resume and Pause do
    // the work.
    const bool several = Documents_->Count() > 1;
    Command("DownloadStartAll")->setEnabled(several);
    Command("DownloadPauseAll")->setEnabled(several);
}

void TMainForm::AttachCommands(TWWWDocForm* window) {
    // Passes this window as the target, through which the project can switch commands and set the
    // status. Null is allowed and only refreshes the "all" commands.
    if (window != nullptr) window->Activate(this);
    UpdateAllCommands();
}

void TMainForm::ShowPage(TWWWDocForm* window) {
    const int page = Pages_->indexOf(window);
    if (page >= 0) Pages_->setCurrentIndex(page);
    // setCurrentIndex signals only a real change of tab, so this call covers a page that was
    // already the current one.
    SyncTabs();
}

void TMainForm::RefreshRecentMenu() {
    // Clearing also deletes the old actions, which belong to this menu alone, and their
    // connections go with them.
    RecentMenu_->clear();
    for (const std::string& file : Recent_.Files()) {
        QAction* action = RecentMenu_->addAction(QString::fromStdString(file));
        // The path is copied into the handler, because file refers to a list that may have changed
        // by the time of the click.
        connect(action, &QAction::triggered, this, [this, file]() { OpenRecent(file); });
    }
    RecentMenu_->setEnabled(!Recent_.Files().empty());
    Welcome_->SetRecent(Recent_.Files());
}

void TMainForm::BringToForeground() {
    // show() alone would leave a minimized window minimized, so that state is ended first. Raising
    // and activating then bring it above the others and give it the keyboard.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TMainForm::ShowTips(bool atStartup) {
    // A tips window that is still open is brought forward instead of opening a second one.
    if (Tips_ != nullptr) {
        Tips_->show();
        Tips_->raise();
        Tips_->activateWindow();
        return;
    }
    std::vector<std::string> tips = LoadTips();
    if (tips.empty()) {
        // At startup missing tips are passed over in silence; the message comes only when the user
        // asked for them.
        if (!atStartup) {
            ShowMessageBox("No tips were found: the file \"tips.txt\" is missing from the program's shared files.",
                           mtError, {mbOK}, "Tips of the day");
        }
        return;
    }
    // Gives an index from 0 to size - 1, which is why an empty list has to be dealt with above. It
    // is drawn before the list is moved into the dialog.
    const size_t first = QRandomGenerator::global()->bounded(static_cast<quint32>(tips.size()));
    Tips_ = new TTipsForm(std::move(tips), first, Options_.ShowTipsAtStartup(), this);
    Tips_->setAttribute(Qt::WA_DeleteOnClose);
    Tips_->OnShowAtStartupChanged = [this](bool show) { Options_.SetShowTipsAtStartup(show); };
    Tips_->show();
}

void TMainForm::ShowQuickHelp() {
    // The dock is made and given its topic and width on first use. Later calls only show it again,
    // so the topic and size it has by then are kept.
    if (QuickHelp_ == nullptr) {
        QuickHelp_ = new TQuickHelpMainForm(this);
        addDockWidget(Qt::RightDockWidgetArea, QuickHelp_);
        // A quarter of the window but at least 320: a width of 1600 gives 400, and a width of 1000
        // gives 320 instead of 250.
        resizeDocks({QuickHelp_}, {std::max(320, width() / 4)}, Qt::Horizontal);
        QuickHelp_->ShowTopic(htQuickHelp);
    }
    QuickHelp_->show();
    QuickHelp_->raise();
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // This event also reports maximizing and restoring, so the state is checked as well. Without a
    // visible tray icon there is nothing for the message to point to.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && Tray_->isVisible()) {
        ShowTrayBalloon("Tessarine is running in background",
                        "To maximize the application please double click on the Tessarine tray icon");
    }
}

// ---------------------------------------------------------------- IProjectCommandTarget

void TMainForm::SetCommandEnabled(TProjectCommand command, bool enabled) {
    // A project command that no table entry uses is ignored, so a project may report commands that
    // this window does not offer.
    const auto found = ProjectActions_.find(command);
    if (found == ProjectActions_.end()) return;
    for (QAction* action : found->second) {
        // "&Update" stays off while an update runs.
        if (Updating_ && action == Command("DownloadUpdate")) continue;
        action->setEnabled(enabled);
    }
}
// An empty handler detaches the receiver: the edit commands then do nothing.
void TMainForm::SetEditHandler(TEditHandler handler) { EditHandler_ = std::move(handler); }
// With an empty handler "EditFindContent" goes back to the active window's find pane.
void TMainForm::SetFindContentHandler(std::function<void()> handler) { FindContentHandler_ = std::move(handler); }
void TMainForm::SetStatusText(const std::string& text) { Status_->setText(QString::fromStdString(text)); }
void TMainForm::SetProgressText(const std::string& text) { ProgressCaption_->setText(QString::fromStdString(text)); }
// Hides the bar alone; its caption stays until SetProgressText empties it.
void TMainForm::SetProgressVisible(bool visible) { Progress_->setVisible(visible); }
// A position outside 0 to 100 is ignored by QProgressBar, which keeps the last one.
void TMainForm::SetProgressPosition(int position) { Progress_->setValue(position); }
QString TMainForm::StatusText() const { return Status_->text(); }

}  // namespace tessarine
