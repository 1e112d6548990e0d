/*
 * Drives whole passes of TContentSearch over pages stored in a temporary project and checks the
 * hits, the order of events, cancelling, freeing and the options. The usual steps are to store the
 * pages, make the search with NewSearch, set the handlers, call Start and then RunToEnd. The
 * test's own thread is the main thread: OnSearchBegin comes from inside Start, the other events
 * while the loop runs, so handlers write to local variables without a lock. The last test needs no
 * project and checks how a URL is shortened.
 */
#include "search/content_search.h"

#include <gtest/gtest.h>

#include <memory>

#include "search/test_pages.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::AddDownloaded;
using testing::AddPage;
using testing::ReadFileBytes;
using testing::TestDataDir;
using testing::TTempDir;

class ContentSearch : public ::testing::Test {
protected:
    // Project is built from Loop and Cache, so it is declared after them and destroyed before
    // them.
    TEventLoop Loop;
    TTempDir Cache;
    TOvelProject Project{Loop, Cache.Path().string()};

    // A search that raises progress for every page.
    std::unique_ptr<TContentSearch> NewSearch() {
        Project.Document().WaitForJobs();
        auto search = std::make_unique<TContentSearch>(Loop, Project.Engine().Ready(), Project.Document());
        // With the default of 50 ms a fast pass could report its first page and no other. At 0 the
        // next event is due at once, which the tests that count or list events rely on.
        search->SetProgressInterval(0ms);
        return search;
    }

    // The loop has to run here because the reading thread blocks in Send until its progress event
    // is handled. A timeout fails the test but returns only from this helper, so the caller's next
    // lines still run.
    void RunToEnd(TContentSearch& search) { ASSERT_TRUE(Loop.RunUntil([&] { return search.Idle(); }, 30s)); }

    static std::vector<std::string> UrlsOf(const TContentSearch& search) {
        std::vector<std::string> urls;
        for (const TSearchHit& hit : search.Hits()) urls.push_back(hit.URL);
        return urls;
    }
};

TEST_F(ContentSearch, ReportsHitsInListOrderWithProgressAndEvents) {
    const std::string first = AddPage(Project, "http://site.test/a.html", "<title>Alpha</title><p>the Keyword here</p>");
    // The word is only in the href, which is not visible text, so this page raises progress but
    // gives no hit.
    AddPage(Project, "http://site.test/b.html", "<title>Beta</title><p>nothing <a href=\"keyword.html\">x</a></p>");
    // Rejected by its content type before any progress or reading, yet still counted among the
    // links when percentages are worked out.
    AddDownloaded(Project, "http://site.test/c.png", "image/png", "keyword inside a picture");
    const std::string last = AddPage(Project, "http://site.test/d.html", "<p>KEYWORD without a title</p>",
                                     "TEXT/HTML; charset=utf-8");
    auto search = NewSearch();
    std::vector<std::string> events;
    search->OnSearchBegin = [&](TContentSearch&) { events.push_back("begin"); };
    search->OnSearchProgress = [&](TContentSearch&, uint8_t percent, const std::string& page, bool&) {
        EXPECT_TRUE(Loop.IsMainThread());
        events.push_back(std::to_string(percent) + " " + page);
    };
    search->OnSearchHit = [&](TContentSearch& sender, const TSearchHit& hit) {
        // The event passes the element already appended to Hits(), not a separate copy, so the
        // addresses are equal.
        EXPECT_EQ(&hit, &sender.Hits().back());
        events.push_back("hit " + hit.URL);
    };
    search->OnSearchEnd = [&](TContentSearch& sender) {
        EXPECT_TRUE(sender.Idle());
        events.push_back("end");
    };
    ASSERT_TRUE(search->Start("keyword"));
    // Does not depend on timing: the first progress event waits for the loop, which has not run
    // yet, so the pass cannot have ended.
    EXPECT_FALSE(search->Idle());
    EXPECT_FALSE(search->Start("other"));  // busy: the running pass goes on
    RunToEnd(*search);
    // The picture is skipped without progress; percentages are pages before
    // over all links of the list. Pages are read ahead of their examination,
    // so hits and progress events may interleave either way.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "begin");
    EXPECT_EQ(events.back(), "end");
    std::vector<std::string> progress;
    std::vector<std::string> hits;
    // "begin" and "end" go to the progress list. Each list keeps its own order, which is fixed
    // even though the two interleave freely.
    for (const std::string& event : events) (event.starts_with("hit ") ? hits : progress).push_back(event);
    // With four links, indexes 0, 1 and 3 give 0/4, 1/4 and 3/4, hence 0, 25 and 75; index 2 is
    // the picture.
    EXPECT_EQ(progress, (std::vector<std::string>{"begin", "0 " + first, "25 http://site.test/b.html", "75 " + last,
                                                  "end"}));
    EXPECT_EQ(hits, (std::vector<std::string>{"hit " + first, "hit " + last}));
    ASSERT_EQ(search->Hits().size(), 2u);
    EXPECT_EQ(search->Hits()[0].Title, "Alpha");
    EXPECT_EQ(search->Hits()[0].Snippet, "Keyword here");
    EXPECT_EQ(search->Hits()[1].Title, "no title");
    EXPECT_EQ(search->Term(), "keyword");

    // A second pass starts afresh.
    ASSERT_TRUE(search->Start("nothing"));
    RunToEnd(*search);
    // The two earlier hits are gone because Start clears them; only b.html holds "nothing" in its
    // text.
    EXPECT_EQ(UrlsOf(*search), std::vector<std::string>{"http://site.test/b.html"});
}

TEST_F(ContentSearch, FindsARussianWordInEveryCharset) {
    const std::string dir = (TestDataDir() / "search").string();
    const std::string cp1251 =
        AddPage(Project, "http://ru.test/1251.html", ReadFileBytes(dir + "/russian-windows-1251.html"));
    const std::string utf8 = AddPage(Project, "http://ru.test/utf8.html", ReadFileBytes(dir + "/russian-utf8.html"));
    const std::string koi8 = AddPage(Project, "http://ru.test/koi8.html",
                                     ReadFileBytes(dir + "/russian-koi8-r-served.html"), "text/html; charset=koi8-r");
    AddPage(Project, "http://ru.test/other.html", "<p>Hello</p>");
    auto search = NewSearch();
    // One UTF-8 term has to match three encodings, so each page must be decoded before the search.
    // The capitals match through case folding, while the snippet keeps the page's own small
    // letters.
    ASSERT_TRUE(search->Start("ФРАНЦУЗСКИХ булок"));
    RunToEnd(*search);
    EXPECT_EQ(UrlsOf(*search), (std::vector<std::string>{cp1251, utf8, koi8}));
    ASSERT_EQ(search->Hits().size(), 3u);
    EXPECT_EQ(search->Hits()[0].Title, "Проверка поиска");
    EXPECT_EQ(search->Hits()[0].Snippet, "французских булок, да выпей чаю.");
    EXPECT_EQ(search->Hits()[2].Title, "Без объявления");
}

TEST_F(ContentSearch, CancelEndsAfterTheCurrentPageAndKeepsTheHits) {
    std::vector<std::string> urls;
    for (int i = 0; i < 5; ++i) {
        urls.push_back(AddPage(Project, "http://site.test/" + std::to_string(i) + ".html", "<p>word</p>"));
    }
    auto search = NewSearch();
    int calls = 0;
    search->OnSearchProgress = [&](TContentSearch&, uint8_t, const std::string&, bool& cancel) {
        // Assigns the result of the comparison: false on the first call, true on the second. The
        // second page is still read and handed on before the reading loop breaks, so two calls go
        // with two hits and the other three pages are not read.
        cancel = ++calls == 2;
    };
    ASSERT_TRUE(search->Start("word"));
    RunToEnd(*search);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(UrlsOf(*search), (std::vector<std::string>{urls[0], urls[1]}));

    // Cancel() (any thread) works the same way.
    bool ended = false;
    calls = 0;
    search->OnSearchProgress = [&](TContentSearch& sender, uint8_t, const std::string&, bool&) {
        // Termination is checked before the next page is begun, so the third page is still read
        // and examined, giving three hits.
        if (++calls == 3) sender.Cancel();
    };
    search->OnSearchEnd = [&](TContentSearch&) { ended = true; };
    ASSERT_TRUE(search->Start("word"));
    RunToEnd(*search);
    EXPECT_TRUE(ended);
    EXPECT_EQ(search->Hits().size(), 3u);
}

// Thread_ is the last member of the search, so its destructor stops the pass while the fields the
// pass uses still exist.
TEST_F(ContentSearch, FreedWhileWaitingForTheMainThread) {
    AddPage(Project, "http://site.test/a.html", "<p>word</p>");
    AddPage(Project, "http://site.test/b.html", "<p>word</p>");
    auto search = NewSearch();
    bool called = false;
    // One flag serves the three events that need the loop. OnSearchBegin is left out, as Start
    // raises it directly.
    search->OnSearchProgress = [&](TContentSearch&, uint8_t, const std::string&, bool&) { called = true; };
    search->OnSearchHit = [&](TContentSearch&, const TSearchHit&) { called = true; };
    search->OnSearchEnd = [&](TContentSearch&) { called = true; };
    ASSERT_TRUE(search->Start("word"));
    // The pass now waits for its first progress event, which the loop has
    // not run: freeing the search releases and joins it.
    search.reset();
    Loop.ProcessPending();
    EXPECT_FALSE(called);
}

TEST_F(ContentSearch, Options) {
    const std::string first = AddPage(Project, "http://site.test/a.html", "<title>Title</title><p>Mixed Case</p>");
    for (int i = 0; i < 50; ++i) AddPage(Project, "http://site.test/" + std::to_string(i) + ".html", "<p>x</p>");
    auto search = NewSearch();
    // Progress is thinned out in time, but the first page always reports.
    search->SetProgressInterval(std::chrono::hours(1));
    std::vector<std::string> pages;
    search->OnSearchProgress = [&](TContentSearch&, uint8_t, const std::string& page, bool&) { pages.push_back(page); };
    ASSERT_TRUE(search->Start("nothing to find"));
    RunToEnd(*search);
    // The first due time is the clock's zero point, so the first page reports; the next event is
    // then an hour away, and the other 50 pages pass silently.
    EXPECT_EQ(pages, std::vector<std::string>{first});

    // Start copies the options, so a setter acts on the next pass, and each setting made here
    // stays on for the passes below it.
    search->SetCaseSensitive(true);
    ASSERT_TRUE(search->Start("mixed case"));
    RunToEnd(*search);
    EXPECT_TRUE(search->Hits().empty());
    ASSERT_TRUE(search->Start("Mixed Case"));
    RunToEnd(*search);
    EXPECT_EQ(search->Hits().size(), 1u);

    search->SetProcessTitle(false);
    ASSERT_TRUE(search->Start("Mixed"));
    RunToEnd(*search);
    ASSERT_EQ(search->Hits().size(), 1u);
    EXPECT_EQ(search->Hits()[0].Title, "no title");

    search->SetProcessText(false);
    ASSERT_TRUE(search->Start("Mixed"));
    RunToEnd(*search);
    EXPECT_TRUE(search->Hits().empty());
}

TEST(ContentSearchTexts, ProgressPageIsShortenedFromFortyCharacters) {
    const std::string url39 = "http://site.test/" + std::string(22, 'a');
    ASSERT_EQ(url39.size(), 39u);
    EXPECT_EQ(ProgressPageText(url39), url39);
    const std::string url40 = url39 + "b";
    // The host part takes 17 characters, so the first 18 end with one "a" and the last 18 are 17
    // "a" and the "b".
    EXPECT_EQ(ProgressPageText(url40), "http://site.test/a....aaaaaaaaaaaaaaaaab");
    // Characters, not bytes.
    const std::string cyrillic = "http://site.test/" + std::string(23, 'x').replace(0, 1, "ж");
    // 17 + 23 makes 40 characters but 41 bytes. A cut after 18 bytes would split the two-byte
    // letter.
    EXPECT_EQ(ProgressPageText(cyrillic), "http://site.test/ж....xxxxxxxxxxxxxxxxxx");
}

}  // namespace
}  // namespace tessarine
