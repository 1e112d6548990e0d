/*
 * Checks that aborting ends fetches which would otherwise hang, and that their pages are handed
 * over. Two pages request routes of a local fixture server that never finish answering; once both
 * requests are open, AbortAll runs on a second thread. The completion handler records each page's
 * state, takes the first page and leaves the other, so both ways a page can leave the manager are
 * covered.
 */
#include "engine/thread_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/fixture_server.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::TFixtureResponse;
using testing::TFixtureServer;
using testing::WaitFor;

std::unique_ptr<TOvelLink> LinkTo(const std::string& url) {
    auto link = std::make_unique<TOvelLink>(url);
    link->SetRawLink(url);
    return link;
}

TEST(ThreadManager, AbortAllEndsEveryFetchAndHandsThePagesOver) {
    TFixtureServer server;
    TFixtureResponse hang = TFixtureResponse::Html("never");
    hang.HangUntilStopped = true;
    server.Route("/a.html", hang);
    server.Route("/b.html", hang);
    const TFetchSettings settings{0, 0, 0, tpNormal, {}};
    TThreadManager manager(nullptr);
    manager.AbortAll();  // nothing runs: returns at once
    EXPECT_EQ(manager.Count(), 0);

    // The handler runs on the pages' worker threads, so this mutex guards both vectors against the
    // test's own thread.
    std::mutex mutex;
    std::vector<std::unique_ptr<TOvelPage>> kept;
    std::vector<TOvelPageState> states;
    manager.OnPageDone = [&](std::unique_ptr<TOvelPage>& page, TBodyBuffer&, TOvelLink&) {
        std::lock_guard lock(mutex);
        states.push_back(page->PageState());
        if (kept.empty()) kept.push_back(std::move(page));  // the other one is left to the manager
    };
    for (const char* path : {"/a.html", "/b.html"}) {
        TOvelPage& page = manager.NewPage(settings);
        ASSERT_TRUE(page.Start(*LinkTo(server.URL(path))));
        page.HTTP().Start();
    }
    EXPECT_EQ(manager.Count(), 2);
    EXPECT_EQ(manager.IndexOfLink(*LinkTo(server.URL("/b.html"))), 1);
    EXPECT_EQ(manager.IndexOfLink(*LinkTo(server.URL("/c.html"))), -1);
    // Without this wait the abort could come before a request has reached the server, and the test
    // would not cover a fetch in mid-transfer.
    ASSERT_TRUE(WaitFor([&] { return server.Active() == 2; }));

    std::thread stopper([&] { manager.AbortAll(); });
    stopper.join();
    EXPECT_EQ(manager.Count(), 0);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(states, (std::vector<TOvelPageState>{epsAborted, epsAborted}));
    }
    // Frees the page the handler did not move out; the one in kept belongs to the test.
    manager.FreeOrphans();
    kept.clear();  // pages are freed on this (the owning) thread
}

}  // namespace
}  // namespace tessarine
