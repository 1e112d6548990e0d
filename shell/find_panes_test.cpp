/*
 * Tests the content search of the Find pane and the URL search dialog, and can save pictures of
 * both and of the bookmark views. The content tests crawl a small local site into a real project
 * form, then search its pages through the pane; the URL test fills an engine by hand and needs no
 * crawl. The tests start a search with a click, then run the event loop until the search is idle
 * and the widgets have settled.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "options/default_template.h"
#include "shell/browser_pane.h"
#include "shell/bookmarks_view.h"
#include "shell/find_file_form.h"
#include "shell/project_form.h"
#include "shell/qt_main_loop.h"
#include "shell/search_content_form.h"
#include "shell/search_list_box.h"
#include "shell/shell_test_util.h"
#include "testsupport/fixture_server.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::TTempDir;
using testing::WaitOnLoop;

// Five pages with the word in their text, one with it only in its markup.
class WordSite {
public:
    static constexpr int kPages = 5;
    TFixtureServer Server;
    // The index links to the six other pages, which is how the crawl finds them. In markup.html
    // the word stands in an attribute, a script and a comment, while the link text is just "fish".
    WordSite() {
        std::string index = "<title>Index</title>";
        for (int i = 1; i <= kPages; ++i) {
            const std::string page = "p" + std::to_string(i) + ".html";
            index += "<a href=\"" + page + "\">page " + std::to_string(i) + "</a> ";
            Server.Route("/" + page, TFixtureResponse::Html("<title>Page " + std::to_string(i) +
                                                            "</title><p>A zebrafish swims here.</p>"));
        }
        index += "<a href=\"markup.html\">markup</a>";
        Server.Route("/index.html", TFixtureResponse::Html(index));
        Server.Route("/markup.html",
                     TFixtureResponse::Html("<title>Markup</title><p><a title=\"zebrafish\" href=\"p1.html\">fish</a>"
                                            "</p><script>var zebrafish = 1;</script><!-- zebrafish -->"));
    }
};

class FindPanes : public ::testing::Test {
protected:
    // Order matters: Options is built from Loop and the Config folder, so it comes after them and
    // is destroyed before them.
    TQtMainLoop Loop;
    TTempDir Config;
    TTempDir Cache;
    TOvelOptions Options{&Loop, Config.Path().string()};

    // Returns a form whose project has downloaded the site. The tests declare the site first, so
    // its server outlives the form. The checks are EXPECT, since ASSERT cannot be used in a
    // function that returns a value; after a failed wait the form is still returned.
    std::unique_ptr<TWWWDocForm> CrawledForm(const WordSite& site) {
        TProjectServices services;
        services.Loop = &Loop;
        services.Options = &Options;
        services.CacheFolder = Cache.Path().string();
        auto form = std::make_unique<TWWWDocForm>(services);
        form->show();
        TOvelDownload& engine = form->Engine();
        engine.ChangeSettings([&](TProjectSettings& s) {
            ApplyDefaultTemplateValues(s);
            s.General().SetProjectName("Find test");
            s.General().SetBaseURL({site.Server.URL("/index.html")});
            s.General().SetLevelLimit(2);
            s.System().SetFetchesPerTick(0);
            s.System().SetRetriesOnFailed(0);
        });
        form->Resume();
        EXPECT_TRUE(WaitOnLoop([&] { return engine.State() == edsDownload; }));
        // The five word pages plus index.html and markup.html make seven ready links. The state
        // alone would not show that all of them arrived.
        EXPECT_TRUE(WaitOnLoop([&] {
            return engine.State() == edsReady && engine.Ready().Count() == WordSite::kPages + 2;
        }, 60s));
        form->Doc().WaitForJobs();
        return form;
    }

    static std::set<std::string> HitURLs(TSearchListBox& list) {
        std::set<std::string> urls;
        // A set drops order and duplicates, so the comparison does not depend on the order of the
        // hits.
        for (int i = 0; i < list.count(); ++i) urls.insert(list.RowURL(i));
        return urls;
    }

    // Searches through the Find pane and waits for the search to end.
    static void Find(TWWWDocForm& form, const std::string& term, bool cancelAtOnce = false) {
        form.FindEdit()->setText(QString::fromStdString(term));
        // A failed ASSERT returns from Find alone, and the calling test goes on.
        ASSERT_TRUE(form.FindButton()->isEnabled());
        form.FindButton()->click();
        // Checked before the event loop runs again, so the box must already exist when click()
        // returns.
        ASSERT_NE(form.SearchProgress(), nullptr) << "the progress box shows while the search runs";
        EXPECT_TRUE(form.SearchProgress()->isModal());
        EXPECT_FALSE(form.CommandState().Resume());
        if (cancelAtOnce) form.SearchProgress()->CancelButton()->click();
        ASSERT_TRUE(WaitOnLoop([&] { return form.FindResults().Idle() && form.SearchProgress() == nullptr; }));
    }
};

TEST_F(FindPanes, ContentSearchFindsVisibleTextOnlyAndOpensTheHitHighlighted) {
    WordSite site;
    auto form = CrawledForm(site);
    // Find checks that Resume is off during a search, so the earlier value is saved for comparison
    // afterwards.
    const bool resume = form->CommandState().Resume();
    // Upper case against lower-case page text shows that this search ignores case.
    Find(*form, "ZEBRAFISH");
    EXPECT_EQ(form->CommandState().Resume(), resume) << "the download commands come back";
    TSearchListBox& hits = form->FindResults();
    std::set<std::string> expected;
    for (int i = 1; i <= WordSite::kPages; ++i) expected.insert(site.Server.URL("/p" + std::to_string(i) + ".html"));
    EXPECT_EQ(HitURLs(hits), expected) << "a word only in tags, attributes, scripts or comments is no hit";
    ASSERT_GT(hits.count(), 0);
    // The page text is "A zebrafish swims here.", so the snippet begins at the hit and leaves out
    // the "A" before it.
    EXPECT_EQ(hits.RowSnippet(0), "zebrafish swims here.");
    // Which page comes first is not fixed here, so just the part common to the five titles is
    // compared.
    EXPECT_EQ(hits.RowTitle(0).substr(0, 5), "Page ");

    // A click on the URL line opens the page from the local server, marked.
    const QRect row = hits.visualRect(hits.model()->index(0, 0));
    // Six pixels above the bottom edge falls on the URL line, while the middle of the row is the
    // snippet. LineAt confirms both before the click, so a changed row layout shows up here and
    // not later.
    const QPoint urlLine(row.left() + 40, row.bottom() - 6);
    ASSERT_EQ(hits.LineAt(urlLine), TSearchListBox::rlURL);
    EXPECT_EQ(hits.LineAt(QPoint(row.left() + 40, row.center().y())), TSearchListBox::rlSnippet);
    const std::string url = hits.RowURL(0);
    QTest::mouseClick(hits.viewport(), Qt::LeftButton, {}, urlLine);
    EXPECT_TRUE(hits.RowOpened(0));
    EXPECT_EQ(form->BrowseTabs()->currentIndex(), 0);
    ASSERT_TRUE(WaitOnLoop([&] {
        const std::string address = form->Browser().Address();
        // The browser shows the page at the local server's address, which ProjectURLOf turns back
        // into the project URL of the row.
        return form->Server().IsServerURL(address) && form->Server().ProjectURLOf(address) == url;
    }));
    if (form->Browser().HasWebEngine()) {
        // Answers may still come after the wait: they go to a value that outlives it.
        auto marks = std::make_shared<QString>();
        // The script answers through a callback, so it is sent again on each pass until the marks
        // are in the page.
        ASSERT_TRUE(WaitOnLoop([&] {
            // querySelectorAll returns every element with the id, so a second mark would add a
            // comma and another entry and fail the comparison below.
            form->Browser().EvaluateScript(
                "Array.from(document.querySelectorAll('#IESnifferMark')).map(function (s) {"
                " return s.textContent + '|' + s.getAttribute('style'); }).join(',')",
                [marks](const QString& result) { *marks = result; });
            QTest::qWait(20);
            return !marks->isEmpty();
        }));
        EXPECT_EQ(*marks, "zebrafish|color: #000000; background-color: #FFFF00");
    }
}

TEST_F(FindPanes, CancelInTheProgressBoxStopsTheSearchKeepingItsHits) {
    WordSite site;
    auto form = CrawledForm(site);
    Find(*form, "zebrafish", true);
    EXPECT_LE(form->FindResults().count(), 1) << "the pass ends after the page it was on";
    // The next search runs to the end again.
    Find(*form, "zebrafish");
    EXPECT_EQ(form->FindResults().count(), WordSite::kPages);
}

TEST_F(FindPanes, UrlSearchFindsLinksInAllFourLists) {
    TOvelDownload engine{Loop};
    // Four URLs contain "index", one for each list, and the fifth does not, so a full result has
    // four rows.
    const std::pair<const char*, int32_t> links[] = {
        {"http://www.site.com/index.html", kStatusReady},   {"http://www.site.com/q/index.html", kStatusQueue},
        {"http://www.site.com/f/index.html", kStatusFailed}, {"http://www.other.com/index.html", kStatusIgnored},
        {"http://www.site.com/other.html", kStatusReady},
    };
    for (const auto& [url, status] : links) {
        auto link = std::make_unique<TOvelLink>(url);
        link->SetRawLink(url);
        engine.AddRestoredLink(std::move(link), status);
    }
    TFindFileForm dialog(Loop, engine, "Site");
    dialog.show();
    EXPECT_EQ(dialog.Status()->text(), "0 Records found");
    struct TCase {
        const char* Text;
        bool CaseSensitive;
        std::set<std::string> Lists;
    };
    // Without case, "INDEX" matches four links; with case it matches none, as the URLs are lower
    // case; an empty text finds nothing.
    const TCase cases[] = {
        {"INDEX", false, {"Ready", "Queue", "Failed", "Ignored"}},
        {"INDEX", true, {}},
        {"", false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        dialog.SearchEdit()->setText(QString::fromLatin1(c.Text));
        dialog.CaseSensitive()->setChecked(c.CaseSensitive);
        dialog.SearchButton()->click();
        // SearchEnded enables Close, so this waits for the dialog to be updated as well as for the
        // search to end.
        ASSERT_TRUE(WaitOnLoop([&] { return dialog.Idle() && dialog.CloseButton()->isEnabled(); }));
        std::set<std::string> lists;
        for (int i = 0; i < dialog.Rows()->topLevelItemCount(); ++i) {
            lists.insert(dialog.Rows()->topLevelItem(i)->text(1).toStdString());
        }
        EXPECT_EQ(lists, c.Lists);
        EXPECT_EQ(dialog.Status()->text().toStdString(), std::to_string(c.Lists.size()) + " records found");
        EXPECT_EQ(dialog.SearchButton()->text(), "&Search");
    }
    dialog.SearchEdit()->setText(QStringLiteral("index"));
    dialog.SearchButton()->click();
    ASSERT_TRUE(WaitOnLoop([&] { return dialog.Idle() && dialog.CloseButton()->isEnabled(); }));
    EXPECT_FALSE(dialog.GoButton()->isEnabled()) << "nothing selected yet";
    // Rows are expected in the order Ready, Queue, Failed, Ignored, so row 2 is the failed link.
    // The last case above left the case box unchecked.
    dialog.Rows()->topLevelItem(2)->setSelected(true);
    EXPECT_TRUE(dialog.GoButton()->isEnabled());
    EXPECT_EQ(dialog.SelectedURL(), "http://www.site.com/f/index.html");
}

}  // namespace
}  // namespace tessarine

namespace tessarine {
namespace {

// Pictures of the Find pane with results, its progress box, the file search
// and the Bookmarks tab, taken when TESSARINE_SCREENSHOT_DIR names a folder
// (scripts/screenshot-export-find-bookmarks.sh).
TEST_F(FindPanes, Screenshots) {
    const QString folder = qEnvironmentVariable("TESSARINE_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "TESSARINE_SCREENSHOT_DIR not set";
    const auto shoot = [&](QWidget& widget, const char* name) {
        widget.show();
        widget.raise();
        // Gives the widget time to lay out and paint before it is grabbed.
        QTest::qWait(200);
        EXPECT_TRUE(widget.grab().save(folder + "/" + name + ".png")) << name;
    };
    WordSite site;
    auto form = CrawledForm(site);
    form->resize(1100, 760);
    form->ShowFindPane();
    Find(*form, "zebrafish");
    // The first hit opened: the browser shows it with the word marked.
    form->FindResults().OpenRow(0);
    if (form->Browser().HasWebEngine()) {
        auto marks = std::make_shared<QString>();
        ASSERT_TRUE(WaitOnLoop([&] {
            form->Browser().EvaluateScript("document.querySelectorAll('#IESnifferMark').length",
                                           [marks](const QString& result) { *marks = result; });
            QTest::qWait(20);
            // The script gives the number of marks, so "0" means the page is not marked yet.
            return !marks->isEmpty() && *marks != "0";
        }));
    }
    shoot(*form, "find-pane");
    {
        TSearchContentForm progress;
        progress.SetProgress(42, ProgressPageText(site.Server.URL("/a/rather/long/folder/name/p3.html")));
        shoot(progress, "find-progress");
    }
    {
        TFindFileForm dialog(Loop, form->Engine(), "Find test");
        // All seven crawled URLs end in .html, so the result has a row 1 to select.
        dialog.SearchEdit()->setText(QStringLiteral("html"));
        dialog.SearchButton()->click();
        ASSERT_TRUE(WaitOnLoop([&] { return dialog.Idle() && dialog.CloseButton()->isEnabled(); }));
        dialog.Rows()->topLevelItem(1)->setSelected(true);
        shoot(dialog, "find-files");
    }
    form->Bookmarks().Nodes() = {
        TOvelBookmarkNode::MakeFolder("Fish pages",
                                      {TOvelBookmarkNode::MakeBookmark("Page 1", "(Offline)-" + site.Server.URL("/p1.html")),
                                       TOvelBookmarkNode::MakeBookmark("Page 2", "(Offline)-" + site.Server.URL("/p2.html"))}),
        TOvelBookmarkNode::MakeFolder("Empty folder"),
        TOvelBookmarkNode::MakeBookmark("Index", "(Offline)-" + site.Server.URL("/index.html")),
        TOvelBookmarkNode::MakeBookmark("A page with a caption far too long for the width of the pane", "http://www.example.com/"),
    };
    // Nodes() was filled directly, so the view has to be told to read it again.
    form->BookmarksView().Reload();
    form->TreeTabs()->setCurrentIndex(2);
    shoot(*form, "bookmarks-tab");
    {
        TAddBookmarkForm add(form->BookmarksView(), false, "Page 3", site.Server.URL("/p3.html"));
        shoot(add, "bookmarks-add");
        TRenameBookmarkDialog rename("Fish pages", true);
        shoot(rename, "bookmarks-rename");
    }
}

}  // namespace
}  // namespace tessarine
