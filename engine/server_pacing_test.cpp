/*
 * Tests the choice of the next link with small queues whose positions are easy to follow. The
 * concurrency limit, the pause and the look-ahead window are each tried on their own. Times are
 * passed in as arguments, so the pause is tested without sleeping.
 */
#include "engine/server_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessarine {
namespace {

using namespace std::chrono_literals;

TEST(ServerPacing, PicksTheFirstLinkWhoseServerMayTakeAFetch) {
    const std::vector<std::string> queue = {"http://a.example/1.html", "http://a.example/2.html",
                                            "http://b.example/1.html", "http://c.example/1.html"};
    const auto queued = [&](int i) { return queue.at(static_cast<size_t>(i)); };
    struct TCase {
        const char* Name;
        TServerPacing::TLimits Limits;
        std::vector<std::string> Running;
        int Expected;
    };
    // The queue holds servers a, a, b, c at positions 0 to 3. With a limit of 2 and two fetches
    // running on a, positions 0 and 1 are passed over and 2 is picked; with a limit of 1 and both
    // a and b busy, 3 is the first left.
    const TCase cases[] = {
        {"no limits", {0, 0}, {"http://a.example/x", "http://a.example/y"}, 0},
        {"server below its limit", {2, 0}, {"http://a.example/x"}, 0},
        {"server at its limit", {2, 0}, {"http://a.example/x", "http://a.example/y"}, 2},
        {"two servers full", {1, 0}, {"http://a.example/x", "http://b.example/y"}, 3},
        {"every server full", {1, 0}, {"http://a.example/", "http://b.example/", "http://c.example/"}, -1},
    };
    const TServerPacing pacing;
    for (const TCase& c : cases) {
        const auto running = [&](int i) { return c.Running.at(static_cast<size_t>(i)); };
        EXPECT_EQ(pacing.PickNext(c.Limits, static_cast<int>(queue.size()), queued,
                                  static_cast<int>(c.Running.size()), running, TServerPacing::TClock::now()),
                  c.Expected)
            << c.Name;
    }
    EXPECT_EQ(pacing.PickNext({}, 0, queued, 0, queued, TServerPacing::TClock::now()), -1) << "empty queue";
}

TEST(ServerPacing, APauseKeepsAServerWaitingWhileOthersGoAhead) {
    const std::vector<std::string> queue = {"http://a.example/2.html", "http://b.example/1.html"};
    const auto queued = [&](int i) { return queue.at(static_cast<size_t>(i)); };
    const auto none = [](int) { return std::string(); };
    const TServerPacing::TLimits limits{0, 500};
    TServerPacing pacing;
    const auto start = TServerPacing::TClock::now();
    pacing.Started("http://a.example/1.html", start);
    // Server a started 100 ms ago and must wait for 500, so b at position 1 goes ahead.
    EXPECT_EQ(pacing.PickNext(limits, 2, queued, 0, none, start + 100ms), 1);
    pacing.Started("http://b.example/1.html", start + 100ms);
    // At 499 ms a is still 1 ms short, and b, started at 100 ms, has waited only 399. At 500 ms a
    // is free again.
    EXPECT_EQ(pacing.PickNext(limits, 2, queued, 0, none, start + 499ms), -1);
    EXPECT_EQ(pacing.PickNext(limits, 2, queued, 0, none, start + 500ms), 0);
}

TEST(ServerPacing, LooksOnlyALittleWayIntoTheQueue) {
    // Links of the busy server fill positions 0 to 63. The free server's link is at 64, just
    // outside the window, so the answer is -1 although that link could start.
    std::vector<std::string> queue(TServerPacing::kLookAhead, "http://a.example/p.html");
    queue.push_back("http://b.example/p.html");
    const auto queued = [&](int i) { return queue.at(static_cast<size_t>(i)); };
    const auto running = [](int) { return std::string("http://a.example/busy.html"); };
    EXPECT_EQ(TServerPacing().PickNext({1, 0}, static_cast<int>(queue.size()), queued, 1, running,
                                       TServerPacing::TClock::now()),
              -1);
}

}  // namespace
}  // namespace tessarine
