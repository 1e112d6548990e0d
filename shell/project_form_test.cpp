/*
 * Drives a real project window against local fixture servers and checks that its lists, trees,
 * commands, browser pane and stored state agree with the download engine behind it. The tests get
 * their services from one fixture, build a window from them, and those that crawl set up the
 * engine before calling Resume. Changes made by a crawl reach the window as events, so the tests
 * run the Qt loop until a condition holds instead of checking at once. An idle engine does not yet
 * mean an up-to-date list or tree, which is why several waits also look at the pending events, the
 * row or the node itself.
 */
#include "shell/project_form.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "foundation/url_functions.h"
#include "options/default_template.h"
#include "shell/browser_pane.h"
#include "shell/link_list_view.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "shell/state_images.h"
#include "shell/tree_updater.h"
#include "testsupport/fixture_server.h"
#include "testsupport/fixture_site.h"
#include "testsupport/test_util.h"
#include "warc/cdxj_index.h"
#include "warc/warc_reader.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TFixtureSite;
using testing::TTempDir;
using testing::WaitOnLoop;

class ProjectWindow : public ::testing::Test {
protected:
    TQtMainLoop Loop;
    TTempDir Config;
    TTempDir Cache;
    TTempDir Files;
    // Options is built from Loop and Config, so it has to stay declared after both: members are
    // constructed in declaration order and destroyed in reverse.
    TOvelOptions Options{&Loop, Config.Path().string()};

    // The services point at members of the fixture, so a window must not outlive it. The windows
    // are locals of the test bodies and are gone before the fixture is torn down. Two windows in
    // one test share the same options and cache folder.
    TProjectServices Services() {
        TProjectServices services;
        services.Loop = &Loop;
        services.Options = &Options;
        services.CacheFolder = Cache.Path().string();
        return services;
    }

    std::unique_ptr<TWWWDocForm> NewForm() {
        auto form = std::make_unique<TWWWDocForm>(Services());
        // The window has to be shown: isVisible() is true for a child only while its ancestors are
        // shown too, and the full screen test checks its docks that way.
        form->show();
        return form;
    }

    static void Configure(TOvelDownload& engine, const std::string& start) {
        engine.ChangeSettings([&](TProjectSettings& s) {
            // The template comes first so that the values below replace its own.
            ApplyDefaultTemplateValues(s);
            s.General().SetProjectName("Window test");
            s.General().SetBaseURL({start});
            s.General().SetLevelLimit(3);
            s.System().SetThreadsCount(6);
            // The redirect test needs the first fetch to start inside Resume, without a pass of
            // the event loop. A value here that put fetches off to a later tick would make it run
            // into its deadline.
            s.System().SetFetchesPerTick(0);
            s.System().SetRetriesOnFailed(0);
            s.System().SetThreadsPriority(tpNormal);
            s.System().SetConnectionTimeout(30);
        });
    }

    // The first text of a row is its URL. The result is a set, so row order plays no part in
    // comparisons and a URL counts once per list.
    static std::set<std::string> ModelURLs(TLinkListModel& model) {
        std::set<std::string> urls;
        for (int i = 0; i < model.Count(); ++i) urls.insert(model.Row(i).Texts[0]);
        return urls;
    }
    static std::set<std::string> ListURLs(const TOvelBaseLinks& list) {
        std::set<std::string> urls;
        for (int i = 0; i < list.Count(); ++i) urls.insert(list.Get(i)->URL());
        return urls;
    }
    // The project URL a browser address shows through the window's server;
    // empty for any other address. (Browsers leave out port 80, the server's
    // base URL does not, so addresses are compared by what they show.)
    static std::string ServedPage(TWWWDocForm& form, const std::string& address) {
        // An address from elsewhere gives an empty string, which equals no page URL, so a wait on
        // this function simply goes on until the browser has reached the right page.
        return form.Server().IsServerURL(address) ? form.Server().ProjectURLOf(address) : std::string();
    }
    // The tests read a negative result as "not in this list". A row number holds only until the
    // model changes, so they look it up again after each wait.
    static int RowOf(TLinkListModel& model, const std::string& url) { return model.PositionOfURL(url); }
    // Selects through the selection model, without a mouse click. ClearAndSelect drops the earlier
    // selection and Rows widens the single cell to its whole row, so list actions then see exactly
    // one link.
    static void SelectRow(TWWWDocForm& form, TLinkListKind kind, int row) {
        TLinkListView& view = form.ListView(kind);
        view.selectionModel()->select(form.ListModel(kind).index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

// Crawls a site spread over two servers, watching the lists while they change, and afterwards
// compares the window with the engine: list by list, then the start URL's row, then the nodes of
// both trees.
TEST_F(ProjectWindow, CrawlShowsEveryLinkInOneListAndTheTreesHoldWhatWasFetched) {
    TFixtureServer main;
    TFixtureServer other;
    TFixtureSite site(main, &other);
    auto form = NewForm();
    TOvelDownload& engine = form->Engine();
    Configure(engine, site.StartURL());

    // Every 20 ms: a URL shown in two lists at two checks in a row is an
    // error (one move can be seen half done between two event batches).
    std::set<std::string> twiceBefore;
    std::set<std::string> stuck;
    int checks = 0;
    // The timer's handler refers to the locals above, so the timer is declared after them and is
    // destroyed before them.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++checks;
        // Each list adds at most one per URL, so a count of 2 means two different lists. Say a URL
        // is in Queued and In Progress at check 7: it only enters twiceBefore. If check 8 still
        // counts 2 it goes into stuck, and if it counts 1 the move was merely seen half done.
        std::map<std::string, int> seen;
        for (int k = 0; k < kLinkListCount; ++k) {
            for (const std::string& url : ModelURLs(form->ListModel(static_cast<TLinkListKind>(k)))) ++seen[url];
        }
        std::set<std::string> twice;
        for (const auto& [url, count] : seen) {
            if (count > 1) twice.insert(url);
            if (count > 1 && twiceBefore.count(url)) stuck.insert(url);
        }
        twiceBefore = twice;
    });
    watch.start(20);
    form->Resume();
    // Seeing the download state first matters: the wait for edsReady below could otherwise be met
    // by an engine that has not begun yet.
    ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsDownload; }));
    ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady; }, 120s));
    // The last events of the crawl.
    ASSERT_TRUE(WaitOnLoop([&] { return engine.Synchronizer().Pending() == 0; }));
    // Keeps the event loop running a little longer than two timer periods, so the watcher also
    // checks the final lists.
    QTest::qWait(50);
    watch.stop();
    // An empty stuck set proves something only if the timer really fired during the crawl.
    EXPECT_GT(checks, 3);
    // The message is evaluated only when the expectation fails, and then stuck has a first element
    // to show.
    EXPECT_TRUE(stuck.empty()) << *stuck.begin();

    ASSERT_GT(engine.Ready().Count(), 20);
    EXPECT_GT(engine.Failed().Count(), 0);
    EXPECT_GT(engine.Ignored().Count(), 0);
    EXPECT_GT(engine.Emails().Count(), 0);
    // Pairs each window list with the engine list it mirrors. The kind also serves as the tab
    // index below, so the enum order and the tab order must stay the same.
    const std::pair<TLinkListKind, const TOvelBaseLinks*> lists[] = {
        {llReady, &engine.Ready()},     {llInProgress, &engine.Working()}, {llQueued, &engine.Queue()},
        {llFailed, &engine.Failed()},   {llIgnored, &engine.Ignored()},    {llEmails, &engine.Emails()}};
    for (const auto& [kind, list] : lists) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(ModelURLs(form->ListModel(kind)), ListURLs(*list));
        EXPECT_EQ(form->ListTabs()->tabText(kind).toStdString(),
                  TabCaptionPrefix(kind) + std::to_string(list->Count()));
    }
    // The window shows the In Progress tab while it downloads, as the command state test checks,
    // and has to come back to Ready by itself.
    EXPECT_EQ(form->ListTabs()->currentIndex(), llReady);

    // The start URL: bold, the start image and "(Start URL)" as its page.
    TLinkListModel& ready = form->ListModel(llReady);
    const int start = RowOf(ready, site.StartURL());
    ASSERT_GE(start, 0);
    EXPECT_TRUE(ready.Row(start).Bold);
    EXPECT_EQ(ready.Row(start).Image, liStartURL);
    EXPECT_EQ(ready.Row(start).Texts[3], "(Start URL)");
    EXPECT_TRUE(ready.index(start, 0).data(Qt::FontRole).value<QFont>().bold());
    // Any row but the start URL's will do. More than 20 links are ready, so row 1 exists when the
    // start URL is in row 0.
    const int other_row = start == 0 ? 1 : 0;
    EXPECT_FALSE(ready.Row(other_row).Bold);
    EXPECT_NE(ready.Row(other_row).Texts[3], "(Start URL)");

    // Both trees hold every downloaded URL under its server and folder nodes.
    ASSERT_TRUE(WaitOnLoop([&] { return form->AllTreeUpdater().Idle() && form->ReadyTreeUpdater().Idle(); }));
    for (int i = 0; i < engine.Ready().Count(); ++i) {
        const std::string url = engine.Ready().Get(i)->URL();
        for (TOvelTreeUpdater* updater : {&form->AllTreeUpdater(), &form->ReadyTreeUpdater()}) {
            const TSiteNode* node = updater->FindNode(url);
            ASSERT_NE(node, nullptr) << url;
            EXPECT_EQ(node->URL, url);
            const TSitePath path = SplitSiteURL(url);
            // A URL without a file part belongs to a folder or server node, which has its own
            // image, so the ready image is expected for files only.
            if (!path.File.empty()) {
                EXPECT_EQ(node->Normal, tiReady) << url;
            }
            // Folders up to the top-level node, which is the server's.
            const TSiteNode* up = node;
            // The root has no parent, so a node whose grandparent is null is a top-level one. For
            // a page in folder d of a server, the walk steps to d, whose grandparent is the root,
            // and expects a folder image. It then steps to the server node, whose grandparent is
            // null, and stops there.
            while (up->Parent->Parent != nullptr) {
                up = up->Parent;
                if (up->Parent->Parent != nullptr) {
                    EXPECT_EQ(up->Normal, tiFolder) << url;
                }
            }
            EXPECT_EQ(up->Normal, tiServer);
            EXPECT_EQ(up->Caption, path.Server);
        }
    }
    // The all-links tree also shows failed links with their image.
    const TSiteNode* failed = form->AllTreeUpdater().FindNode(engine.Failed().Get(0)->URL());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->Normal, tiFailed);
    // The same URL must be missing from the ready tree, which takes downloaded links only.
    EXPECT_EQ(form->ReadyTreeUpdater().FindNode(engine.Failed().Get(0)->URL()), nullptr);

    // Locate selects the node in the all-links tree.
    form->LocateInTree(site.StartURL());
    const QModelIndexList selected = form->AllTreeView()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(TSiteTreeModel::NodeOf(selected.front())->URL, site.StartURL());
}

// The project setting of a web archive records the window's crawl, as
// mirror --warc does on the command line.
TEST_F(ProjectWindow, CrawlRecordsIntoTheWebArchiveTheSettingsName) {
    TFixtureServer server;
    server.Route("/", TFixtureResponse::Html("<a href=\"page.html\">page</a>"));
    server.Route("/page.html", TFixtureResponse::Html("<title>Page</title>"));
    auto form = NewForm();
    TOvelDownload& engine = form->Engine();
    Configure(engine, server.URL("/"));
    const std::filesystem::path archive = Files.Path() / "crawl.warc.gz";
    // Added on top of Configure's values and before Resume, so the recording covers the crawl from
    // its first request.
    engine.ChangeSettings([&](TProjectSettings& s) { s.General().SetWebArchive(archive.string()); });
    form->Resume();
    // The index is written when the recording finishes, once the crawl is over.
    ASSERT_TRUE(WaitOnLoop([&] { return std::filesystem::exists(CdxjPathFor(archive)); }, 60s));
    EXPECT_EQ(engine.Ready().Count(), 2);
    TWarcReader reader(archive);
    std::multiset<std::string> types;
    while (std::optional<TWarcReadRecord> read = reader.Next()) types.insert(std::string(read->Record.Type()));
    // Two pages give two requests and two responses, next to a single warcinfo record. The
    // multiset compares how many there are of each type and leaves their order open.
    EXPECT_EQ(types, (std::multiset<std::string>{"warcinfo", "request", "request", "response", "response"}));
}

// A start page that moves to another server replaces the start URL on the
// fetch thread while the window asks, on its own thread, whether the URLs
// it shows are start URLs. The reads run without processing events, so
// only a lock can order them after the change (the thread checker's build
// reports any access that nothing orders).
TEST_F(ProjectWindow, StartURLReplacedByARedirectIsReadSafelyDuringTheCrawl) {
    TFixtureServer server;
    // The same fixture server under the host name localhost, so that the redirect leads to a
    // different server name than the start URL's.
    const std::string moved = "http://localhost:" + std::to_string(server.Port()) + "/moved.html";
    server.Route("/start.html", TFixtureResponse::Redirect(301, moved));
    server.Route("/moved.html", TFixtureResponse::Html("<p>moved</p>"));
    auto form = NewForm();
    TOvelDownload& engine = form->Engine();
    Configure(engine, server.URL("/start.html"));
    TLinkListModel& ready = form->ListModel(llReady);
    const std::string movedStart = NormalizeURL(moved);

    // Every free slot at once: the fetch starts inside Resume.
    form->Resume();
    // The deadline ends the busy loop when the redirect never takes effect, and the assertion
    // after it then fails instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    bool replaced = false;
    while (!replaced && std::chrono::steady_clock::now() < deadline) replaced = ready.IsStartURL(movedStart);
    ASSERT_TRUE(replaced);
    // The new start URL replaces the old one, it is not added beside it.
    EXPECT_FALSE(ready.IsStartURL(server.URL("/start.html")));
    // Lets the crawl finish before the window and then the server are destroyed.
    ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady; }, 60s));
}

// A small site whose pages end in each list: a page, a missing one, and
// one that never answers (until the server stops).
class SmallSite {
public:
    TFixtureServer Server;
    SmallSite() {
        // No route is set for missing.html, which is how the failed list gets its one link.
        Server.Route("/index.html", TFixtureResponse::Html("<a href=\"a.html\">a</a> <a href=\"missing.html\">m</a> "
                                                           "<a href=\"slow.html\">s</a>"));
        Server.Route("/a.html", TFixtureResponse::Html("<title>Page A</title><p>A</p>"));
        TFixtureResponse slow = TFixtureResponse::Html("<p>slow</p>");
        // This fetch stays in progress and so keeps the engine downloading until a test skips it,
        // pauses the engine or stops the server.
        slow.HangUntilStopped = true;
        Server.Route("/slow.html", slow);
    }
    std::string URL(const std::string& path) const { return Server.URL(path); }
};

TEST_F(ProjectWindow, SkipEndsInIgnoredAndRetryPutsAFailedLinkBackInTheQueue) {
    SmallSite site;
    auto form = NewForm();
    TOvelDownload& engine = form->Engine();
    Configure(engine, site.URL("/index.html"));
    form->Resume();

    // Skip the fetch that hangs.
    const std::string slow = site.URL("/slow.html");
    TLinkListModel& progress = form->ListModel(llInProgress);
    // Waiting for the failure as well leaves the hanging fetch as the only open work, so skipping
    // it is what brings the engine to rest.
    ASSERT_TRUE(WaitOnLoop([&] { return RowOf(progress, slow) >= 0 && engine.Failed().Count() == 1; }));
    // With no row selected the action is off, and selecting the row must switch it on.
    EXPECT_FALSE(form->ListAction(llInProgress, lcSkip)->isEnabled());
    SelectRow(*form, llInProgress, RowOf(progress, slow));
    ASSERT_TRUE(form->ListAction(llInProgress, lcSkip)->isEnabled());
    form->ListAction(llInProgress, lcSkip)->trigger();
    ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady && engine.Synchronizer().Pending() == 0; }));
    TLinkListModel& ignored = form->ListModel(llIgnored);
    ASSERT_TRUE(WaitOnLoop([&] { return RowOf(ignored, slow) >= 0; }));
    EXPECT_EQ(ignored.Row(RowOf(ignored, slow)).Texts[1], "Skipped by user");
    EXPECT_EQ(progress.Count(), 0);
    EXPECT_EQ(form->ListTabs()->tabText(llIgnored), "Ignored : 1");

    // Retry the missing page: back in the queue, out of the failed list.
    const std::string missing = site.URL("/missing.html");
    TLinkListModel& failed = form->ListModel(llFailed);
    // Row 0 is asserted because it is selected by number just below.
    ASSERT_EQ(RowOf(failed, missing), 0);
    SelectRow(*form, llFailed, 0);
    QAction* retry = form->ListAction(llFailed, lcRetry);
    ASSERT_TRUE(retry->isEnabled());
    EXPECT_TRUE(form->ListAction(llFailed, lcLocate)->isEnabled());
    retry->trigger();
    TLinkListModel& queue = form->ListModel(llQueued);
    // The link enters one list and leaves the other as separate changes, so both are awaited
    // before the counts and captions are checked.
    ASSERT_TRUE(WaitOnLoop([&] { return RowOf(queue, missing) >= 0 && failed.Count() == 0; }));
    // The engine is at rest, so the link stays in the queue at index 0 and is not fetched again.
    EXPECT_EQ(engine.Queue().IndexOfURL(missing), 0);
    EXPECT_EQ(engine.Failed().Count(), 0);
    EXPECT_EQ(form->ListTabs()->tabText(llQueued), "Queue : 1");
    EXPECT_EQ(form->ListTabs()->tabText(llFailed), "Failed : 0");
    // The all-links tree shows it queued now.
    ASSERT_TRUE(WaitOnLoop([&] {
        // The node is looked up anew on each pass, because the tree may be behind the lists and a
        // pointer from an earlier pass may no longer be current.
        const TSiteNode* node = form->AllTreeUpdater().FindNode(missing);
        return node != nullptr && node->Normal == tiQueued;
    }));

    // "Add to Queue" takes the skipped page back too.
    SelectRow(*form, llIgnored, RowOf(ignored, slow));
    form->ListAction(llIgnored, lcAddToQueue)->trigger();
    ASSERT_TRUE(WaitOnLoop([&] { return RowOf(queue, slow) >= 0 && ignored.Count() == 0; }));
}

TEST_F(ProjectWindow, SortingTheSameColumnTwiceGoesDescendingAndShadesIt) {
    SmallSite site;
    auto form = NewForm();
    TOvelDownload& engine = form->Engine();
    Configure(engine, site.URL("/index.html"));
    // Rows straight into the Queued list.
    for (const char* page : {"/b.html", "/c.html", "/a.html"}) {
        auto link = std::make_unique<TOvelLink>(site.URL(page));
        link->SetRawLink(site.URL(page));
        engine.AddRestoredLink(std::move(link), kStatusQueue);
    }
    TLinkListModel& queue = form->ListModel(llQueued);
    ASSERT_TRUE(WaitOnLoop([&] { return queue.Count() == 3; }));
    TLinkListView& view = form->ListView(llQueued);
    // Reads the text through the model index, as the view does, so the result is the order the
    // user sees.
    const auto column = [&] {
        std::vector<std::string> urls;
        for (int i = 0; i < queue.Count(); ++i) urls.push_back(queue.index(i, 0).data().toString().toStdString());
        return urls;
    };
    view.ClickHeader(0);
    EXPECT_EQ(column(), (std::vector<std::string>{site.URL("/a.html"), site.URL("/b.html"), site.URL("/c.html")}));
    // Only the column sorted by is shaded: column 0 gives the grey, while column 1 returns no
    // background value at all.
    EXPECT_EQ(queue.index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xF7, 0xF7, 0xF7));
    EXPECT_FALSE(queue.index(0, 1).data(Qt::BackgroundRole).isValid());
    view.ClickHeader(0);
    EXPECT_EQ(column(), (std::vector<std::string>{site.URL("/c.html"), site.URL("/b.html"), site.URL("/a.html")}));
    // A removal still takes out exactly its row after the sort.
    engine.RemoveLinks({site.URL("/b.html")}, {kStatusQueue});
    ASSERT_TRUE(WaitOnLoop([&] { return queue.Count() == 2; }));
    EXPECT_EQ(column(), (std::vector<std::string>{site.URL("/c.html"), site.URL("/a.html")}));
}

TEST_F(ProjectWindow, EmailListSwitchedOffWhileShownShowsThePreviousTab) {
    auto form = NewForm();
    form->ListTabs()->setCurrentIndex(llEmails);
    // The tab being switched off is the current one, so the window has to choose another: the
    // Ignored tab just before it. This happens within the call, so no wait is needed.
    form->Engine().ChangeSettings([&](TProjectSettings& s) { s.System().SetBuildEmails(false); });
    EXPECT_FALSE(form->ListTabs()->isTabVisible(llEmails));
    EXPECT_EQ(form->ListTabs()->currentIndex(), llIgnored);
    form->Engine().ChangeSettings([&](TProjectSettings& s) { s.System().SetBuildEmails(true); });
    EXPECT_TRUE(form->ListTabs()->isTabVisible(llEmails));
    // The ready tree and its filter follow their switch.
    form->Engine().ChangeSettings([&](TProjectSettings& s) { s.System().SetBuildAllTree(false); });
    // A null tree means that the updater has nothing to fill. Switching the setting on again
    // attaches it to the window's own ready tree.
    EXPECT_EQ(form->ReadyTreeUpdater().Tree(), nullptr);
    // isHidden() tells whether the widget itself was hidden, whatever the state of its ancestors,
    // so the check does not depend on the tab being shown.
    EXPECT_TRUE(form->TreeFilter()->parentWidget()->isHidden());
    form->Engine().ChangeSettings([&](TProjectSettings& s) { s.System().SetBuildAllTree(true); });
    EXPECT_EQ(form->ReadyTreeUpdater().Tree(), &form->ReadyTree());
}

TEST_F(ProjectWindow, ListLayoutsGoToTheControlsSectionAndComeBack) {
    {
        // The scope is needed: the layouts are written when the window is destroyed, so it must be
        // gone before the store is read.
        auto form = NewForm();
        form->ListView(llReady).setColumnWidth(0, 333);
        form->ListView(llFailed).setColumnWidth(1, 111);
    }
    std::string bytes;
    EXPECT_GT(Options.Store().ReadBinaryStream(kControlsSection, "ReadyTree", bytes), 0);
    for (const char* key : kLayoutKeys) EXPECT_TRUE(Options.Store().ValueExists(kControlsSection, key)) << key;
    auto form = NewForm();
    EXPECT_EQ(form->ListView(llReady).columnWidth(0), 333);
    EXPECT_EQ(form->ListView(llFailed).columnWidth(1), 111);
    // A layout that cannot be read leaves the header as designed.
    Options.Store().WriteString(kControlsSection, "QueueTree", "0011zz");
    auto again = NewForm();
    EXPECT_FALSE(again->ListView(llQueued).UserSized(0));
    EXPECT_GE(again->ListView(llQueued).columnWidth(0), 200);
}

// Attaches a recording host to a window and follows what it is told through Activate, Resume,
// Pause and Deactivate.
TEST_F(ProjectWindow, CommandStateFollowsTheEngineAndDetachesToNothing) {
    struct THost final : IProjectCommandTarget {
        // Reading a command that was never reported adds it as false, so the checks for true also
        // prove that the window reported it.
        std::map<TProjectCommand, bool> Enabled;
        std::string Status;
        // Starts as true so that the final false can only come from an empty handler being handed
        // over.
        bool HasEdit = true;
        void SetCommandEnabled(TProjectCommand c, bool e) override { Enabled[c] = e; }
        void SetEditHandler(TEditHandler h) override { HasEdit = static_cast<bool>(h); }
        void SetFindContentHandler(std::function<void()>) override {}
        void SetStatusText(const std::string& t) override { Status = t; }
        void SetProgressText(const std::string&) override {}
        void SetProgressVisible(bool) override {}
        void SetProgressPosition(int) override {}
    } host;
    SmallSite site;
    // The window is created after host and so is destroyed first, which keeps the pointer given to
    // Activate valid for its whole life.
    auto form = NewForm();
    Configure(form->Engine(), site.URL("/index.html"));
    form->Activate(&host);
    // Activate reports the current state at once, so nothing has to be awaited here.
    EXPECT_EQ(host.Status, "Status : Ready");
    EXPECT_TRUE(host.Enabled[kcResume]);
    EXPECT_FALSE(host.Enabled[kcPause]);
    form->Resume();
    // The hanging page keeps the engine in this state, so the checks that follow do not race the
    // end of the crawl.
    ASSERT_TRUE(WaitOnLoop([&] { return host.Status == "Status : Downloading..."; }));
    EXPECT_TRUE(host.Enabled[kcPause]);
    EXPECT_FALSE(host.Enabled[kcResume]);
    EXPECT_FALSE(host.Enabled[kcClose]);
    EXPECT_FALSE(host.Enabled[kcExport]);
    EXPECT_EQ(form->ListTabs()->currentIndex(), llInProgress);
    form->Pause();
    ASSERT_TRUE(WaitOnLoop([&] { return host.Status == "Status : Ready"; }));
    EXPECT_TRUE(host.Enabled[kcClose]);
    EXPECT_TRUE(host.Enabled[kcResume]);
    form->Deactivate();
    // Covers each command the window has ever reported, not just those checked above.
    for (const auto& [command, enabled] : host.Enabled) EXPECT_FALSE(enabled) << command;
    EXPECT_EQ(host.Status, "");
    EXPECT_FALSE(host.HasEdit);
}

TEST_F(ProjectWindow, OfflinePageIsReopenedThroughTheServerOfTheNextSession) {
    SmallSite site;
    const std::string file = (Files / "offline.tsw").string();
    const std::string page = site.URL("/a.html");
    auto first = NewForm();
    Configure(first->Engine(), site.URL("/a.html"));
    first->Resume();
    ASSERT_TRUE(WaitOnLoop([&] { return first->Engine().State() == edsDownload; }));
    ASSERT_TRUE(WaitOnLoop([&] { return first->Engine().State() == edsReady && first->Engine().Ready().Count() == 1; }));
    ASSERT_TRUE(first->Server().Active());
    first->BrowseOffline(page);
    // The browser shows the page at an address of the window's server, so the address is mapped
    // back to a project URL before comparing.
    ASSERT_TRUE(WaitOnLoop([&] { return ServedPage(*first, first->LastAddress()) == page; }));
    EXPECT_EQ(first->Browser().StatusText().left(16), "Done");
    ASSERT_TRUE(first->Project().SaveAs(file));

    // The first window keeps its port: the second server gets another one.
    auto second = NewForm();
    ASSERT_TRUE(second->OpenDocument(file));
    // The two base addresses must differ, or the next check would also pass for an address taken
    // unchanged from the file.
    ASSERT_NE(second->Server().BaseURLOf(), first->Server().BaseURLOf());
    // The address was stored while the first server was running, so opening has to turn it into
    // one of the second server for the same page.
    EXPECT_EQ(second->LastAddress(), second->Server().ServerURLOf(page));
    EXPECT_TRUE(second->Server().IsServerURL(second->LastAddress()));
    // The restored address is where the browser goes once the project is open.
    ASSERT_TRUE(WaitOnLoop([&] { return ServedPage(*second, second->Browser().Address()) == page; }));
    // The tab caption includes the page title, which is checked only when a web engine is there to
    // load the page.
    if (second->Browser().HasWebEngine()) {
        ASSERT_TRUE(WaitOnLoop([&] { return second->BrowseTabs()->tabText(0) == "Offline Browse (Page A)"; }));
    }
}

TEST_F(ProjectWindow, BrowserTextsFindButtonAndFullScreen) {
    auto form = NewForm();
    TBrowserPane& browser = form->Browser();
    const auto translate = [&](const std::function<void(TOvelLinkTranslation&)>& change) {
        form->Engine().ChangeSettings([&](TProjectSettings& s) { change(s.LinksTranslation()); });
    };
    // The mode text follows the two translation settings. The template-free defaults give Mixed,
    // setting unfollowed links to offline gives Offline, and setting both to online gives Online.
    EXPECT_EQ(browser.ModeText(), "Mixed Mode");
    translate([](TOvelLinkTranslation& t) { t.SetUnFollowed(EltOffline); });
    EXPECT_EQ(browser.ModeText(), "Offline Mode");
    translate([](TOvelLinkTranslation& t) {
        t.SetFollowed(eltOnline);
        t.SetUnFollowed(eltOnline);
    });
    EXPECT_EQ(browser.ModeText(), "Online Mode");

    browser.SetStatusText("");
    EXPECT_EQ(browser.StatusText(), "Done");
    ASSERT_TRUE(form->Server().Active());
    // An address of the window's own server is shown as the project URL it stands for, while the
    // foreign address below is shown as it is.
    browser.SetStatusText(form->Server().ServerURLOf("http://www.example.com/a/b.html"));
    EXPECT_EQ(browser.StatusText(), "Offline browse (http://www.example.com/a/b.html)");
    browser.SetStatusText("http://www.example.com/");
    EXPECT_EQ(browser.StatusText(), "http://www.example.com/");

    EXPECT_FALSE(form->FindButton()->isEnabled());
    // Spaces alone do not count as a search text.
    form->FindEdit()->setText("  ");
    EXPECT_FALSE(form->FindButton()->isEnabled());
    form->FindEdit()->setText("keyword");
    EXPECT_TRUE(form->FindButton()->isEnabled());

    browser.SetFullScreen(true);
    EXPECT_FALSE(form->TreeDock()->isVisible());
    EXPECT_FALSE(form->ListsDock()->isVisible());
    // Full screen hides the docks for the time being, but the command state keeps the user's
    // choice, from which the panes are restored.
    EXPECT_TRUE(form->CommandState().TreeVisible());
    browser.SetFullScreen(false);
    EXPECT_TRUE(form->TreeDock()->isVisible());
    EXPECT_TRUE(form->ListsDock()->isVisible());
    // A closed tree pane stays closed when full screen ends.
    form->TreeDock()->close();
    EXPECT_FALSE(form->CommandState().TreeVisible());
    browser.SetFullScreen(true);
    browser.SetFullScreen(false);
    EXPECT_FALSE(form->TreeDock()->isVisible());
    EXPECT_TRUE(form->ListsDock()->isVisible());
    // "Find Content" brings the tree pane back with the Find page.
    form->ShowFindPane();
    EXPECT_TRUE(form->TreeDock()->isVisible());
    EXPECT_EQ(form->TreeTabs()->currentIndex(), 1);
}

TEST_F(ProjectWindow, BlockedPopupsAreCountedOnTheButton) {
    TFixtureServer server;
    // A popup redirected into the browser replaces the page that opened it:
    // one popup per visit.
    server.Route("/popups.html", TFixtureResponse::Html(
                                     "<title>Popups</title><script>window.open('/target.html', '_blank');</script>"));
    server.Route("/target.html", TFixtureResponse::Html("<title>Target</title>"));
    auto form = NewForm();
    TBrowserPane& browser = form->Browser();
    if (!browser.HasWebEngine()) GTEST_SKIP() << "built without the web engine";
    ASSERT_TRUE(browser.BlockPopups());
    for (int i = 1; i <= 3; ++i) {
        browser.Navigate(server.URL("/popups.html"));
        // Waits for the count and then for the target page, so that each visit is complete before
        // the next one replaces it.
        ASSERT_TRUE(WaitOnLoop([&] { return browser.PopupsBlocked() == i; }));
        ASSERT_TRUE(WaitOnLoop([&] { return browser.Location() == server.URL("/target.html"); }));
    }
    EXPECT_EQ(browser.findChild<QAction*>("blockPopups")->text(), "(3)");
}

}  // namespace
}  // namespace tessarine
