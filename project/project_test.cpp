/*
 * Runs whole projects against a local fixture site and checks what survives a project file. The
 * first test crawls to the end, saves, destroys the project, opens the file in a new one and
 * compares lists, index keys, content and settings. The second stops a crawl halfway, saves, and
 * lets a new project finish it while the server records the requests. Both take snapshots as plain
 * maps, sets or text, since the first project is gone by the time they are compared.
 */
#include "project/project.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "foundation/ini_files.h"
#include "testsupport/fixture_server.h"
#include "testsupport/fixture_site.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TFixtureServer;
using testing::TFixtureSite;
using testing::TFixtureSiteShape;
using testing::TTempDir;

// Everything a list says about its links, by URL.
using TListRecord = std::map<std::string, std::tuple<int32_t, int32_t, std::string, std::string, std::string>>;

// Keyed by URL, so two records compare equal whatever the order of the links in their lists.
TListRecord RecordOf(const TOvelBaseLinks& list) {
    TListRecord record;
    for (int i = 0; i < list.Count(); ++i) {
        const TOvelLink& link = *list.Get(i);
        record[link.URL()] = {link.Level(), link.Size(), link.Reason(), link.ErrorText(), link.Page()};
    }
    return record;
}

// Turns the settings into text through the same SaveSettings call that the document's hook uses,
// so that one string comparison covers them all.
std::string SettingsText(TOvelDownload& engine) {
    TOvelMemIniFile store;
    engine.SaveSettings(store, false);
    return store.SaveToText();
}

// The index keys the document keeps for a URL.
std::map<std::string, std::string> IndexKeysOf(TOvelDocument& document, const std::string& url) {
    std::map<std::string, std::string> keys;
    for (const char* key : {"STATUS", "PAGE", "LEVEL", "SIZE", "ERROR", "REASON", "ContentType"}) {
        std::string value;
        document.ReadString(url, key, value);
        // A key that is absent and one that is empty both stay out of the map, so the comparison
        // does not tell them apart.
        if (!value.empty()) keys[key] = value;
    }
    return keys;
}

// The loop, servers and folders are members, while the projects are locals of each test body; the
// projects are therefore destroyed first, as they need the loop until their end.
class ProjectFile : public ::testing::Test {
protected:
    TEventLoop Loop;
    TFixtureServer Main;
    TFixtureServer Other;
    TTempDir Cache;
    TTempDir Files;

    // Sets values of many kinds (text, numbers, extension lists, a size limit, a password entry),
    // which gives the settings comparison something to lose in each. The level limit of 3 is also
    // what the second test counts by.
    void Configure(TOvelDownload& engine, const std::string& start) {
        engine.ChangeSettings([&](TProjectSettings& s) {
            s.General().SetProjectName("Round trip");
            s.General().SetBaseURL({start});
            s.General().SetLevelLimit(3);
            s.System().SetThreadsCount(8);
            s.System().SetFetchesPerTick(0);
            s.System().SetRetriesOnFailed(0);
            s.System().SetThreadsPriority(tpNormal);
            s.System().SetConnectionTimeout(30);
            for (const char* e : {"html", "htm", "txt"}) s.FilterTextFiles().FileExtensions().Add(e);
            for (const char* e : {"png", "gif"}) s.FilterImagesFiles().FileExtensions().Add(e);
            s.FilterImagesFiles().SetFileSizeUsage(ffsSelected);
            s.FilterImagesFiles().FileMaxSize().SetEnabled(true);
            s.FilterImagesFiles().FileMaxSize().SetSize(200);
            s.Passwords().HTTPAuth().Add().SetUser("ann");
        });
    }
};

TEST_F(ProjectFile, SaveCloseOpenKeepsListsIndexContentSettingsAndPendingLinks) {
    TFixtureSite site(Main, &Other);
    const std::string file = (Files / "site.tsw").string();
    std::map<std::string, TListRecord> lists;
    std::map<std::string, std::map<std::string, std::string>> index;
    std::map<std::string, std::string> content;
    std::string settings;
    {
        // The block destroys this project before the file is opened again, so the new one cannot
        // draw on its memory.
        TOvelProject project(Loop, Cache.Path().string());
        TOvelDownload& engine = project.Engine();
        Configure(engine, site.StartURL());
        engine.Start();
        ASSERT_TRUE(Loop.RunUntil([&] { return engine.State() == edsReady; }, 120s));
        // These checks keep the comparisons below from passing on empty lists.
        ASSERT_GT(engine.Ready().Count(), 100);
        ASSERT_GT(engine.Ignored().Count(), 0);
        ASSERT_GT(engine.Failed().Count(), 0);
        // Links found but not judged yet go into "BulkLinks.dat".
        for (const char* raw : {"pending-a.html", "pending-b.html"}) {
            auto link = std::make_unique<TOvelLink>(site.StartURL());
            link->SetRawLink(raw);
            link->SetLevel(2);
            // The engine is back in edsReady, so nothing takes these links out of NewLinks before
            // the save.
            engine.AddFoundLink(std::move(link));
        }
        ASSERT_TRUE(project.SaveAs(file));

        // Taken after the save, from a project at rest, so the records describe what the file was
        // written from.
        lists = {{"Ready", RecordOf(engine.Ready())},     {"Failed", RecordOf(engine.Failed())},
                 {"Ignored", RecordOf(engine.Ignored())}, {"Emails", RecordOf(engine.Emails())},
                 {"Queue", RecordOf(engine.Queue())},     {"NewLinks", RecordOf(engine.NewLinks())}};
        for (const auto& [name, record] : lists) {
            // Index keys are compared for the other five lists only; the pending links are checked
            // through their list record.
            if (name == "NewLinks") continue;
            for (const auto& [url, fields] : record) index[url] = IndexKeysOf(project.Document(), url);
        }
        for (const auto& [url, fields] : lists["Ready"]) {
            // Fills content[url] as it goes, which leaves one body for each link in Ready.
            ASSERT_EQ(project.Document().LoadContent(url, content[url]), kDocOk) << url;
        }
        settings = SettingsText(engine);
    }

    TOvelProject reopened(Loop, Cache.Path().string());
    ASSERT_TRUE(reopened.Open(file));
    TOvelDownload& engine = reopened.Engine();
    // Open shows edsLoading for its duration and must put the earlier state back.
    EXPECT_EQ(engine.State(), edsReady);
    const std::map<std::string, const TOvelBaseLinks*> now = {
        {"Ready", &engine.Ready()}, {"Failed", &engine.Failed()}, {"Ignored", &engine.Ignored()},
        {"Emails", &engine.Emails()}, {"Queue", &engine.Queue()}, {"NewLinks", &engine.NewLinks()}};
    for (const auto& [name, list] : now) {
        SCOPED_TRACE(name);
        const TListRecord record = RecordOf(*list);
        if (name == "Ready") {
            // Sizes, levels and pages come back from the index; reasons and
            // errors belong to the other lists.
            EXPECT_EQ(record, lists[name]);
        } else {
            // Equal sizes, together with each old URL being found below, mean that both lists hold
            // the same URLs.
            EXPECT_EQ(record.size(), lists[name].size());
            for (const auto& [url, fields] : lists[name]) {
                ASSERT_TRUE(record.count(url)) << url;
                // The tuple holds level, size, reason, error text and page; fields 0, 2 and 3 are
                // compared, and size and page are left out for these lists.
                EXPECT_EQ(std::get<0>(record.at(url)), std::get<0>(fields)) << url;
                EXPECT_EQ(std::get<2>(record.at(url)), std::get<2>(fields)) << url;
                EXPECT_EQ(std::get<3>(record.at(url)), std::get<3>(fields)) << url;
            }
        }
    }
    // Covers what the list records leave out for Failed, Ignored, Emails and Queue, as the index
    // keys include SIZE and PAGE.
    for (const auto& [url, keys] : index) EXPECT_EQ(IndexKeysOf(reopened.Document(), url), keys) << url;
    for (const auto& [url, bytes] : content) {
        std::string read;
        ASSERT_EQ(reopened.Document().LoadContent(url, read), kDocOk);
        EXPECT_EQ(read, bytes) << url;
    }
    EXPECT_EQ(SettingsText(engine), settings);
    EXPECT_EQ(engine.ProjectName(), "Round trip");
    // Restoring settings and links calls into the engine, which can write to the document; none of
    // that may count as a change by the user.
    EXPECT_FALSE(reopened.Document().Changed());
}

// The fixture site is built so that every resource within the level limit has to end in Ready,
// which the final count relies on.
TEST_F(ProjectFile, ResumedCrawlFetchesNothingAlreadyDownloaded) {
    TFixtureSiteShape shape;
    shape.Specials = false;
    shape.Outside = false;
    TFixtureSite site(Main, nullptr, shape);
    const std::string file = (Files / "resume.tsw").string();
    {
        TOvelProject project(Loop, Cache.Path().string());
        Configure(project.Engine(), site.StartURL());
        // Overrides the 8 threads and the 0 from Configure, so that the crawl can be caught while
        // links are still waiting.
        project.Engine().ChangeSettings([&](TProjectSettings& s) {
            s.System().SetThreadsCount(2);
            s.System().SetFetchesPerTick(1);
        });
        project.Engine().Start();
        // The count may pass 10 before the loop looks again, hence the comparison with >= and the
        // exact count taken after reopening.
        ASSERT_TRUE(Loop.RunUntil([&] { return project.Engine().Ready().Count() >= 10; }, 60s));
        project.Engine().Stop(CRUser);
        ASSERT_TRUE(Loop.RunUntil([&] { return project.Engine().State() == edsReady; }, 30s));
        // Proves that the crawl was cut short; had it finished, the resumed run would have nothing
        // to show.
        ASSERT_GT(project.Engine().Queue().Count() + project.Engine().NewLinks().Count(), 0);
        ASSERT_TRUE(project.SaveAs(file));
    }
    // Forgets the first run's requests, so that those read at the end come from the resumed crawl
    // alone.
    Main.ResetRecords();
    TOvelProject project(Loop, Cache.Path().string());
    ASSERT_TRUE(project.Open(file));
    const int downloadedBefore = project.Engine().Ready().Count();
    // The URLs are copied out now because Ready grows once the crawl goes on.
    std::set<std::string> before;
    for (int i = 0; i < downloadedBefore; ++i) before.insert(project.Engine().Ready().Get(i)->URL());
    // The opened file brought back the value 1 saved by the first project.
    project.Engine().ChangeSettings([&](TProjectSettings& s) { s.System().SetFetchesPerTick(0); });
    project.Engine().Start();
    ASSERT_TRUE(Loop.RunUntil([&] { return project.Engine().State() == edsReady; }, 60s));
    size_t withinLimit = 0;
    // The limit of 3 is inclusive: resources at depths 0 to 3 count, one at depth 4 does not.
    for (const auto& resource : site.Resources()) withinLimit += resource.Depth <= 3 ? 1 : 0;
    EXPECT_EQ(static_cast<size_t>(project.Engine().Ready().Count()), withinLimit);
    for (const auto& request : Main.Requests()) {
        const std::string url = Main.URL(request.Target);
        // The start page is queued again by Start; everything else downloaded stays.
        if (url != site.StartURL()) {
            EXPECT_FALSE(before.count(url)) << url;
        }
    }
}

}  // namespace
}  // namespace tessarine
