/*
 * Tests the event queue with the test's own loop acting as the main thread: arrival order, failing
 * handlers, batching, progress events without a wake-up, and destruction with events still queued.
 * Handlers run only while the test runs the loop, so each test queues events, runs the loop until
 * the expected records appear, and then checks them.
 */
#include "engine/event_synchronizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/fetch_page.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;
using testing::WaitFor;

// Events and their delivery with the test's loop as the main thread.
class Synchronizer : public ::testing::Test {
protected:
    // Handlers are set before any event is queued, and both write to Seen, which gives the tests
    // one common delivery log.
    Synchronizer() {
        Sync.Handlers.OnNewQueue = [this](TComponentInterfaced& sender, TOvelBaseLinks&, TOvelLink& link) {
            EXPECT_EQ(&sender, &Engine);
            EXPECT_TRUE(Loop.IsMainThread());
            Seen.push_back(link.RawLink());
        };
        Sync.Handlers.OnStateChange = [this](TComponentInterfaced&, TOvelState state, TOvelLink* link) {
            EXPECT_EQ(link, nullptr);
            Seen.push_back("state " + std::to_string(state));
        };
    }

    // The returned reference stays valid after the move, because only the owning pointer changes
    // hands.
    TOvelLink& Add(const std::string& raw) {
        auto link = std::make_unique<TOvelLink>("http://www.site.com/");
        link->SetRawLink(raw);
        TOvelLink& added = *link;
        List.Add(std::move(link));
        return added;
    }

    bool RunUntilSeen(size_t count) {
        return Loop.RunUntil([&] { return Seen.size() >= count; }, 10s);
    }

    TEventLoop Loop;
    TComponentInterfaced Engine;
    TOvelBaseLinks List{false};
    std::vector<std::string> Seen;  // main thread only
    // Declared last and so destroyed first: its destructor still uses the loop, and its queued
    // events refer to the list.
    TOvelEventSynchronizer Sync{Engine, Loop};
};

TEST_F(Synchronizer, KeepsArrivalOrderAcrossThreads) {
    constexpr int kPerThread = 500;
    // The list is filled before the producers start, so they only read it and need no lock.
    for (int i = 0; i < 2 * kPerThread; ++i) Add(std::to_string(i));
    // Two producers take turns through a shared counter, so the arrival
    // order is known: 0, 1, 2, ...
    std::atomic<int> next{0};
    // Each producer queues only numbers of its own parity. With next at 0 the even one queues link
    // 0 and then stores 1, which lets the odd one queue link 1.
    auto producer = [&](int parity) {
        for (;;) {
            const int n = next.load();
            if (n >= 2 * kPerThread) return;
            if (n % 2 != parity) {
                std::this_thread::yield();
                continue;
            }
            Sync.NewLink(ekNewQueue, List, *List.Get(n));
            // Stored only after NewLink has returned; the other way round, the other thread could
            // append n + 1 before n.
            next.store(n + 1);
        }
    };
    std::thread even(producer, 0), odd(producer, 1);
    ASSERT_TRUE(RunUntilSeen(2 * kPerThread));
    even.join();
    odd.join();
    for (int i = 0; i < 2 * kPerThread; ++i) ASSERT_EQ(Seen[static_cast<size_t>(i)], std::to_string(i));
}

TEST_F(Synchronizer, FailingHandlerDoesNotStopTheBatch) {
    Add("a");
    Add("b");
    int removed = 0;
    Sync.Handlers.OnDelQueue = [&](TComponentInterfaced&, TOvelBaseLinks&, TOvelLink& link) {
        // Counted before the throw, so a total of 2 proves that "b" was still delivered after "a"
        // failed.
        ++removed;
        if (link.RawLink() == "a") throw std::runtime_error("handler failure");
    };
    // Clearing the list hands each removed link to this hook, which passes its ownership on to a
    // removal event.
    List.OnLinkRemoved = [&](TOvelBaseLinks& list, std::unique_ptr<TOvelLink> link) {
        Sync.DelLink(ekDelQueue, list, std::move(link));
    };
    List.Clear();  // both links now belong to their events
    Sync.State(edsReady);
    // The removal handler adds nothing to Seen, so the one entry awaited is the state event,
    // queued last; by then both removals have run.
    ASSERT_TRUE(RunUntilSeen(1));
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(Seen, (std::vector<std::string>{"state 0"}));
    EXPECT_EQ(Sync.Pending(), 0u);  // and freed (the sanitizer build checks for leaks)
}

TEST_F(Synchronizer, BurstArrivesInFewBatches) {
    constexpr int kBurst = 10000;
    for (int i = 0; i < kBurst; ++i) Add(std::to_string(i));
    std::atomic<bool> produced{false};
    // The first delivery holds the main thread until the whole burst has
    // been queued, as a busy window would.
    bool first = true;
    // Keeps a copy of the fixture's handler, since the assignment below replaces it and the new
    // handler still calls it.
    auto record = Sync.Handlers.OnNewQueue;
    Sync.Handlers.OnNewQueue = [&](TComponentInterfaced& sender, TOvelBaseLinks& list, TOvelLink& link) {
        if (first) {
            first = false;
            while (!produced.load()) std::this_thread::yield();
        }
        record(sender, list, link);
    };
    const uint64_t before = Sync.BatchCount();
    std::thread producer([&] {
        for (int i = 0; i < kBurst; ++i) Sync.NewLink(ekNewQueue, List, *List.Get(i));
        produced = true;
    });
    ASSERT_TRUE(RunUntilSeen(kBurst));
    producer.join();
    // The first batch takes what is queued when it starts and then blocks; the rest gathers behind
    // a single pending wake-up and forms the second. The limit of 3 leaves one to spare, against
    // 10000 events.
    EXPECT_LE(Sync.BatchCount() - before, 3u);
}

TEST_F(Synchronizer, ProgressWaitsForTheNextEvent) {
    TOvelPage page;
    std::vector<std::string> order;
    Sync.Handlers.OnWork = [&](TComponentInterfaced&, TOvelPage&, TOvelWorkMode, const TOvelConnectionInfo& info,
                               TOvelLink&) { order.push_back("work " + std::to_string(info.BytesReceived())); };
    Sync.Handlers.OnStatus = [&](TComponentInterfaced&, TOvelPage&, TOvelConnectionStatus, const std::string& text,
                                 TOvelLink&) { order.push_back(text); };
    std::thread([&] {
        // Joined at once, so the progress event is certainly queued before the loop runs.
        Sync.Work(page, wmRead, std::make_unique<TOvelConnectionInfo>(100, 10, 42), page.Link());
    }).join();
    // Nothing wakes the delivery: the event stays queued however long the
    // loop runs.
    Loop.RunUntil([] { return false; }, 300ms);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(Sync.Pending(), 1u);
    // This append does wake the delivery thread, and the batch takes the older progress event
    // along, ahead of the status.
    std::thread([&] { Sync.Status(page, ecsTransferComplete, "Done.", page.Link()); }).join();
    ASSERT_TRUE(Loop.RunUntil([&] { return order.size() == 2; }, 10s));
    EXPECT_EQ(order, (std::vector<std::string>{"work 42", "Done."}));
}

TEST_F(Synchronizer, QueuedEventsAreFreedUnexecutedWithTheSynchronizer) {
    // A synchronizer of its own, so that the test can destroy it while the fixture's loop and list
    // still exist.
    auto sync = std::make_unique<TOvelEventSynchronizer>(Engine, Loop);
    bool called = false;
    sync->Handlers.OnDelQueue = [&](TComponentInterfaced&, TOvelBaseLinks&, TOvelLink&) { called = true; };
    auto link = std::make_unique<TOvelLink>("http://www.site.com/x.html");
    sync->DelLink(ekDelQueue, List, std::move(link));
    sync->JobEnd(std::make_unique<TOvelPage>(), std::make_shared<const TBodyBuffer>(std::string("content")), *List.NewLink());
    // The loop has not run since the events were queued, so no batch could execute yet. The
    // destructor sets Stopping_ before it runs the loop, and a batch that starts then returns
    // without touching the queue.
    sync.reset();  // the delivery thread may be waiting in Send meanwhile
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tessarine
