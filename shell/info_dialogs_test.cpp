// The statistics and about dialogs: the statistics of a fixture crawl, live
// while it runs and right when it ends; the about dialog's system and
// library lines.
#include <QAction>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <future>

#include "engine/download.h"
#include "engine/download_lists.h"
#include "engine/link.h"
#include "foundation/format_text.h"
#include "shell/about_form.h"
#include "shell/default_page_form.h"
#include "shell/main_form.h"
#include "shell/main_window_fixture.h"
#include "shell/project_form.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
#include "shell/stats_form.h"
#include "shell/tree_stream.h"
#include "testsupport/fixture_server.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TDialogAnswerer;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TTempDir;
using testing::WaitOnLoop;

using InfoDialogs = testing::TMainWindowTest;

// Holds the crawl at a known point to read the form in the middle of a run, then lets it finish
// and checks that the form's counts and size agree with the engine.
TEST_F(InfoDialogs, StatisticsFollowACrawlAndEndWithItsCounts) {
    TFixtureServer server;
    // The second page answers only when the test lets it, so that the crawl
    // is seen running; the missing page fails, the mail link is ignored.
    std::promise<void> release;
    // A shared future can be copied into the handler and waited on there through a const capture,
    // which a plain future does not allow.
    const std::shared_future<void> released = release.get_future().share();
    server.Route("/index.html", TFixtureResponse::Html("<a href=\"slow.html\">s</a><a href=\"gone.html\">g</a>"
                                                       "<a href=\"mailto:me@example.com\">m</a>"));
    // The wait is bounded so that the handler still answers if the test never releases it.
    server.Route("/slow.html", [released](const testing::TFixtureRequest&) {
        released.wait_for(60s);
        return TFixtureResponse::Html(std::string(3000, 'x'));
    });
    TWWWDocForm& window = Main->NewProjectWithLinks({"URLCount=1", "URL0=" + server.URL("/index.html")}, false);
    TOvelDownload& engine = window.Engine();
    // With no retries the missing page counts as failed after a single attempt.
    engine.ChangeSettings([](TProjectSettings& s) { s.System().SetRetriesOnFailed(0); });
    {
        // This form has its own scope and shows the project before the crawl starts: the start URL
        // is already listed, yet every link count, the queued one included, is still 0.
        TStatsForm empty(engine);
        EXPECT_EQ(empty.Value("Project title"), QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        EXPECT_EQ(empty.Value("Password protected"), "NO");
        EXPECT_EQ(empty.Value("Project status"), "Ready");
        EXPECT_EQ(empty.Value("Start Urls"), "(1)");
        EXPECT_EQ(empty.Value("URL - 0"), QString::fromStdString(server.URL("/index.html")));
        for (const char* row : {"Downloaded links", "Queued links", "Failed links", "Ignored links", "Total links"}) {
            EXPECT_EQ(empty.Value(row), "0") << row;
        }
    }
    window.Resume();
    TStatsForm live(engine);
    // The one downloaded link is the start page. The slow page cannot finish before the release,
    // so the status read next is certain to belong to a running crawl.
    ASSERT_TRUE(WaitOnLoop([&] { return live.Value("Downloaded links") == "1"; }, 30s));
    EXPECT_EQ(live.Value("Project status"), "Downloading");
    release.set_value();
    // There are two waits because the form may show the new state later than the engine reaches
    // it. The final counts are read only once the form itself says Ready.
    ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady; }, 60s));
    ASSERT_TRUE(WaitOnLoop([&] { return live.Value("Project status") == "Ready"; }));
    EXPECT_EQ(live.Value("Downloaded links"), "2");
    EXPECT_EQ(live.Value("Failed links"), "1");
    EXPECT_EQ(live.Value("Queued links"), "0");
    // The ignored count is taken from the form, so this checks the sum alone: with only the mail
    // link ignored it is 2 + 1 + 1 = 4.
    EXPECT_EQ(live.Value("Total links").toInt(), 2 + 1 + live.Value("Ignored links").toInt());
    int64_t bytes = 0;
    // The expected size is summed from the engine's finished links. The 3000 characters of the
    // slow page are its lower bound, to which the start page adds its own bytes; this keeps the
    // comparison from passing on zero.
    for (int i = 0; i < engine.Ready().Count(); ++i) bytes += engine.Ready().Get(i)->Size();
    EXPECT_GE(bytes, 3000);
    EXPECT_EQ(live.Value("Downloaded size"), QString::fromStdString(FormatSize(bytes)));

    // The command shows it for the active project; a password shows as YES.
    engine.ChangeSettings([](TProjectSettings& s) { s.General().SetPasswordVerifier("x"); });
    // The value is copied out while the dialog exists and compared after the trigger, so the
    // answerer must be in place before the command runs.
    QString password;
    TDialogAnswerer answer([&](QWidget& dialog) {
        if (auto* form = qobject_cast<TStatsForm*>(&dialog)) {
            password = form->Value("Password protected");
            form->accept();
        }
    });
    Main->Command("ViewStatus")->trigger();
    EXPECT_EQ(password, "YES");
}

// A site tree: the server, a folder without URL holding two pages, and a
// page that was never downloaded.
std::string SiteTreeStream(const std::string& site) {
    TSiteNode root;
    // Appends a child and returns a reference to it. The node lives on the heap, so the reference
    // and the Parent pointers of its children stay valid when more siblings are added.
    const auto add = [](TSiteNode& parent, const std::string& caption, const std::string& url) -> TSiteNode& {
        auto node = std::make_unique<TSiteNode>();
        node->Caption = caption;
        node->URL = url;
        node->Parent = &parent;
        parent.Children.push_back(std::move(node));
        return *parent.Children.back();
    };
    TSiteNode& server = add(root, "www.example.com", site);
    // The pages are added out of order, zeta.html before docs and b.html before a.html, so the
    // order the test expects must come from the picker and not from the stream.
    add(server, "zeta.html", site + "zeta.html");
    TSiteNode& docs = add(server, "docs", "");
    add(docs, "b.html", site + "docs/b.html");
    add(docs, "a.html", site + "docs/a.html");
    return SaveTreeStream(root);
}

// Checks when the OK button is enabled: exactly one item must be selected, and its URL must be a
// link the engine holds as downloaded.
TEST_F(InfoDialogs, ThePagePickerOffersOnlyOneDownloadedPage) {
    const std::string site = "http://www.example.com/";
    TWWWDocForm& window = Main->NewProjectWithLinks({"URLCount=1", "URL0=" + site}, false);
    TOvelDownload& engine = window.Engine();
    // Registers three of the four URLs in the tree as ready. zeta.html is left out on purpose and
    // serves as the page that was never downloaded.
    for (const std::string& url : {site, site + "docs/a.html", site + "docs/b.html"}) {
        auto link = std::make_unique<TOvelLink>(url);
        link->SetRawLink(url);
        engine.AddRestoredLink(std::move(link), kStatusReady);
    }
    TDefaultPageForm picker(engine);
    picker.LoadTree(SiteTreeStream(site));
    EXPECT_FALSE(picker.OkButton()->isEnabled());
    QTreeWidgetItem* server = picker.Tree()->topLevelItem(0);
    // An assertion that ends the test, because the lines below dereference this item.
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->font(0).bold());  // the start URL
    // Folders first, then by caption.
    ASSERT_EQ(server->childCount(), 2);
    EXPECT_EQ(server->child(0)->text(0), "docs");
    EXPECT_EQ(server->child(0)->child(0)->text(0), "a.html");
    EXPECT_EQ(server->child(1)->text(0), "zeta.html");

    // The item pointers belong to the picker's tree and hold only until the next LoadTree. a.html
    // and b.html are both downloaded, so the case with two pages fails on the number selected
    // alone. The server item counts as a page because it carries the site's URL.
    const struct {
        std::vector<QTreeWidgetItem*> Selected;
        bool Ok;
    } cases[] = {
        {{server->child(0)->child(0)}, true},                             // a downloaded page
        {{server->child(0)}, false},                                      // a folder without URL
        {{server->child(1)}, false},                                      // never downloaded
        {{server->child(0)->child(0), server->child(0)->child(1)}, false}, // two pages
        {{server}, true},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty selection, otherwise the items of the case before would
        // be counted as well.
        picker.Tree()->clearSelection();
        for (QTreeWidgetItem* item : c.Selected) item->setSelected(true);
        EXPECT_EQ(picker.OkButton()->isEnabled(), c.Ok) << c.Selected.front()->text(0).toStdString();
    }
    picker.Tree()->clearSelection();
    // After sorting, docs holds a.html at 0 and b.html at 1, so this selects b.html.
    server->child(0)->child(1)->setSelected(true);
    EXPECT_EQ(picker.URL(), site + "docs/b.html");
    // A stream that cannot be read leaves an empty tree instead of the old one. The item pointers
    // above must not be used after this.
    picker.LoadTree("not a tree");
    EXPECT_EQ(picker.Tree()->topLevelItemCount(), 0);
}

TEST(AboutForm, NamesTheSystemTheLibrariesAndTheLicence) {
    TTempDir folder;
    const std::string release = (folder.Path() / "os-release").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // RunningSystem reads it.
    std::ofstream(release) << "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\n";
    EXPECT_TRUE(RunningSystem(release).starts_with("Debian GNU/Linux 13 (trixie), Linux ")) << RunningSystem(release);
    // Without a release file the text falls back to the kernel part and starts directly with
    // Linux.
    EXPECT_TRUE(RunningSystem((folder.Path() / "missing").string()).starts_with("Linux "));

    const auto libraries = LibraryVersions();
    std::vector<std::string> names;
    for (const auto& [name, version] : libraries) {
        names.push_back(name);
        EXPECT_FALSE(version.empty()) << name;
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.front()))) << name << " " << version;
    }
    // Compares the whole list, so adding, removing or reordering a library in LibraryVersions
    // means changing this line too.
    EXPECT_EQ(names, (std::vector<std::string>{"Qt", "libcurl", "OpenSSL", "libmicrohttpd", "libzip", "ICU"}));
    TAboutForm about;
    const QString text = about.Text();
    EXPECT_EQ(about.windowTitle(), "About Tessarine");
    for (const char* part : {TESSARINE_VERSION, "Running on:", "Licence:", "libmicrohttpd"}) {
        EXPECT_TRUE(text.contains(QString::fromLatin1(part))) << part;
    }
    // qVersion gives the version of the Qt library loaded at run time, which is the one the dialog
    // has to name.
    EXPECT_TRUE(text.contains(QString::fromLatin1(qVersion())));
}

}  // namespace
}  // namespace tessarine
