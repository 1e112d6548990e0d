// TMainForm: the program's main window. It holds the open project windows
// (TDocuments) as the tabs of its page control, shows the welcome panel
// while no project is open, runs the commands of its menus and toolbars on
// the active project, keeps the recent-project list, the tray icon, and the
// quit rules, and answers the options' events (auto-saved projects,
// stopping downloads, the recent list in "config.dat").
//
// Ownership: owns the documents, the automation object, the welcome panel
// and the tray icon; the services (loop, options, download binding) outlive
// it. Threads: the GUI thread only.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/documents.h"
#include "shell/quick_help_form.h"
#include "shell/recent_projects.h"
#include "shell/tips_dialog.h"
#include "shell/www_options.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;

namespace tessarine {

class TOvelTemplates;
class TWelcomePanel;
struct TInstanceMessage;
struct TLinkGroup;
struct TNewProjectValues;

// The automation object plug-ins receive.
class ITessarine : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{C0F7DFE8-6A48-5B03-B744-388CA90B61EC}");
    // Each answers srOk with the interface (Templates: none) or srFailed.
    virtual int Get_Documents(IOvelDocuments*& value) = 0;
    virtual int Get_Options(IInterface*& value) = 0;
    virtual int Get_Templates(IInterface*& value) = 0;

protected:
    ~ITessarine() = default;
};

class TMainForm final : public QMainWindow, public IProjectCommandTarget, public IDocumentsOwner {
    Q_OBJECT
public:
    // `services` are handed to every project window; Options must be set.
    explicit TMainForm(TProjectServices services, QWidget* parent = nullptr);
    ~TMainForm() override;

    TDocuments& Documents() { return *Documents_; }
    ITessarine& Automation();
    TRecentProjects& Recent() { return Recent_; }
    TWelcomePanel& Welcome() { return *Welcome_; }
    QTabWidget* Pages() const { return Pages_; }
    // A command by its name ("FileSave", "DownloadStartAll", ...); null when unknown.
    QAction* Command(const std::string& name) const;
    QMenu* RecentMenu() const { return RecentMenu_; }
    // A menu of the menu bar by its object name ("fileMenu", "editMenu",
    // "viewMenu", "downloadMenu", "toolsMenu", "exportMenu", "pluginsMenu",
    // "helpMenu"); null when unknown.
    QMenu* Menu(const std::string& name) const;
    // A tool bar by its title ("File", "Edit", "View", "Download", "Export",
    // "Help"); null when there is none. AddToolbar makes one that follows
    // the "Standard Buttons" and "Text Labels" switches like the others.
    QToolBar* Toolbar(const std::string& title) const;
    QToolBar* AddToolbar(const std::string& title);
    QString StatusText() const;
    // The status bar's progress caption and bar (what a download shows).
    const QLabel* ProgressCaption() const { return ProgressCaption_; }
    const QProgressBar* ProgressBar() const { return Progress_; }
    bool WelcomeVisible() const;

    // ---- opening and creating projects
    // Activates the window of `path` when it is open, else opens it in a new
    // window; null when the open failed.
    TWWWDocForm* OpenProject(const std::string& path);
    // The recent list's way: always a new window, waiting for the trees.
    TWWWDocForm* OpenRecent(const std::string& path);
    TWWWDocForm& NewBlankProject();
    // Asks for a web archive and the project file to make of it, then
    // imports it as ImportWebArchiveAs does.
    void ImportWebArchiveFile();
    // Imports the archive into a new project file at `output` and opens it;
    // says what could not be imported. Null when nothing could be saved.
    TWWWDocForm* ImportWebArchiveAs(const std::filesystem::path& archive, const std::filesystem::path& output);
    // A new project with these start URLs (links from the browser or the
    // clipboard); its download starts when `start`.
    TWWWDocForm& NewProjectWithLinks(const std::vector<std::string>& parameters, bool start);
    // "Other ..." (the new project dialog), or "Using Template" with `templateOnly`.
    void ShowNewProjectDialog(bool templateOnly);
    // A new project set up by the wizard; the wizard offers "Download the
    // Project now" first when `startNow`. Null when the wizard was cancelled.
    TWWWDocForm* NewProjectFromWizard(const TNewProjectValues& values, bool startNow);
    // "Configuration Wizard" on the active project.
    void RunConfigurationWizard();
    // "Properties" on the active project: the properties dialog, then the
    // edited deleted links; the document counts as changed after OK.
    void RunProperties();
    // The active project's settings from a chosen template (its name, start
    // URLs and description stay), and its settings saved as a template.
    void ApplyTemplateToActive();
    void SaveActiveAsTemplate();
    // "Password protect" on the active project.
    void ProtectActiveProject();
    // The export wizard on the active project, opened in `mode` (TExportMode).
    void ShowExportWizard(int mode);
    // The project templates of the configuration folder.
    TOvelTemplates& Templates() { return *Templates_; }
    // What "Open Link" lists: the open projects' start URLs and the pages
    // visited in their browsers.
    std::vector<TLinkGroup> OpenLinkGroups() const;
    // What arrives from a second start or the desktop: bring the window
    // forward, then open a file or take links. True when a new window opened.
    bool HandleInstanceMessage(const TInstanceMessage& message);

    // ---- commands
    void CloseActive();
    // A tab's close button: that project, with the usual questions.
    void CloseProjectOfTab(int index);
    void CloseAllProjects();
    void SaveAll();
    void ResumeAll();
    void PauseAll();
    void AddRecent(const std::string& path);
    void RemoveRecent(const std::string& path);
    // The tab and title synchronisation.
    void SyncTabs();
    // Raises the window above the others and gives it the focus.
    void BringToForeground();
    // The tips of the day (one window); at start-up a missing tips file is
    // passed over in silence.
    void ShowTips(bool atStartup = false);
    TTipsForm* Tips() const { return Tips_; }
    // The quick help docked at the right edge (one window; an open one comes
    // to the front).
    void ShowQuickHelp();
    TQuickHelpMainForm* QuickHelp() const { return QuickHelp_; }

    // IProjectCommandTarget
    void SetCommandEnabled(TProjectCommand command, bool enabled) override;
    void SetEditHandler(TEditHandler handler) override;
    void SetFindContentHandler(std::function<void()> handler) override;
    void SetStatusText(const std::string& text) override;
    void SetProgressText(const std::string& text) override;
    void SetProgressVisible(bool visible) override;
    void SetProgressPosition(int position) override;

    // IDocumentsOwner
    TProjectServices ProjectServices() override { return Services_; }
    void AttachCommands(TWWWDocForm* window) override;
    void ShowPage(TWWWDocForm* window) override;

    // Set by the options' shut-down request: quitting asks nothing.
    bool ShuttingDown() const { return ShuttingDown_; }

    QMenu* createPopupMenu() override;

signals:
    // The tabs and the title were brought in line with the project windows
    // (on every project switch and every 200 ms).
    void TabsSynchronized();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class TAutomation;

    // Construction (main_form.cpp).
    void BuildCommands();
    void BuildMenus();
    void BuildToolbars();
    void BuildTray();
    // A balloon of five seconds at the tray icon.
    void ShowTrayBalloon(const std::string& title, const std::string& text, bool warning = false);
    void SetCommandIcons();
    void BindOptions();
    void BindWindow(TWWWDocForm& window);
    QAction* AddCommand(const char* name, const char* caption, QKeySequence key = {});
    QMenu* AddMenu(const QString& title, const char* name);
    void UpdateAllCommands();
    void RefreshRecentMenu();
    // The two "when all downloads are complete" check marks show the options.
    void ShowStoredDisconnectFlags();
    void ApplyInterfaceStyle();
    void NotYetAvailable(const char* what);

    // Projects (main_form_projects.cpp).
    TWWWDocForm* OpenInNewWindow(const std::string& path, bool waitForTrees);
    void ShowLinksFromBrowser(const std::vector<std::string>& parameters);
    void UpdateProject();
    void HangUpNow();
    void ShutdownNow();
    bool MayQuit();
    void RunProjectTask(int task);

    // New projects (main_form_new_project.cpp).
    TWWWDocForm& CreateProjectWindow(const TNewProjectValues& values);
    void RunWizardStep(TWWWDocForm& window, int step);

    TProjectServices Services_;
    TOvelOptions& Options_;
    QStackedWidget* Central_;
    QTabWidget* Pages_;
    TWelcomePanel* Welcome_;
    std::unique_ptr<TOvelTemplates> Templates_;
    std::unique_ptr<TDocuments> Documents_;
    std::unique_ptr<TAutomation> Automation_;
    TRecentProjects Recent_;
    std::map<std::string, QAction*> Commands_;
    std::map<TProjectCommand, std::vector<QAction*>> ProjectActions_;
    std::vector<QToolBar*> Toolbars_;
    QMenu* RecentMenu_ = nullptr;
    QMenu* ExplorerBars_ = nullptr;
    QLabel* Status_;
    QLabel* ProgressCaption_;
    QProgressBar* Progress_;
    QSystemTrayIcon* Tray_ = nullptr;
    QTimer* SyncTimer_;
    QPointer<TTipsForm> Tips_;
    QPointer<TQuickHelpMainForm> QuickHelp_;
    TEditHandler EditHandler_;
    std::function<void()> FindContentHandler_;
    bool ShuttingDown_ = false;
    bool Updating_ = false;
};

}  // namespace tessarine
