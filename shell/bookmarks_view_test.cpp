/*
 * Checks the bookmark tree twice: alone over a hand-made tree, for sorting and drops, and inside
 * whole project windows, for saving, reopening behind another server port and limiting an export.
 * The fixture serves a four-file site and keeps options, cache and output in temporary folders.
 * Dialogs are answered by a callback that reads Typed, so a test sets Typed before the call that
 * opens a dialog. The second test runs as one story, and each stage needs the state left by the
 * one before.
 */
#include "shell/bookmarks_view.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "options/default_template.h"
#include "shell/browser_pane.h"
#include "shell/export_form.h"
#include "shell/project_form.h"
#include "shell/qt_main_loop.h"
#include "shell/shell_test_util.h"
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

// Members are built in the order declared and destroyed in reverse. Options needs Loop and Config,
// so both stand above it, and Answerer reads Typed, so it comes last and goes first.
class Bookmarks : public ::testing::Test {
protected:
    TQtMainLoop Loop;
    TTempDir Config;
    TTempDir Cache;
    TTempDir Files;
    TOvelOptions Options{&Loop, Config.Path().string()};
    TFixtureServer Site;
    // What the next dialog gets typed into its name box; empty: Cancel.
    std::string Typed;

    // The index links to both pages, and page A also shows a picture. A download started at the
    // index therefore ends with four files, the count the second test waits for.
    Bookmarks() {
        Site.Route("/index.html", TFixtureResponse::Html("<title>Home</title><a href=\"a.html\">a</a> "
                                                         "<a href=\"b.html\">b</a>"));
        Site.Route("/a.html", TFixtureResponse::Html("<title>Page A</title><img src=\"pic.gif\"><a href=\"b.html\">b</a>"));
        Site.Route("/b.html", TFixtureResponse::Html("<title>Page B</title><p>B</p>"));
        Site.Route("/pic.gif", TFixtureResponse::Text("image/gif", "GIF89a picture"));
    }

    // Windows made here share the loop, the options and the cache folder, but each has a project
    // and a local server of its own.
    std::unique_ptr<TWWWDocForm> NewForm() {
        TProjectServices services;
        services.Loop = &Loop;
        services.Options = &Options;
        services.CacheFolder = Cache.Path().string();
        auto form = std::make_unique<TWWWDocForm>(services);
        form->show();
        return form;
    }

    // Answers the bookmark dialogs with `Typed`.
    TDialogAnswerer Answerer{[this](QWidget& dialog) {
        // The rename dialog names its edit box differently from the add dialogs. A dialog with
        // neither box gives null here and is cancelled, just as when Typed is empty.
        auto* name = dialog.findChild<QLineEdit*>(dialog.objectName() == "TRenameBookmarkDialog"
                                                      ? QStringLiteral("newName")
                                                      : QStringLiteral("bookmarkName"));
        if (name == nullptr || Typed.empty()) {
            static_cast<QDialog&>(dialog).reject();
            return;
        }
        name->setText(QString::fromStdString(Typed));
        // The name goes in before the click, because click() does nothing on a disabled button.
        // The ampersand is part of the caption, as the keyboard mnemonic.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == "&Ok") button->click();
        }
    }};

    // Searches at every depth and returns the first match, so a caption that occurs twice gives
    // only one of its nodes. Null means that there is none.
    static QTreeWidgetItem* Find(TOvelBookmarks& view, const std::string& caption) {
        const QList<QTreeWidgetItem*> found =
            view.findItems(QString::fromStdString(caption), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
};

TEST_F(Bookmarks, SortFoldersFirstAndDropOnlyIntoFolders) {
    // The view keeps a reference to the tree, so the tree is declared first and outlives it.
    TOvelBookmarkTree tree;
    tree.Nodes() = {TOvelBookmarkNode::MakeBookmark("a", "http://a/"), TOvelBookmarkNode::MakeBookmark("B", "http://b/"),
                    TOvelBookmarkNode::MakeFolder("z")};
    TOvelBookmarks view(tree);
    const auto order = [&] {
        std::vector<std::string> captions;
        for (int i = 0; i < view.topLevelItemCount(); ++i) captions.push_back(view.CaptionOf(view.topLevelItem(i)));
        return captions;
    };
    // The folder leads although "z" is the last letter. Between the bookmarks bytes decide: "B" is
    // 0x42 and "a" is 0x61, so the capital comes first.
    EXPECT_EQ(order(), (std::vector<std::string>{"z", "B", "a"}));
    view.DropNodes({Find(view, "a")}, Find(view, "B"), TOvelBookmarks::dpOn, false);
    EXPECT_FALSE(tree.Changed()) << "dropped on a bookmark: nothing happens";
    view.DropNodes({Find(view, "a")}, Find(view, "z"), TOvelBookmarks::dpOn, true);
    EXPECT_EQ(order(), (std::vector<std::string>{"z", "B", "a"})) << "copied with Ctrl";
    // The data has taken over the sorted order: "z" was given last and is now at index 0, holding
    // the copy of "a".
    EXPECT_EQ(tree.Nodes()[0].Children.size(), 1u);
    view.DropNodes({Find(view, "B")}, Find(view, "z"), TOvelBookmarks::dpOn, false);
    EXPECT_EQ(order(), (std::vector<std::string>{"z", "a"}));
    // "a" went in first and "B" second, yet "B" is listed first, so the children of a folder are
    // sorted too.
    EXPECT_EQ(tree.Nodes()[0].Children, (std::vector<TOvelBookmarkNode>{TOvelBookmarkNode::MakeBookmark("B", "http://b/"),
                                                                        TOvelBookmarkNode::MakeBookmark("a", "http://a/")}));
    EXPECT_TRUE(tree.Changed());
}

TEST_F(Bookmarks, SurviveAReopenOnAnotherPortAndLimitTheExport) {
    auto first = NewForm();
    TOvelDownload& engine = first->Engine();
    engine.ChangeSettings([&](TProjectSettings& s) {
        ApplyDefaultTemplateValues(s);
        s.General().SetProjectName("Bookmarks test");
        s.General().SetBaseURL({Site.URL("/index.html")});
        s.System().SetFetchesPerTick(0);
    });
    first->Resume();
    // Waiting for the download state first makes sure that the ready state seen next is the one
    // after the run.
    ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsDownload; }));
    ASSERT_TRUE(WaitOnLoop([&] { return engine.State() == edsReady && engine.Ready().Count() == 4; }, 60s));
    const std::string pageA = Site.URL("/a.html");

    // An offline bookmark of the page browsed, an online one, a folder.
    first->BrowseOffline(pageA);
    // The page must have arrived from the local server before it is bookmarked, since that is what
    // gives the bookmark its offline form.
    ASSERT_TRUE(WaitOnLoop([&] { return first->Server().IsServerURL(first->Browser().Address()); }));
    TOvelBookmarks& view = first->BookmarksView();
    Typed = "Page A";
    first->BookmarkCurrentPage();
    Typed = "Online";
    view.AddBookmark("Online", "http://www.example.com/");
    // An empty Typed makes the answerer reject the dialog, so no node may appear for this call.
    Typed = "";
    view.AddBookmark("Cancelled", "http://www.example.com/x");
    Typed = "Folder";
    ASSERT_TRUE(view.AddFolder());
    ASSERT_NE(Find(view, "Page A"), nullptr);
    EXPECT_EQ(view.URLOf(Find(view, "Page A")), "(Offline)-" + pageA);
    EXPECT_EQ(Find(view, "Cancelled"), nullptr);

    // RenameSelected works on the selection, so the node is selected first. From then on it is
    // found only by its new caption.
    Find(view, "Page A")->setSelected(true);
    Typed = "Renamed A";
    view.RenameSelected();
    view.DropNodes({Find(view, "Renamed A")}, Find(view, "Folder"), TOvelBookmarks::dpOn, false);
    EXPECT_EQ(first->Bookmarks().Nodes(),
              (std::vector<TOvelBookmarkNode>{
                  TOvelBookmarkNode::MakeFolder("Folder", {TOvelBookmarkNode::MakeBookmark("Renamed A", "(Offline)-" + pageA)}),
                  TOvelBookmarkNode::MakeBookmark("Online", "http://www.example.com/")}));
    EXPECT_TRUE(first->Bookmarks().Changed());
    const std::string file = (Files.Path() / "bookmarks.tsw").string();
    ASSERT_TRUE(first->Project().SaveAs(file));
    // Saving the project clears the changed mark that the edits above had set.
    EXPECT_FALSE(first->Bookmarks().Changed());

    // The first window keeps its port: the second server gets another one.
    auto second = NewForm();
    ASSERT_TRUE(second->OpenDocument(file));
    // With equal ports the reopened bookmark would prove nothing about a change of the server's
    // address.
    ASSERT_NE(second->Server().BaseURLOf(), first->Server().BaseURLOf());
    TOvelBookmarks& reopened = second->BookmarksView();
    QTreeWidgetItem* offline = Find(reopened, "Renamed A");
    ASSERT_NE(offline, nullptr);
    // A click on its text opens the page through today's server.
    const QRect rect = reopened.visualItemRect(offline);
    // Only a click on the text navigates, so the point lies 30 pixels in from the left edge of the
    // row.
    QTest::mouseClick(reopened.viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 30, rect.center().y()));
    ASSERT_TRUE(WaitOnLoop([&] {
        const std::string address = second->Browser().Address();
        return second->Server().IsServerURL(address) && second->Server().ProjectURLOf(address) == pageA;
    }));
    EXPECT_EQ(second->BrowseTabs()->currentIndex(), 0);
    // An address without the offline mark reaches the browser as it stands.
    second->OpenBookmark(reopened.URLOf(Find(reopened, "Online")));
    EXPECT_EQ(second->Browser().Address(), "http://www.example.com/");

    // Only the bookmarked page and what it shows.
    TExportServices services;
    services.Loop = &Loop;
    services.Project = &second->Project();
    services.Options = &Options;
    services.Bookmarks = &second->Bookmarks();
    TExportForm wizard(services, exmGeneral);
    wizard.show();
    // Next() leaves a page of the wizard, so the choices on a page are made before it is called.
    wizard.Next();
    ASSERT_TRUE(wizard.WhatChoice(2)->isEnabled());
    wizard.WhatChoice(2)->setChecked(true);
    wizard.Next();
    wizard.Target(1)->setChecked(true);
    wizard.Next();
    wizard.Destination()->setText(QString::fromStdString((Files.Path() / "marked").string()));
    wizard.Next();
    ASSERT_TRUE(WaitOnLoop([&] { return wizard.Page() == epFinish; }, 60s));
    std::set<std::string> exported;
    for (int i = 0; i < wizard.Manager().Files().Count(); ++i) exported.insert(wizard.Manager().Files().Get(i).URL);
    // Page B is only linked from page A and stays out, while the picture is part of page A and
    // comes along. The online bookmark adds no file.
    EXPECT_EQ(exported, (std::set<std::string>{pageA, Site.URL("/pic.gif")}));
}

}  // namespace
}  // namespace tessarine
