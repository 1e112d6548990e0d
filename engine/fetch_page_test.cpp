/*
 * Runs TOvelPage against a local server to check its life cycle: when Start accepts a link, which
 * level found links receive, and what destruction does to a transfer under way. The first test
 * goes through the harness, which records the results; the second drives a bare page, so that the
 * page's own destructor ends the fetch.
 */
#include "engine/fetch_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "testsupport/fetch_harness.h"
#include "testsupport/fixture_server.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TFetchHarness;
using testing::TFixtureResponse;
using testing::TFixtureServer;
using namespace std::chrono_literals;

TEST(FetchPage, StartTakesTheLinkOnlyWhileIdleAndFoundLinksGetTheNextLevel) {
    TFixtureServer server;
    TFixtureResponse slow = TFixtureResponse::Html("<a href=\"b.htm\">b</a><img src=\"/i.png\">");
    // The delay keeps the connection busy while the second Start below is tried.
    slow.Delay = 200ms;
    server.Route("/a.htm", slow);
    TFetchHarness harness;
    TOvelLink link(server.URL("/a.htm"));
    link.SetRawLink(server.URL("/a.htm"));
    link.SetLevel(3);
    harness.StartLink(link);
    EXPECT_EQ(harness.Page().Level(), 3);
    EXPECT_EQ(harness.Page().URL(), server.URL("/a.htm"));
    TOvelLink other(server.URL("/other.htm"));
    other.SetRawLink(server.URL("/other.htm"));
    EXPECT_FALSE(harness.Page().Start(other));  // busy
    ASSERT_TRUE(harness.WaitFinished());
    harness.Page().Wait();
    EXPECT_EQ(harness.Page().PageState(), epsDone);
    const TOvelLevelLinks& found = harness.Page().Content().Links();
    ASSERT_EQ(found.Count(), 2);
    // The link has level 3, and Start gave the analyser 3 + 1.
    for (int i = 0; i < found.Count(); ++i) EXPECT_EQ(found.Get(i)->Level(), 4);
    EXPECT_EQ(harness.Record().AnalyzedLinks,
              (std::vector<std::string>{server.URL("/b.htm"), server.URL("/i.png")}));
    EXPECT_TRUE(harness.Page().Start(other));  // idle again
    ASSERT_TRUE(harness.WaitFinished());
}

TEST(FetchPage, DestroyingARunningPageStopsItWithoutEvents) {
    TFixtureServer server;
    TFixtureResponse silent;
    silent.HangUntilStopped = true;
    server.Route("/silent", silent);
    // Declared outside the page's scope so that it outlives the handler, and atomic because a
    // connection thread could call that.
    std::atomic<int> done{0};
    const auto before = std::chrono::steady_clock::now();
    {
        TOvelPage page;
        page.OnPageDone = [&](TOvelPage&, TBodyBuffer&, TOvelLink&) { ++done; };
        TOvelLink link(server.URL("/silent"));
        link.SetRawLink(server.URL("/silent"));
        ASSERT_TRUE(page.Start(link));
        page.SetPriority(tpLower);
        page.HTTP().Start();
        // Once the request has arrived the transfer is surely under way, so the destructor meets a
        // running connection.
        ASSERT_TRUE(testing::WaitFor([&] { return server.RequestCount() == 1; }));
        page.SetPriority(tpNormal);  // also while running
    }
    // Fails if the destructor waits for the silent response instead of aborting it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(done.load(), 0);
}

}  // namespace
}  // namespace tessarine
