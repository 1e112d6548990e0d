// A small site whose pictures, font and second style sheet are named only
// from style sheets, style attributes and srcset: crawled, exported to a
// folder and served by the local server.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "export/deploy_manager.h"
#include "export/export_test_util.h"
#include "project/project.h"
#include "server/local_server.h"
#include "testsupport/fixture_server.h"
#include "testsupport/http_get.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TFixtureResponse;
using testing::TFixtureServer;

// Path and content type of the eight resources the page and its two style sheets refer to. SetUp
// serves each from this table and the test adds each to its expected set, so an entry added here
// must also be linked from the site, or the comparison of ready URLs fails.
const std::map<std::string, std::string> kPictures = {
    {"/img/bg.png", "image/png"},     {"/img/more.png", "image/png"}, {"/img/body.png", "image/png"},
    {"/img/inline.png", "image/png"}, {"/img/s1.png", "image/png"},   {"/img/s2.png", "image/png"},
    {"/img/s3.png", "image/png"},     {"/fonts/f.woff2", "font/woff2"},
};

// SetUp crawls the whole site, so a test body starts with everything fetched and only has to
// inspect, export or serve it. A failed assertion in SetUp keeps the body from running.
class StyledSite : public ::testing::Test {
protected:
    void SetUp() override {
        // The page refers to its resources through a link element, a style element, a style
        // attribute, src and srcset. s1.png stands in both src and srcset: one URL to fetch, but
        // two links to translate.
        Origin.Route("/index.html", TFixtureResponse::Html(
            "<html><head><link rel=stylesheet href=\"css/site.css\">"
            "<style>h1{background:url(img/inline.png)}</style></head>"
            "<body style=\"background: url('img/body.png')\"><h1>Styled</h1>"
            "<img src=\"img/s1.png\" srcset=\"img/s1.png 1x, img/s2.png 2x, img/s3.png 3x\"></body></html>"));
        // Addresses in a sheet count from the sheet's own folder, not from the page: ../img/bg.png
        // is /img/bg.png and more.css is /css/more.css.
        Origin.Route("/css/site.css", TFixtureResponse::Text("text/css",
            "@import url(\"more.css\");\nbody{background:url(../img/bg.png)}\n"
            "@font-face{font-family:F;src:url(../fonts/f.woff2) format(\"woff2\")}\n"));
        // more.png is named nowhere else, so it is found only if an imported sheet is searched for
        // links too, here with a charset parameter in its content type.
        Origin.Route("/css/more.css", TFixtureResponse::Text("text/css; charset=utf-8", "p{background:url('../img/more.png')}"));
        // The bodies are short texts under a picture or font type; the checks concern addresses,
        // not image data.
        for (const auto& [path, type] : kPictures) Origin.Route(path, TFixtureResponse::Text(type, "bytes of " + path));

        Project.Engine().ChangeSettings([&](TProjectSettings& s) {
            s.General().SetProjectName("Styled");
            s.General().SetBaseURL({Origin.URL("/index.html")});
            // The longest chain takes three steps from the start page: site.css, more.css,
            // more.png.
            s.General().SetLevelLimit(3);
            s.System().SetFetchesPerTick(0);
            s.System().SetRetriesOnFailed(0);
            s.LinksTranslation().SetEnabled(true);
            s.LinksTranslation().SetFollowed(EltOffline);
        });
        Project.Engine().Start();
        ASSERT_TRUE(Loop.RunUntil([&] { return Project.Engine().State() == edsReady; }, 60s));
        Project.Document().WaitForJobs();
    }

    // Returned as a set, so the order in which links became ready does not matter to the
    // comparison.
    std::set<std::string> ReadyURLs() {
        std::set<std::string> urls;
        const TOvelBaseLinks& ready = Project.Engine().Ready();
        for (int i = 0; i < ready.Count(); ++i) urls.insert(ready.Get(i)->URL());
        return urls;
    }

    // The order of these members matters: Project is built from Loop and the path of Cache, so it
    // comes after them and is destroyed before them.
    TEventLoop Loop;
    TFixtureServer Origin;
    testing::TTempDir Cache;
    testing::TTempDir Work;
    TOvelProject Project{Loop, Cache.Path().string()};
};

TEST_F(StyledSite, EveryPictureFontAndSheetIsCopiedExportedAndServed) {
    // Three pages and sheets plus the eight entries of kPictures make eleven URLs. The exact
    // comparison also catches anything fetched beyond them.
    std::set<std::string> expected = {Origin.URL("/index.html"), Origin.URL("/css/site.css"), Origin.URL("/css/more.css")};
    for (const auto& [path, type] : kPictures) expected.insert(Origin.URL(path));
    ASSERT_EQ(ReadyURLs(), expected);
    EXPECT_EQ(Project.Engine().Failed().Count(), 0);

    // The folder export shows every one of them from disk.
    const fs::path folder = Work.Path() / "folder";
    TOvelDeployManager manager(Loop);
    manager.SetOvelDownload(&Project);
    manager.SetStorageType(estFolder);
    manager.SetWorkFolderBase((Work.Path() / "cache").string());
    // Answers the export's questions without a user. OKCancel gets Cancel because such a question
    // may offer a retry, as the ZIP storage's does, and answering OK each time could repeat it
    // without end.
    manager.OnAsk = [](const TDeployQuestion& question) {
        return question.Buttons == TDeployButtons::YesNo ? edaYes
               : question.Buttons == TDeployButtons::OKCancel ? edaCancel
                                                               : edaOK;
    };
    manager.OnChooseDestination = [&](const TDeployChooser&) { return std::optional(folder.string()); };
    ASSERT_TRUE(manager.SelectDestination());
    bool ended = false;
    // Set before Start, so that the end cannot be missed; the loop below runs until the flag
    // changes or the time is up.
    manager.OnEnd = [&](TOvelDeployManager&) { ended = true; };
    manager.Start();
    ASSERT_TRUE(Loop.RunUntil([&] { return ended; }, 60s));
    ASSERT_TRUE(manager.CurrentStorage().Succeeded);
    const testing::TExportedLinks links = testing::CheckExportedLinks(folder, expected);
    EXPECT_EQ(links.Broken, std::vector<std::string>());
    EXPECT_EQ(links.OnlineExported, std::vector<std::string>());
    // index: stylesheet, <style>, style attribute, src and three candidates;
    // site.css: import, picture, font; more.css: picture; the export's root
    // index: the start page.
    EXPECT_EQ(links.Local, 12);

    // The local server renders the style sheet with its links translated.
    TOvelServer server;
    server.SetProject(&Project);
    server.SetActive(true);
    ASSERT_TRUE(server.Active());
    const testing::THttpGetResult sheet = testing::HttpGet(server.ServerURLOf(Origin.URL("/css/site.css")));
    ASSERT_EQ(sheet.Status, 200);
    EXPECT_EQ(sheet.ContentType, "text/css");
    EXPECT_EQ(sheet.Body.find("TESSARINE"), std::string::npos) << sheet.Body;
    EXPECT_EQ(sheet.Body.find("\xA4\xA4"), std::string::npos) << sheet.Body;
    // Only the addresses may differ from the sheet as fetched: quotes, the unquoted url() forms,
    // the format() hint and the line breaks must come through unchanged.
    const std::string served = "@import url(\"" + server.ServerURLOf(Origin.URL("/css/more.css")) +
                               "\");\nbody{background:url(" + server.ServerURLOf(Origin.URL("/img/bg.png")) +
                               ")}\n@font-face{font-family:F;src:url(" + server.ServerURLOf(Origin.URL("/fonts/f.woff2")) +
                               ") format(\"woff2\")}\n";
    EXPECT_EQ(sheet.Body, served);
}

}  // namespace
}  // namespace tessarine
