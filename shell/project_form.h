// TWWWDocForm: the window of one open project. It owns the project (the
// download engine bound to its document), the local server that shows the
// downloaded copy in its browser, the two site trees with their updaters,
// and the six link lists fed by the engine's events; it pushes its command
// state to the main window while it is the active window.
//
// Panes: the tree container ("Project Tree" with the "All"/"Ready" filter,
// "Find", "Bookmarks") and the link-lists container ("Links Ready",
// "In Progress", "Queued", "Failed", "Ignored", "Emails") are docks around
// the browse container ("Browse", "Browse images").
//
// Ownership: owns everything above; the services (main loop, options, the
// options' engine binding) outlive it. Destroying it stops the download.
// Threads: GUI thread only; the engine's and the document's events arrive
// there through the main loop.
#pragma once

#include <QMainWindow>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/download.h"
#include "export/bookmark_tree.h"
#include "foundation/main_loop.h"
#include "options/options.h"
#include "document/document.h"
#include "project/project.h"
#include "server/local_server.h"
#include "shell/link_list_model.h"
#include "shell/site_tree_model.h"
#include "shell/www_options.h"
#include "warc/crawl_recording.h"

class QAction;
class QComboBox;
class QDockWidget;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class QTabWidget;
class QTreeView;

namespace tessarine {

class TBrowserPane;
class TPictureBrowser;
class TSearchContentForm;
class TSearchListBox;
class TOvelBookmarks;
class TLinkListView;
class TLoadForm;
class TOvelTreeUpdater;
class TOvelOptionsPopupMenu;
class TAutoSaveTimer;

// What a project window is to the rest of the program and to plug-ins.
class IOvelDocumentForm : public IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{6E2F1B7A-3C94-5D08-A1E5-92B07C4D3F61}");
    virtual IOvelDocument* Document() = 0;
    virtual TOvelDownload* Download() = 0;

protected:
    ~IOvelDocumentForm() = default;
};

// What a project window needs from the program.
struct TProjectServices {
    IMainLoop* Loop = nullptr;
    TOvelOptions* Options = nullptr;                // "config.dat" (layouts, confirmations); may be null
    IDownloadOptions* DownloadOptions = nullptr;    // user agent, proxies, end of download; may be null
    IDownloadDialer* Dialer = nullptr;              // may be null
    std::string CacheFolder;                        // where documents work; empty: the user's cache
    std::string ConfigFolder;                       // "address.ini"; empty: the options' folder
    // The auto-save timer's clock (days since 1899-12-30; empty: the real
    // one) and the length of its minute; tests shorten both.
    std::function<double()> AutoSaveClock;
    std::chrono::milliseconds AutoSaveMinute = std::chrono::minutes(1);
};

// The commands of the link lists.
enum TListCommand : uint8_t {
    lcLocate,
    lcBrowse,
    lcLocateParent,
    lcBrowseParent,
    lcDelete,
    lcIgnore,
    lcRetry,
    lcAddToQueue,
    lcSkip,
    lcCut,
    lcCopy,
    lcSendEmail,
};
inline constexpr int kListCommandCount = lcSendEmail + 1;

// The "Controls" keys of the five list layouts kept in "config.dat".
inline constexpr const char* kControlsSection = "Controls";
inline constexpr const char* kLayoutKeys[5] = {"ReadyTree", "InProgressTree", "QueueTree", "FailedTree",
                                               "IgnoredTree"};
// The marker before the project URL of a local-server address kept in the
// project's "Extra" section: A4 A4 "OFFLINE" A4 A4.
inline constexpr char kOfflineMarker[] = "\xA4\xA4OFFLINE\xA4\xA4";

class TWWWDocForm final : public QMainWindow, public IOvelDocumentForm {
    Q_OBJECT
public:
    explicit TWWWDocForm(TProjectServices services, QWidget* parent = nullptr);
    ~TWWWDocForm() override;

    void* QueryInterface(const TGUID& iid) override;
    IOvelDocument* Document() override;
    TOvelDownload* Download() override;

    // ---- the parts
    TOvelProject& Project() { return *Project_; }
    TOvelDownload& Engine() { return Project_->Engine(); }
    TOvelDocument& Doc() { return Project_->Document(); }
    TOvelServer& Server() { return *Server_; }
    TWWWOptions& CommandState() { return CommandState_; }
    // The project's bookmarks (saved and loaded with the project file).
    TOvelBookmarkTree& Bookmarks() { return Bookmarks_; }
    TOvelBookmarks& BookmarksView() { return *BookmarksView_; }
    // "Add current page to bookmarks": the browser's page, in its offline
    // form when it comes from the local server.
    void BookmarkCurrentPage();
    // Opens a bookmark's address in the browser (an offline one through
    // the local server of today).
    void OpenBookmark(const std::string& url);
    TOvelTreeUpdater& AllTreeUpdater() { return *AllUpdater_; }
    TOvelTreeUpdater& ReadyTreeUpdater() { return *ReadyUpdater_; }
    TAutoSaveTimer& AutoSaveTimer() { return *AutoSaveTimer_; }
    TSiteTreeModel& AllTree() { return *AllTree_; }
    TSiteTreeModel& ReadyTree() { return *ReadyTree_; }
    // The site trees' context menu and its operations.
    TOvelOptionsPopupMenu& TreeMenu() { return *TreeMenu_; }
    QTreeView* AllTreeView() const { return AllView_; }
    QTreeView* ReadyTreeView() const { return ReadyView_; }
    QComboBox* TreeFilter() const { return Filter_; }
    TLinkListModel& ListModel(TLinkListKind kind) { return *Lists_[kind]; }
    TLinkListView& ListView(TLinkListKind kind) { return *ListViews_[kind]; }
    QAction* ListAction(TLinkListKind kind, TListCommand command) const { return ListActions_[kind][command]; }
    QTabWidget* ListTabs() const { return ListTabs_; }
    QTabWidget* TreeTabs() const { return TreeTabs_; }
    QTabWidget* BrowseTabs() const { return BrowseTabs_; }
    QDockWidget* TreeDock() const { return TreeDock_; }
    QDockWidget* ListsDock() const { return ListsDock_; }
    TBrowserPane& Browser() { return *Browser_; }
    // The "Browse images" tab.
    TPictureBrowser& Pictures() { return *Pictures_; }
    QLineEdit* FindEdit() const { return FindEdit_; }
    QPushButton* FindButton() const { return FindButton_; }
    TSearchListBox& FindResults() { return *FindResults_; }
    // The progress box of the running content search; null when none runs.
    TSearchContentForm* SearchProgress() const { return SearchProgress_.get(); }
    // The "&Find" button: searches the downloaded pages for the search box's text.
    void FindContent();
    const std::vector<std::string>& Visited() const { return Visited_; }
    const std::string& ProjectCaption() const { return ProjectCaption_; }
    const std::string& LastAddress() const { return LastAddress_; }

    // ---- what the main window does with it
    // Attaches the command state to `host` (the active window) or detaches it.
    void Activate(IProjectCommandTarget* host);
    void Deactivate();
    // Opens a project file into this (new) window; false when it failed
    // (the loading window said why). The tree updaters run again afterwards.
    bool OpenDocument(const std::string& fileName);
    bool SaveDocument();
    bool SaveDocumentAs();
    // Starts the download; when the settings name a web archive, the crawl
    // records into it until the engine is ready again.
    void Resume();
    void Pause();
    // Selects the URL's node in the all-links tree.
    void LocateInTree(const std::string& url);
    // Browses a project URL through the local server, or online.
    void BrowseOffline(const std::string& url);
    void BrowseOnline(const std::string& url);
    // Runs a list command on the list's selection.
    void RunListCommand(TLinkListKind kind, TListCommand command);
    // The text of the link-translation panel.
    std::string LinkTranslationMode();

    // ---- hooks the main window fills (all optional)
    // A tray balloon: title, text, warning (else information), for 5000 ms.
    std::function<void(const std::string& title, const std::string& text, bool warning)> OnTrayBalloon;
    // The window's tab image: the engine state 0, 1 or 2.
    std::function<void(int image)> OnStateImage;
    // The links-from-browser flow, with the "URLCount"/"URL<i>" (and
    // "IURLCount"/"IURL<i>") lines.
    std::function<void(const std::vector<std::string>& parameters)> OnAddLinksToAnyProject;
    // The caption changed (the main window's tab and title follow).
    std::function<void()> OnCaptionChanged;
    // The window goes: its file joins the recent projects.
    std::function<void(const std::string& fileName)> OnAddRecent;

    // "Find Content": leaves full screen and shows the Find pane.
    void ShowFindPane();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction (project_form.cpp).
    void BuildTreeContainer();
    void BuildBrowseContainer();
    void BuildListsContainer();
    void BuildListActions(TLinkListKind kind);
    void BindProject();
    // Shows or hides the all-links tree and the Ignored and Emails lists as
    // the project's Build switches say.
    void FollowBuildSwitches();
    void LoadLayouts();
    void SaveLayouts();
    bool IsStartURL(const std::string& url);
    // The local server's address of a typed project URL that was downloaded,
    // while the browser shows the copy; empty otherwise.
    std::string OfflineCopyOf(const std::string& typed);
    // After loading: the page browsed last, else the first downloaded start page.
    void ShowFirstPage();
    // Unfollowed links are browsed offline (the link translation's rule).
    bool UnfollowedLinksOffline();
    TLinkListKind KindOf(const TOvelBaseLinks& list) const;

    // Engine and document events (project_form_events.cpp).
    void BindEngineEvents();
    void BindDocumentEvents();
    void StateChanged(TOvelState state);
    // While downloading: the list counts as the progress caption and the
    // share of links done on the progress item, every half second.
    void ShowDownloadProgress();
    void EndDownloadProgress();
    void ShowStateBalloon();
    void FinishRecording();
    void LinkAdded(TLinkListKind kind, TOvelLink& link);
    void LinkRemoved(TLinkListKind kind, TOvelLink& link);
    void UpdateTabCaption(TLinkListKind kind);
    int InProgressRow(const TOvelLink& link) const;
    void BuildAllTreeChanged(bool value);
    void BuildListChanged(TLinkListKind kind, bool value);
    void ProjectNameChanged(const std::string& name);
    void LinkTranslationChanged();
    void AutoSaveQuestion(int32_t& modalResult, bool& disable, bool& confirm);
    void ServerError(TOvelServerError error);
    void SaveExtra(IOvelCustomIniFile& ini);
    void LoadExtra(IOvelCustomIniFile& ini);

    // Commands (project_form_commands.cpp).
    void ListSelectionChanged(TLinkListKind kind);
    void ListActivated(TLinkListKind kind, int position, bool byEnter);
    void TreeActivated(const QModelIndex& index);
    void DeleteSelected(TLinkListKind kind);
    void FocusChanged(QWidget* old, QWidget* now);
    // The Edit commands follow the focused pane and its selection.
    void FollowEditFocus(QWidget* focus);
    void SelectionOfFocusChanged();
    TLinkListView* ListViewAround(QWidget* widget) const;
    void ListEdit(TLinkListKind kind, TEditCommand command);
    void TreeEdit(QTreeView* view, TEditCommand command);
    void BrowserCompleted(const QString& address, bool local);
    void AddPageToCurrentProject();
    void AddPageToAnyProject();
    void DownloadVisited();
    void FullScreenChanged(bool on);
    // The site tree's current node chose a folder for the picture browser.
    void TreeFolderChosen(const QModelIndex& index);
    void UpdateFindButton();
    void BindFindResults();
    QWidget* BuildBookmarksPane();
    std::vector<TOvelLink*> SelectedLinks(TLinkListKind kind) const;
    static std::vector<std::string> URLsOf(const std::vector<TOvelLink*>& links);

    TProjectServices Services_;
    IMainLoop& Loop_;
    std::unique_ptr<TOvelProject> Project_;
    std::unique_ptr<TOvelServer> Server_;
    TSiteTreeModel* AllTree_;
    TSiteTreeModel* ReadyTree_;
    std::unique_ptr<TOvelTreeUpdater> AllUpdater_;
    std::unique_ptr<TOvelTreeUpdater> ReadyUpdater_;
    // The web archive the running crawl records into; null when none.
    std::unique_ptr<TWarcCrawlRecording> Recording_;
    std::unique_ptr<TAutoSaveTimer> AutoSaveTimer_;
    TOvelBookmarkTree Bookmarks_;
    TWWWOptions CommandState_;
    std::vector<std::string> Visited_;
    std::string ProjectCaption_;
    std::string LastAddress_;
    TOvelState LastState_ = edsReady;
    QTimer* DownloadProgress_ = nullptr;
    bool Shown_ = false;
    bool InFullScreen_ = false;
    bool Destroying_ = false;

    QDockWidget* TreeDock_ = nullptr;
    QDockWidget* ListsDock_ = nullptr;
    QTabWidget* TreeTabs_ = nullptr;
    QTabWidget* BrowseTabs_ = nullptr;
    QTabWidget* ListTabs_ = nullptr;
    QWidget* FilterPanel_ = nullptr;
    QComboBox* Filter_ = nullptr;
    QStackedWidget* TreePages_ = nullptr;
    QTreeView* AllView_ = nullptr;
    QTreeView* ReadyView_ = nullptr;
    QLineEdit* FindEdit_ = nullptr;
    QPushButton* FindButton_ = nullptr;
    TSearchListBox* FindResults_ = nullptr;
    TOvelBookmarks* BookmarksView_ = nullptr;
    std::unique_ptr<TSearchContentForm> SearchProgress_;
    // The download commands' state before a content search disabled them.
    bool ResumeBeforeSearch_ = false;
    bool PauseBeforeSearch_ = false;
    TBrowserPane* Browser_ = nullptr;
    TPictureBrowser* Pictures_ = nullptr;
    TOvelOptionsPopupMenu* TreeMenu_ = nullptr;
    TLoadForm* LoadForm_ = nullptr;
    std::array<TLinkListModel*, kLinkListCount> Lists_{};
    std::array<TLinkListView*, kLinkListCount> ListViews_{};
    std::array<std::array<QAction*, kListCommandCount>, kLinkListCount> ListActions_{};
    std::array<QMenu*, kLinkListCount> ListMenus_{};
};

}  // namespace tessarine
