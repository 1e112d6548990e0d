/*
 * Joins one project with everything that shows it: the site trees, the link lists, the search, the
 * bookmarks, the pictures and a browser fed by a local server. The constructor builds the panes
 * first and then binds the project to them, since the binding already writes to the browser. After
 * that, engine events go out to the trees and lists, while choices in a tree, list or bookmark
 * come back as an address for the browser, either the server's copy or the live page. The window
 * owns the project, the server and the tree updaters, and its destructor takes them down in a
 * strict order after cutting the callbacks. Callbacks that may still run meanwhile test
 * Destroying_ or a null pointer first.
 */
#include "shell/project_form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QGridLayout>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <stdexcept>

#include "foundation/url_functions.h"
#include "shell/autosave_timer.h"
#include "shell/bookmarks_view.h"
#include "shell/browser_pane.h"
#include "shell/core_dialogs.h"
#include "shell/link_list_view.h"
#include "shell/options_popup_menu.h"
#include "shell/load_form.h"
#include "shell/message_dialog.h"
#include "shell/picture_browser.h"
#include "shell/search_content_form.h"
#include "shell/search_list_box.h"
#include "shell/tree_updater.h"
#include "foundation/log_sink.h"

namespace tessarine {

namespace {

// Set as placeholder text and not as content, so the edit box counts as empty while it shows.
constexpr const char* kSearchPlaceholder = "<Search keyword>";

// Captions of the list commands.
constexpr const char* kCommandCaptions[kListCommandCount] = {
    "Locate file in project tree", "Browse",        "Locate parent page in project tree", "Browse parent page",
    "&Delete",                     "Ignore selected", "Retry",                            "Add to Queue",
    "Skip",                        "Cut",           "Copy",                               "Send Email",
};

// The commands of each list's context menu, in menu order (lcLocate ... as above).
const std::vector<TListCommand>& MenuOf(TLinkListKind kind) {
    // Indexed by list kind, so the rows must stay in the order of the enum. The table is static,
    // which keeps the returned reference valid.
    static const std::vector<TListCommand> menus[kLinkListCount] = {
        {lcLocate, lcBrowse, lcLocateParent, lcBrowseParent, lcDelete},
        {lcSkip},
        {lcLocate, lcBrowse, lcLocateParent, lcBrowseParent, lcIgnore, lcDelete},
        {lcLocate, lcBrowse, lcLocateParent, lcBrowseParent, lcRetry, lcDelete},
        {lcLocate, lcBrowse, lcLocateParent, lcBrowseParent, lcAddToQueue, lcDelete},
        {lcCut, lcCopy, lcSendEmail, lcLocateParent, lcBrowseParent, lcDelete},
    };
    return menus[kind];
}

// The view belongs to `parent` and does not own the model, which the window keeps.
QTreeView* NewSiteTreeView(TSiteTreeModel& model, QWidget* parent, const char* name) {
    auto* view = new QTreeView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(&model);
    view->setHeaderHidden(true);
    // Lets Qt measure one row and use its height for all of them, which matters in a tree of
    // thousands of links.
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click is connected to TreeActivated, so it must not open or close the node as well.
    view->setExpandsOnDoubleClick(false);
    return view;
}

}  // namespace

// The parameter is moved from at once, so everything after that reads Services_, which must be
// declared before the members built from it. Services_.Loop is dereferenced here and must not be
// null.
TWWWDocForm::TWWWDocForm(TProjectServices services, QWidget* parent)
    : QMainWindow(parent),
      Services_(std::move(services)),
      Loop_(*Services_.Loop),
      Project_(std::make_unique<TOvelProject>(*Services_.Loop, Services_.CacheFolder)),
      Server_(std::make_unique<TOvelServer>()),
      AllTree_(new TSiteTreeModel(this)),
      ReadyTree_(new TSiteTreeModel(this)),
      AllUpdater_(std::make_unique<TOvelTreeUpdater>(*Services_.Loop)),
      ReadyUpdater_(std::make_unique<TOvelTreeUpdater>(*Services_.Loop)) {
    setObjectName(QStringLiteral("TWWWDocForm"));
    // Inside a main window it is a pane, not a window of its own.
    if (parent != nullptr) setWindowFlags(Qt::Widget);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    // Goes through the window's own IsStartURL, which copes with a paint during destruction,
    // instead of asking the engine directly.
    AllTree_->IsStartURL = [this](const std::string& url) { return IsStartURL(url); };
    AllTree_->BoldStartURLs = true;
    ReadyTree_->IsStartURL = AllTree_->IsStartURL;
    AllUpdater_->SetTree(AllTree_);

    // Only set up here, to tick twice a second once it is started.
    DownloadProgress_ = new QTimer(this);
    DownloadProgress_->setInterval(500);
    connect(DownloadProgress_, &QTimer::timeout, this, &TWWWDocForm::ShowDownloadProgress);
    // The order matters: the browse container connects to the tree views' selection models, and
    // the binding sets the browser's mode text. The autosave timer comes last, as it takes the
    // engine's and document's objects.
    BuildTreeContainer();
    BuildBrowseContainer();
    BuildListsContainer();
    BindProject();
    AutoSaveTimer_ = std::make_unique<TAutoSaveTimer>(Engine().AutoSave(), Doc(), Loop_, Services_.AutoSaveClock,
                                                      Services_.AutoSaveMinute);
    ProjectCaption_ = Engine().ProjectName();
    setWindowTitle(QString::fromStdString(ProjectCaption_));
    // A pane inside a main window gets its size from there.
    if (parent == nullptr) resize(1100, 760);
}

TWWWDocForm::~TWWWDocForm() {
    // Set before anything else, so that dock toggles, tree selections and start-URL queries
    // arriving during the teardown are ignored.
    Destroying_ = true;
    disconnect(qApp, nullptr, this, nullptr);
    // The panes go after this class is gone (in the widget's destructor),
    // and some tell of it (a dock hidden): nothing of theirs may reach the
    // handlers of this class any more.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
    // An exception leaving a destructor would end the program, so a failure to note the project or
    // its layouts is logged and the teardown goes on.
    try {
        const std::string name = Doc().DocName();
        // An untitled project has no file that could be opened again.
        if (OnAddRecent && name != TOvelDocument::kUntitled) OnAddRecent(name);
        SaveLayouts();
    } catch (...) {
        LogCaught("desktop: leaving a project window");
        // Leaving goes on whatever the options file says.
    }
    CommandState_.ApplyTo(nullptr);
    // The content search reads the project: it stops before the project goes.
    FindResults_->SetOvelDownload(nullptr);
    SearchProgress_.reset();
    // Nobody listens any more while the engine stops and goes.
    TOvelDownload& engine = Engine();
    // Replaces the whole set of handlers with an empty one, which covers handlers added later. The
    // callbacks that lie outside the set are cleared one by one below.
    engine.Events() = TOvelEventHandlers{};
    engine.OnBuildAllTree = nullptr;
    engine.OnBuildIgnored = nullptr;
    engine.OnBuildEmails = nullptr;
    engine.OnProjectNameChange = nullptr;
    engine.OnLinkTranslation = nullptr;
    // The bookmarks are a member of this window and the engine holds a pointer to them.
    engine.SetBookmarks(nullptr);
    engine.AutoSave().OnAutoSaveEvent = nullptr;
    // The timer was built on the engine's autosave object and the document, so it goes before the
    // project.
    AutoSaveTimer_.reset();
    TOvelDocument& document = Doc();
    document.OnLoadBegin = nullptr;
    document.OnLoadProgress = nullptr;
    document.OnLoadError = nullptr;
    document.OnLoadEnd = nullptr;
    document.OnSaveBegin = nullptr;
    document.OnSaveProgress = nullptr;
    document.OnSaveEnd = nullptr;
    document.OnSaveExtra = nullptr;
    document.OnLoadExtra = nullptr;
    // The thumbnail worker reads the document: it stops before the document goes.
    Pictures_->SetSource(nullptr, nullptr);
    Server_->OnError = nullptr;
    // The server lets go of the project before either is destroyed. Once Server_ is null, the
    // browser's callbacks take their null branches.
    Server_->SetProject(nullptr);
    Server_.reset();
    // The recording outlives every fetch: the engine stops first.
    if (Recording_) {
        // Stopping here, with the recording still alive, leaves no fetch that could write to it
        // after the reset.
        Engine().Stop(CrNone);
        Recording_.reset();
    }
    // The engine calls the tree updaters until it is gone.
    Project_.reset();
    AllUpdater_.reset();
    ReadyUpdater_.reset();
}

// The cast to the interface comes before the conversion to void*: with several base classes the
// interface part can lie at another address than the object. An unknown id gives null.
void* TWWWDocForm::QueryInterface(const TGUID& iid) {
    if (iid == IOvelDocumentForm::IID || iid == IInterface::IID) return static_cast<IOvelDocumentForm*>(this);
    return nullptr;
}

IOvelDocument* TWWWDocForm::Document() { return &Doc(); }
TOvelDownload* TWWWDocForm::Download() { return &Engine(); }

// ---------------------------------------------------------------- panes

void TWWWDocForm::BuildTreeContainer() {
    TreeDock_ = new QDockWidget(QStringLiteral("Project Explorer"), this);
    TreeDock_->setObjectName(QStringLiteral("treeContainer"));
    TreeTabs_ = new QTabWidget(TreeDock_);
    TreeTabs_->setObjectName(QStringLiteral("treeTabs"));
    TreeTabs_->setTabPosition(QTabWidget::South);

    // "Project Tree": the filter and the two trees.
    auto* project = new QWidget(TreeTabs_);
    FilterPanel_ = new QWidget(project);
    Filter_ = new QComboBox(FilterPanel_);
    Filter_->setObjectName(QStringLiteral("treeFilter"));
    // The entries and the pages added below share their order, All as 0 and Ready as 1, because
    // the chosen index is passed straight to the stack.
    Filter_->addItems({QStringLiteral("All"), QStringLiteral("Ready")});
    auto* filterRow = new QHBoxLayout(FilterPanel_);
    filterRow->setContentsMargins(4, 4, 4, 0);
    filterRow->addWidget(new QLabel(QStringLiteral("Show :"), FilterPanel_));
    filterRow->addWidget(Filter_, 1);
    TreePages_ = new QStackedWidget(project);
    AllView_ = NewSiteTreeView(*AllTree_, TreePages_, "allTree");
    ReadyView_ = NewSiteTreeView(*ReadyTree_, TreePages_, "readyTree");
    TreePages_->addWidget(AllView_);
    TreePages_->addWidget(ReadyView_);
    connect(Filter_, &QComboBox::currentIndexChanged, TreePages_, &QStackedWidget::setCurrentIndex);
    TreeMenu_ = new TOvelOptionsPopupMenu(*Project_, *Server_, Services_.Options, this);
    // Plain pointers to updaters this window owns; the menu must not use them after the window's
    // destructor has begun releasing them.
    TreeMenu_->Trees = {AllUpdater_.get(), ReadyUpdater_.get()};
    TreeMenu_->OnBrowse = [this](const std::string& url) { BrowseOffline(url); };
    TreeMenu_->OnLocate = [this](const std::string& url) { LocateInTree(url); };
    for (QTreeView* view : {AllView_, ReadyView_}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            // For a scrolling view the position comes in viewport coordinates. Mapping it from the
            // view itself would be off by the frame.
            TreeMenu_->Popup(view, view->viewport()->mapToGlobal(at));
        });
        connect(view, &QTreeView::doubleClicked, this, &TWWWDocForm::TreeActivated);
        // Enter browses the current node (the filter sees it before the view).
        view->installEventFilter(this);
    }
    auto* projectLayout = new QVBoxLayout(project);
    projectLayout->setContentsMargins(0, 0, 0, 0);
    projectLayout->addWidget(FilterPanel_);
    projectLayout->addWidget(TreePages_, 1);
    // The order of the tabs fixes their numbers: LocateInTree selects tab 0 for the tree and
    // ShowFindPane tab 1 for the search.
    TreeTabs_->addTab(project, QStringLiteral("Project Tree"));

    // "Find": filled by the search; the pane itself is here.
    auto* find = new QWidget(TreeTabs_);
    FindEdit_ = new QLineEdit(find);
    FindEdit_->setObjectName(QStringLiteral("findEdit"));
    FindEdit_->setPlaceholderText(QString::fromLatin1(kSearchPlaceholder));
    FindButton_ = new QPushButton(QStringLiteral("&Find"), find);
    FindButton_->setObjectName(QStringLiteral("findButton"));
    FindResults_ = new TSearchListBox(Loop_, find);
    FindResults_->setObjectName(QStringLiteral("findResults"));
    // The search needs the project from the start; the destructor takes it away again before the
    // project goes.
    FindResults_->SetOvelDownload(Project_.get());
    BindFindResults();
    auto* clear = new QPushButton(QStringLiteral("&Clear find results"), find);
    connect(clear, &QPushButton::clicked, FindResults_, &QListWidget::clear);
    connect(FindEdit_, &QLineEdit::textChanged, this, &TWWWDocForm::UpdateFindButton);
    connect(FindButton_, &QPushButton::clicked, this, &TWWWDocForm::FindContent);
    connect(FindEdit_, &QLineEdit::returnPressed, this, [this]() {
        // Return must not start what the button refuses, so its enabled state decides for both.
        if (FindButton_->isEnabled()) FindContent();
    });
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(FindEdit_, 1);
    findRow->addWidget(FindButton_);
    auto* findLayout = new QVBoxLayout(find);
    findLayout->setContentsMargins(4, 4, 4, 4);
    findLayout->addLayout(findRow);
    findLayout->addWidget(FindResults_, 1);
    findLayout->addWidget(clear, 0, Qt::AlignRight);
    TreeTabs_->addTab(find, QStringLiteral("Find"));
    // textChanged has not fired yet, so the button's first state is set by hand.
    UpdateFindButton();

    // "Bookmarks": the project's bookmarks tree.
    TreeTabs_->addTab(BuildBookmarksPane(), QStringLiteral("Bookmarks"));

    TreeDock_->setWidget(TreeTabs_);
    addDockWidget(Qt::LeftDockWidgetArea, TreeDock_);
    connect(TreeDock_->toggleViewAction(), &QAction::toggled, this, [this](bool on) {
        // Full screen and the teardown hide the dock too, but that is not the user's choice and
        // must not be remembered as one. Showing it is noted in either case.
        if (!on && !InFullScreen_ && !Destroying_) CommandState_.SetTreeVisible(false);
        if (on) CommandState_.SetTreeVisible(true);
    });
}

void TWWWDocForm::BuildBrowseContainer() {
    BrowseTabs_ = new QTabWidget(this);
    BrowseTabs_->setObjectName(QStringLiteral("browseTabs"));
    Browser_ = new TBrowserPane(BrowseTabs_);
    // The browser outlives Server_ during the teardown, since child widgets go last, so these
    // callbacks test for null. A server that is not active makes every address count as not local.
    Browser_->IsLocal = [this](const std::string& address) {
        return Server_ != nullptr && Server_->Active() && Server_->IsServerURL(address);
    };
    Browser_->ProjectURLOf = [this](const std::string& address) {
        return Server_ != nullptr ? Server_->ProjectURLOf(address) : address;
    };
    Browser_->AddressOfTyped = [this](const std::string& typed) { return OfflineCopyOf(typed); };
    Browser_->StartURLs = [this]() -> std::vector<std::string> {
        if (Project_ == nullptr) return {};
        return Engine().StartURLs();
    };
    // An explicit folder wins over that of the options. With neither there is no folder, and the
    // address file stays unset.
    const std::string folder = !Services_.ConfigFolder.empty() ? Services_.ConfigFolder
                               : Services_.Options != nullptr  ? Services_.Options->ConfigFolder()
                                                               : std::string();
    if (!folder.empty()) Browser_->AddressFile = (std::filesystem::path(folder) / "address.ini").string();
    BrowseTabs_->addTab(Browser_, QStringLiteral("Browse "));
    Pictures_ = new TPictureBrowser(Loop_, Services_.Options, BrowseTabs_);
    Pictures_->SetSource(&Engine().Ready(), &Doc());
    BrowseTabs_->addTab(Pictures_, QStringLiteral("Browse images"));
    setCentralWidget(BrowseTabs_);
    // The thumbnails load only while their tab is shown.
    connect(BrowseTabs_, &QTabWidget::currentChanged, this,
            [this](int index) { Pictures_->SetShown(BrowseTabs_->widget(index) == Pictures_); });
    // Runs after the views got their models: setModel gives a view a new selection model, so
    // setting another model later would lose these connections.
    for (QTreeView* view : {AllView_, ReadyView_}) {
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, &TWWWDocForm::TreeFolderChosen);
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TWWWDocForm::SelectionOfFocusChanged);
    }

    connect(Browser_, &TBrowserPane::Completed, this, &TWWWDocForm::BrowserCompleted);
    // The browser is tab 0, so its tab carries the page title.
    connect(Browser_, &TBrowserPane::TitleChanged, this,
            [this](const QString& caption) { BrowseTabs_->setTabText(0, caption); });
    connect(Browser_, &TBrowserPane::BackRequested, this, [this]() {
        // Going back drops the last two entries: A, B, C becomes A. A history shorter than two is
        // left alone, which also keeps the subtraction from wrapping round.
        if (Visited_.size() >= 2) Visited_.resize(Visited_.size() - 2);
    });
    connect(Browser_, &TBrowserPane::FullScreenChanged, this, &TWWWDocForm::FullScreenChanged);
    connect(Browser_, &TBrowserPane::StartURLChosen, this, [this](const QString& url) {
        const std::string start = url.toStdString();
        // A start page already downloaded opens from the copy, any other one from the web. The
        // lookup uses the normalised form, as the lists hold addresses that way; the live page is
        // opened as it was chosen.
        if (Engine().Ready().IndexOfURL(NormalizeURL(start)) >= 0) {
            BrowseOffline(NormalizeURL(start));
        } else {
            BrowseOnline(start);
        }
    });
    connect(Browser_->AddToCurrentProjectAction(), &QAction::triggered, this, &TWWWDocForm::AddPageToCurrentProject);
    connect(Browser_->AddToAnyProjectAction(), &QAction::triggered, this, &TWWWDocForm::AddPageToAnyProject);
    connect(Browser_->DownloadVisitedAction(), &QAction::triggered, this, &TWWWDocForm::DownloadVisited);
}

void TWWWDocForm::BuildListsContainer() {
    ListsDock_ = new QDockWidget(QStringLiteral("Download Info"), this);
    ListsDock_->setObjectName(QStringLiteral("listsContainer"));
    ListTabs_ = new QTabWidget(ListsDock_);
    ListTabs_->setObjectName(QStringLiteral("listTabs"));
    // One number serves as list kind, as tab position and as the suffix of the object name, so the
    // tabs must be added in enum order.
    for (int i = 0; i < kLinkListCount; ++i) {
        const auto kind = static_cast<TLinkListKind>(i);
        Lists_[kind] = new TLinkListModel(kind, this);
        Lists_[kind]->IsStartURL = [this](const std::string& url) { return IsStartURL(url); };
        ListViews_[kind] = new TLinkListView(*Lists_[kind], ListTabs_);
        ListViews_[kind]->setObjectName(QStringLiteral("list%1").arg(i));
        ListTabs_->addTab(ListViews_[kind], QString::fromLatin1(InitialTabCaption(kind)));
        BuildListActions(kind);
    }
    ListsDock_->setWidget(ListTabs_);
    addDockWidget(Qt::BottomDockWidgetArea, ListsDock_);
    connect(ListsDock_->toggleViewAction(), &QAction::toggled, this, [this](bool on) {
        // As with the tree dock, a hide caused by full screen or the teardown is not recorded.
        if (!on && !InFullScreen_ && !Destroying_) CommandState_.SetInfoVisible(false);
        if (on) CommandState_.SetInfoVisible(true);
    });
}

void TWWWDocForm::BuildListActions(TLinkListKind kind) {
    TLinkListView* view = ListViews_[kind];
    QMenu* menu = new QMenu(view);
    ListMenus_[kind] = menu;
    // Each list gets an action for every command, also for those its menu leaves out, so code can
    // index ListActions_ by kind and command without a gap. They start disabled, as nothing is
    // selected yet.
    for (int c = 0; c < kListCommandCount; ++c) {
        const auto command = static_cast<TListCommand>(c);
        auto* action = new QAction(QString::fromLatin1(kCommandCaptions[c]), view);
        action->setEnabled(false);
        // Kind and command are captured by value; a reference to the loop's variable would be dead
        // by the time the action is used.
        connect(action, &QAction::triggered, this, [this, kind, command]() { RunListCommand(kind, command); });
        ListActions_[kind][c] = action;
    }
    const std::vector<TListCommand>& items = MenuOf(kind);
    for (size_t i = 0; i < items.size(); ++i) {
        // Starts a new group before the parent commands and before delete, ignore, retry and
        // queue. The third menu thus becomes locate, browse | locate parent, browse parent |
        // ignore | delete. The test on i keeps a separator from coming first.
        const bool group = i > 0 && ((items[i] == lcLocateParent && items[i - 1] != lcLocateParent) ||
                                     items[i] == lcDelete || items[i] == lcIgnore || items[i] == lcRetry ||
                                     items[i] == lcAddToQueue);
        if (group) menu->addSeparator();
        menu->addAction(ListActions_[kind][items[i]]);
    }
    connect(view, &TLinkListView::ContextMenuAt, this, [menu](const QPoint& at) { menu->popup(at); });
    connect(view, &TLinkListView::SelectionChanged, this, [this, kind]() {
        ListSelectionChanged(kind);
        SelectionOfFocusChanged();
    });
    // Both signals lead to the same handler; the last argument tells a double click (false) from
    // RowEntered (true).
    connect(view, &TLinkListView::RowDoubleClicked, this,
            [this, kind](int position) { ListActivated(kind, position, false); });
    connect(view, &TLinkListView::RowEntered, this, [this, kind](int position) { ListActivated(kind, position, true); });
}

// ---------------------------------------------------------------- binding

void TWWWDocForm::BindProject() {
    TOvelDownload& engine = Engine();
    // The updaters are handed over as plain pointers and the engine calls them as links change, so
    // they must outlive it; the destructor releases the project first.
    engine.SetAllTreeUpdater(AllUpdater_.get());
    engine.SetReadyTreeUpdater(ReadyUpdater_.get());
    // The bookmarks are saved and loaded with the project.
    engine.SetBookmarks(&Bookmarks_);
    engine.SetOptions(Services_.DownloadOptions);
    engine.SetDialer(Services_.Dialer);
    // The options may be missing; then the document keeps its own download folder and no plug-in
    // is asked before a start.
    if (TOvelOptions* options = Services_.Options) {
        Doc().SetDownloadFolder(options->Directories().DownDirectory());
        // The plug-ins may refuse the start of the download.
        engine.OnStartDownload = [options](TOvelDownload& sender, bool& continueStart) {
            // The lambda keeps the options pointer, so the options must live as long as the engine
            // can start a download.
            continueStart = options->Plugins().AllowDownloadStart(*options, sender);
        };
    }
    InstallDocumentDialogs(Doc(), this);
    BindEngineEvents();
    BindDocumentEvents();

    // The handler comes before the activation, so an error while the server starts is already
    // reported, and the project is set before the first request can arrive.
    Server_->OnError = [this](TOvelServer&, TOvelServerError error) { ServerError(error); };
    Server_->SetProject(Project_.get());
    Server_->SetActive(true);
    Browser_->SetModeText(QString::fromStdString(LinkTranslationMode()));
    connect(qApp, &QApplication::focusChanged, this, &TWWWDocForm::FocusChanged);
}

bool TWWWDocForm::IsStartURL(const std::string& url) {
    // Views may still paint while the engine goes.
    if (Destroying_ || Project_ == nullptr) return false;
    return Engine().IsStartURL(url);
}

bool TWWWDocForm::UnfollowedLinksOffline() {
    return Engine().ReadSettings(
        [](const TProjectSettings& settings) { return settings.LinksTranslation().UnFollowed() == EltOffline; });
}

// ---------------------------------------------------------------- show, layouts, activation

bool TWWWDocForm::eventFilter(QObject* watched, QEvent* event) {
    // Takes Return and the keypad's Enter on the two trees and ends them here by returning true;
    // the view would otherwise handle the key as well. Other events go on to the base class.
    if (event->type() == QEvent::KeyPress && (watched == AllView_ || watched == ReadyView_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            TreeActivated(static_cast<QTreeView*>(watched)->currentIndex());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TWWWDocForm::ShowFindPane() {
    // Full screen is left first, as the docks have no place in it.
    if (Browser_->FullScreen()) Browser_->SetFullScreen(false);
    TreeDock_->show();
    TreeTabs_->setCurrentIndex(1);
    FindEdit_->setFocus();
}

void TWWWDocForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The first show alone sets up the layout. Later ones, such as coming back to this window's
    // tab, must keep what the user has arranged since.
    if (Shown_) return;
    Shown_ = true;
    FollowBuildSwitches();
    Filter_->setCurrentIndex(0);
    LoadLayouts();
    // Sizes of docks only hold once the window has its own size: a page of
    // the main window gets it after it is shown.
    QTimer::singleShot(0, this, [this]() {
        // A quarter of the width but at least 260: a window 1100 wide gives 275, one 800 wide
        // gives 260.
        resizeDocks({TreeDock_}, {std::max(260, width() / 4)}, Qt::Horizontal);
        // A third of the height but at least 200: 760 gives 253, 480 gives 200.
        resizeDocks({ListsDock_}, {std::max(200, height() / 3)}, Qt::Vertical);
    });
}

void TWWWDocForm::FollowBuildSwitches() {
    // The three switches are read in one call, so they belong to the same state of the settings.
    // They are acted on after the read has ended, not inside it.
    const auto [allTree, ignored, emails] = Engine().ReadSettings([](const TProjectSettings& settings) {
        const TSystem& system = settings.System();
        return std::tuple(system.BuildAllTree(), system.BuildIgnored(), system.BuildEmails());
    });
    BuildAllTreeChanged(allTree);
    BuildListChanged(llIgnored, ignored);
    BuildListChanged(llEmails, emails);
}

void TWWWDocForm::LoadLayouts() {
    if (Services_.Options == nullptr) return;
    TOvelMemIniFile& store = Services_.Options->Store();
    for (int i = 0; i < 5; ++i) {
        std::string bytes;
        // A missing or empty entry, or one of more than 10000 bytes, is passed over, and that list
        // keeps its default layout while the others still load.
        if (store.ReadBinaryStream(kControlsSection, kLayoutKeys[i], bytes) <= 0 || bytes.size() > 10000) continue;
        ListViews_[static_cast<size_t>(i)]->LoadLayout(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
}

void TWWWDocForm::SaveLayouts() {
    // A window that was not shown has not loaded the layouts either; saving would overwrite the
    // stored ones with defaults.
    if (Services_.Options == nullptr || !Shown_) return;
    TOvelMemIniFile& store = Services_.Options->Store();
    for (int i = 0; i < 5; ++i) {
        // Lists 0 to 4 take part, with the same keys as in LoadLayouts; the two loops must stay in
        // step.
        const QByteArray layout = ListViews_[static_cast<size_t>(i)]->SaveLayout();
        store.WriteBinaryStream(kControlsSection, kLayoutKeys[i], std::string_view(layout.constData(), layout.size()));
    }
}

void TWWWDocForm::Activate(IProjectCommandTarget* host) { CommandState_.ApplyTo(host); }

// As in the destructor, null leaves the command state without a main window to write to.
void TWWWDocForm::Deactivate() { CommandState_.ApplyTo(nullptr); }

// Followed and unfollowed links are set separately, and the text names a mode when both agree.
// Offline for one and online for the other gives "Mixed Mode", as does every other pair.
std::string TWWWDocForm::LinkTranslationMode() {
    return Engine().ReadSettings([](const TProjectSettings& settings) -> std::string {
        const TOvelLinkTranslation& translation = settings.LinksTranslation();
        if (translation.Followed() == EltOffline && translation.UnFollowed() == EltOffline) return "Offline Mode";
        if (translation.Followed() == eltOnline && translation.UnFollowed() == eltOnline) return "Online Mode";
        return "Mixed Mode";
    });
}

// ---------------------------------------------------------------- document and crawl

bool TWWWDocForm::OpenDocument(const std::string& fileName) {
    // Stays false when opening is refused or throws, so the caller can tell both from a project
    // that is really open.
    bool opened = false;
    try {
        opened = Project_->Open(fileName);
        // The bookmarks come with the project, so the view is filled again after the load.
        BookmarksView_->Reload();
    } catch (const std::exception& error) {
        // The password gate's other errors (a file that is no project).
        if (LoadForm_ != nullptr) LoadForm_->End();
        ShowMessageBox("Unable to load \"" + fileName + "\"\n" + error.what(), mtError, {mbOK}, "Error");
    }
    // Reached after a success, a refusal and a caught error alike, so the trees are not left
    // switched off by a failed load.
    AllUpdater_->SetEnabled(true);
    ReadyUpdater_->SetEnabled(true);
    return opened;
}

QWidget* TWWWDocForm::BuildBookmarksPane() {
    auto* pane = new QWidget(TreeTabs_);
    BookmarksView_ = new TOvelBookmarks(Bookmarks_, pane);
    BookmarksView_->OnNavigate = [this](const std::string& url) { OpenBookmark(url); };
    // Makes an action owned by the pane. `handler` is a template parameter because each lambda has
    // its own type. The tool bar and the menu make separate actions, since their captions and
    // object names differ.
    const auto action = [this, pane](const char* caption, const char* name, auto handler) {
        auto* made = new QAction(QString::fromLatin1(caption), pane);
        made->setObjectName(QString::fromLatin1(name));
        connect(made, &QAction::triggered, this, handler);
        return made;
    };
    // The tool bar's four buttons in two rows: one row is wider than the pane.
    auto* bar = new QWidget(pane);
    auto* buttons = new QGridLayout(bar);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->setSpacing(2);
    const std::pair<QAction*, QStyle::StandardPixmap> tools[] = {
        {action("New category", "bookmarkNewCategory", [this]() { BookmarksView_->AddFolder(); }),
         QStyle::SP_FileDialogNewFolder},
        {action("Bookmark", "bookmarkAdd", [this]() { BookmarkCurrentPage(); }), QStyle::SP_FileLinkIcon},
        {action("&Delete", "bookmarkDelete", [this]() { BookmarksView_->DeleteSelected(); }), QStyle::SP_TrashIcon},
        {action("&Rename", "bookmarkRename", [this]() { BookmarksView_->RenameSelected(); }),
         QStyle::SP_FileDialogDetailedView},
    };
    // Index 2 is the delete tool in the table above; reordering the table means changing this too.
    tools[2].first->setToolTip(QStringLiteral("Delete selected bookmark or category"));
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(bar);
        tools[i].first->setIcon(style()->standardIcon(tools[i].second));
        button->setDefaultAction(tools[i].first);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Fills the grid row by row: tools 0 and 1 go to the first row, 2 and 3 to the second.
        buttons->addWidget(button, i / 2, i % 2);
    }
    // The pop-up menu.
    BookmarksView_->addAction(action("Add new category", "bookmarkMenuCategory", [this]() { BookmarksView_->AddFolder(); }));
    BookmarksView_->addAction(action("Add current page to bookmarks", "bookmarkMenuAdd", [this]() { BookmarkCurrentPage(); }));
    auto* separator = new QAction(pane);
    separator->setSeparator(true);
    BookmarksView_->addAction(separator);
    BookmarksView_->addAction(action("&Rename", "bookmarkMenuRename", [this]() { BookmarksView_->RenameSelected(); }));
    BookmarksView_->addAction(action("&Delete", "bookmarkMenuDelete", [this]() { BookmarksView_->DeleteSelected(); }));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(BookmarksView_, 1);
    return pane;
}

void TWWWDocForm::BookmarkCurrentPage() {
    std::string address = Browser_->Address();
    // A page shown from the copy has the local server's address, which may differ next time. The
    // bookmark therefore keeps the project URL behind a prefix, and OpenBookmark turns that back
    // into the server's address of the moment.
    if (Server_->IsServerURL(address)) address = std::string(kOfflineBookmarkPrefix) + Server_->ProjectURLOf(address);
    BookmarksView_->AddBookmark(Browser_->PageTitle(), address);
}

void TWWWDocForm::OpenBookmark(const std::string& url) {
    std::string address = url;
    // An offline bookmark names the project URL: served at the server's address of today.
    if (address.rfind("(Offline)", 0) == 0) address = Server_->BaseURLOf() + address.substr(kOfflineBookmarkPrefix.size());
    // Tab 0 is the browser; the page would otherwise load behind the pictures.
    BrowseTabs_->setCurrentIndex(0);
    Browser_->Navigate(address);
}

bool TWWWDocForm::SaveDocument() { return Project_->Save(false); }

bool TWWWDocForm::SaveDocumentAs() {
    // False when no new file was chosen or the save failed; the project's name is then left alone.
    if (!Doc().SaveAs(true)) return false;
    // The project is called after its new file (its tab and the title follow).
    const std::string name = std::filesystem::path(Doc().DocName()).stem().string();
    if (!name.empty()) Engine().ChangeSettings([&name](TProjectSettings& settings) { settings.General().SetProjectName(name); });
    // The file chosen above was written with the old name, so the project is saved once more with
    // the new one.
    return Project_->Save(false);
}

void TWWWDocForm::Resume() {
    // A recording left over from a pause is kept, so the resumed crawl goes on in the same
    // archive.
    if (!Recording_) {
        try {
            auto recording = std::make_unique<TWarcCrawlRecording>(Engine());
            // An object that is not active means that no recording was asked for; it is dropped
            // and the crawl runs without one.
            if (recording->Active()) Recording_ = std::move(recording);
        } catch (const std::exception& error) {
            // A crawl that was asked to record does not run without its archive.
            ShowMessageBox(std::string("The web archive cannot be written: ") + error.what(), mtError, {mbOK},
                           "Error");
            return;
        }
    }
    Engine().Start();
}

void TWWWDocForm::FinishRecording() {
    // A state event may arrive after the crawl started again: only an engine
    // that is ready now has no fetch left that could still record.
    if (!Recording_ || Engine().State() != edsReady) return;
    const bool written = Recording_->Finish();
    // Path and error are copied out, since the reset below destroys their owner. The reset comes
    // before the message box because its event loop may bring another state event here, which then
    // finds no recording and returns.
    const std::string path = Recording_->ArchivePath();
    const std::string error = Recording_->Error();
    Recording_.reset();
    if (!written) {
        ShowMessageBox("The web archive " + path + " could not be written: " + error, mtError, {mbOK}, "Error");
    }
}

// The reason marks this as the user's stop; the destructor stops the engine with CrNone.
void TWWWDocForm::Pause() { Engine().Stop(CRUser); }

void TWWWDocForm::LocateInTree(const std::string& url) {
    // The node is looked up in the tree of all links, so that tree has to be the one on show.
    Filter_->setCurrentIndex(0);
    TreeTabs_->setCurrentIndex(0);
    if (!TreeDock_->isVisible()) TreeDock_->show();
    // Cleared before the lookup, so an address that is not in the tree leaves nothing selected
    // rather than the previous node.
    AllView_->clearSelection();
    TSiteNode* node = AllUpdater_->FindNode(url);
    if (node == nullptr) return;
    const QModelIndex index = AllTree_->IndexOf(node);
    // Opens every ancestor up to the top, as the row could not be scrolled to inside a closed
    // folder. The node itself is not opened.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) AllView_->expand(up);
    AllView_->setFocus();
    AllView_->setCurrentIndex(index);
    AllView_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    AllView_->scrollTo(index);
}

void TWWWDocForm::BrowseOffline(const std::string& url) {
    BrowseTabs_->setCurrentIndex(0);
    // Without a running server there is no local address to build, so the live page is shown
    // instead.
    if (!Server_->Active()) {
        BrowseOnline(url);
        return;
    }
    Browser_->Navigate(Server_->ServerURLOf(url));
}

void TWWWDocForm::TreeFolderChosen(const QModelIndex& index) {
    const TSiteNode* node = TSiteTreeModel::NodeOf(index);
    if (node == nullptr || Destroying_) return;
    // A file stands for the folder it lies in.
    if (node->Children.empty() && !node->URL.empty() && !FileNameOf(node->URL).empty() && node->Parent != nullptr &&
        node->Parent->Parent != nullptr) {
        // With docs/p3.html chosen, the pictures of docs are shown. A folder keeps its own place,
        // and so does a file whose parent is the topmost node, since that parent has none above
        // it.
        node = node->Parent;
    }
    Pictures_->SetFolder(AllUpdater_->NodePath(node));
}

std::string TWWWDocForm::OfflineCopyOf(const std::string& typed) {
    // An empty result tells the browser there is no copy to use. Typed addresses are redirected
    // only while a local page is on show; someone on the live web stays there.
    if (Project_ == nullptr || !Server_->Active() || !Browser_->IsLocal(Browser_->Location())) return {};
    const std::string url = NormalizeURL(typed);
    // A page that has not been downloaded is not redirected either.
    if (Engine().Ready().IndexOfURL(url) < 0) return {};
    return Server_->ServerURLOf(url);
}

void TWWWDocForm::ShowFirstPage() {
    // The page last browsed is preferred; a blank page counts as nothing browsed.
    if (!LastAddress_.empty() && LastAddress_ != "about:blank") {
        Browser_->Navigate(LastAddress_);
        return;
    }
    // Nothing was browsed yet: the first downloaded start page, from the copy.
    for (const std::string& start : Engine().StartURLs()) {
        const std::string url = NormalizeURL(start);
        // Start URLs are tried in their order and the first downloaded one is opened. If none is
        // downloaded yet, the browser is left as it is.
        if (Engine().Ready().IndexOfURL(url) >= 0) {
            BrowseOffline(url);
            return;
        }
    }
}

// Passes the address on unchanged, so the page comes from the web even if a copy of it has been
// downloaded.
void TWWWDocForm::BrowseOnline(const std::string& url) {
    BrowseTabs_->setCurrentIndex(0);
    Browser_->Navigate(url);
}

}  // namespace tessarine
