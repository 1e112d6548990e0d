/*
 * Runs real searches over a project filled with a few links and checks the rows, the progress
 * steps and the handling of a search freed early. The fixture puts links straight into the
 * engine's lists, so nothing is downloaded. Events arrive only when the test drives the loop,
 * which lets one test free a search before a single event has been delivered.
 */
#include "search/url_search.h"

#include <gtest/gtest.h>

#include "search/test_pages.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::TTempDir;

class UrlSearch : public ::testing::Test {
protected:
    TEventLoop Loop;
    TTempDir Cache;
    // Declared after the loop and the cache directory it is built from, so it is destroyed before
    // them.
    TOvelProject Project{Loop, Cache.Path().string()};

    void SetUp() override {
        Add(kStatusReady, "http://site.test/index.html", 0, "http://site.test/index.html");
        Add(kStatusReady, "http://site.test/docs/Index.html", 1, "http://site.test/index.html");
        Add(kStatusQueue, "http://site.test/queued.html", 2, "http://site.test/docs/Index.html");
        Add(kStatusFailed, "http://site.test/missing-index.html", 1, "http://site.test/index.html");
        Add(kStatusIgnored, "http://other.test/INDEX.HTM", 1, "http://site.test/index.html");
        // This URL contains "index" too, but its list is not among the four searched: it must
        // neither give a row nor count towards the percentage.
        Add(kStatusEmail, "mailto:index@site.test", 1, "http://site.test/index.html");
    }

    void Add(TOvelDocLinkStatus list, const std::string& url, int32_t level, const std::string& page) {
        auto link = std::make_unique<TOvelLink>(page);
        link->SetRawLink(url);
        link->SetLevel(level);
        Project.Engine().AddRestoredLink(std::move(link), list);
    }

    // The rows as "URL list level page".
    std::vector<std::string> Search(const std::string& text, bool caseSensitive) {
        TUrlSearch search(Loop, Project.Engine());
        std::vector<int> percents;
        search.OnSearchProgress = [&](TUrlSearch&, uint8_t percent) { percents.push_back(percent); };
        bool ended = false;
        search.OnSearchEnd = [&](TUrlSearch&) { ended = true; };
        EXPECT_TRUE(search.Start(text, caseSensitive));
        EXPECT_TRUE(Loop.RunUntil([&] { return search.Idle(); }, 30s));
        // The task that makes the search idle also raises OnSearchEnd, so the flag is already set
        // when RunUntil sees the idle state.
        EXPECT_TRUE(ended);
        // One report per step of the gauge: 20, 40, ... 100 over five links.
        EXPECT_EQ(percents, (std::vector<int>{20, 40, 60, 80, 100}));
        // The steps checked above fit only the fixture's five searched links; a test that adds
        // more cannot use this helper. They hold for an empty or unmatched text as well, since
        // progress counts links visited, not links found.
        std::vector<std::string> rows;
        for (const TUrlSearchRow& row : search.Rows()) {
            rows.push_back(row.URL + " " + std::string(UrlSearchListName(row.List)) + " " + std::to_string(row.Level) +
                           " " + row.Page);
        }
        return rows;
    }
};

TEST_F(UrlSearch, FindsAcrossTheFourListsInOrder) {
    const std::vector<std::string> expected = {
        "http://site.test/index.html Ready 0 http://site.test/index.html",
        "http://site.test/docs/Index.html Ready 1 http://site.test/index.html",
        "http://site.test/missing-index.html Failed 1 http://site.test/index.html",
        "http://other.test/INDEX.HTM Ignored 1 http://site.test/index.html",
    };
    EXPECT_EQ(Search("INDEX", false), expected);
}

TEST_F(UrlSearch, CaseSensitiveAndEmptyText) {
    EXPECT_EQ(Search("INDEX", true), std::vector<std::string>{"http://other.test/INDEX.HTM Ignored 1 http://site.test/index.html"});
    // These are index.html and missing-index.html; docs/Index.html differs in its capital letter.
    EXPECT_EQ(Search("index.html", true).size(), 2u);
    EXPECT_TRUE(Search("", false).empty());
    EXPECT_TRUE(Search("nowhere", false).empty());
}

TEST(UrlSearchTexts, ListNamesAndCount) {
    EXPECT_EQ(UrlSearchListName(uslReady), "Ready");
    EXPECT_EQ(UrlSearchListName(uslQueue), "Queue");
    EXPECT_EQ(UrlSearchListName(uslFailed), "Failed");
    EXPECT_EQ(UrlSearchListName(uslIgnored), "Ignored");
    EXPECT_EQ(RecordsFoundText(0), "0 records found");
    EXPECT_EQ(RecordsFoundText(12), "12 records found");
}

// The loop does not run between Start and the end of the inner block, so every batch is still
// queued when the search is freed. ProcessPending then runs those tasks, which must find the owner
// gone and raise nothing. The result is the same whether or not the worker got through all the
// links first. The flag lives outside the block so that a late event could still set it.
TEST_F(UrlSearch, FreedWhileRunning) {
    for (int i = 0; i < 5000; ++i) Add(kStatusQueue, "http://site.test/q" + std::to_string(i), 1, "");
    bool called = false;
    {
        TUrlSearch search(Loop, Project.Engine());
        search.OnRowsFound = [&](TUrlSearch&, size_t) { called = true; };
        search.OnSearchEnd = [&](TUrlSearch&) { called = true; };
        ASSERT_TRUE(search.Start("site", false));
    }
    Loop.ProcessPending();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tessarine
