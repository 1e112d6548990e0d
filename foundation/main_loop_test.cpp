/*
 * Drives TEventLoop from the test's thread, which is its main thread, while worker threads post,
 * send or quit. Plain variables shared with a worker are read only after a join or a completed
 * Send; the others are atomic.
 */
#include "foundation/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessarine {
namespace {

using namespace std::chrono_literals;

// The worker is joined before the loop runs, so all 100 tasks are already queued and only this
// thread touches the vector.
TEST(EventLoop, PostedTasksRunInOrderOnTheMainThread) {
    TEventLoop loop;
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) loop.Post([&, i] { seen.push_back(i); });
    });
    worker.join();
    ASSERT_TRUE(loop.RunUntil([&] { return seen.size() == 100; }, 5s));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

// Stage 1 must be visible as soon as Send returns, which shows that it waited. Stage 2 comes last
// and lets the main thread stop processing.
TEST(EventLoop, SendWaitsForTheTaskAndRethrows) {
    TEventLoop loop;
    std::atomic<int> stage{0};
    std::atomic<bool> rethrown{false};
    std::thread worker([&] {
        EXPECT_TRUE(loop.Send([&] {
            EXPECT_TRUE(loop.IsMainThread());
            stage = 1;
        }));
        EXPECT_EQ(stage.load(), 1);
        try {
            loop.Send([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            rethrown = true;
        }
        stage = 2;
    });
    loop.ProcessUntil([&] { return stage == 2; });
    worker.join();
    EXPECT_TRUE(rethrown);
}

// Nothing runs the loop here, so a Send that queued its task would hang.
TEST(EventLoop, SendOnTheMainThreadRunsAtOnce) {
    TEventLoop loop;
    bool ran = false;
    EXPECT_TRUE(loop.Send([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(EventLoop, ShutdownReleasesWaitingSenders) {
    auto loop = std::make_unique<TEventLoop>();
    std::atomic<bool> started{false};
    // Starts as true, so that the false expected below can only come from Send.
    bool result = true;
    std::thread worker([&] {
        started = true;
        result = loop->Send([] {});
    });
    while (!started) std::this_thread::yield();
    // The sender may or may not have queued its task yet; either way it must return false.
    loop->Shutdown();
    worker.join();
    EXPECT_FALSE(result);
}

TEST(EventLoop, TimersRepeatUntilStoppedAndSurviveThrowingTicks) {
    TEventLoop loop;
    int ticks = 0;
    // The tick captures id by reference because StartTimer has not returned it yet; ticks run only
    // inside RunUntil, when it is set.
    IMainLoop::TimerId id = loop.StartTimer(1ms, [&] {
        ++ticks;
        if (ticks == 2) throw std::runtime_error("tick failed");
        if (ticks == 5) loop.StopTimer(id);
    });
    EXPECT_TRUE(loop.RunUntil([&] { return ticks == 5; }, 5s));
    // Twenty more milliseconds give a 1 ms timer that was not really stopped time to push the
    // count past 5.
    loop.RunUntil([] { return false; }, 20ms);
    EXPECT_EQ(ticks, 5);
}

TEST(EventLoop, ProcessUntilRunsTasksWhileWaitingForAWorker) {
    TEventLoop loop;
    std::atomic<bool> finished{false};
    bool delivered = false;
    std::thread worker([&] {
        loop.Send([&] { delivered = true; });  // needs the main thread to be processing
        finished = true;
    });
    // A bare join here would deadlock: the worker waits in Send for a task that only this thread
    // can run.
    loop.ProcessUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_TRUE(delivered);
}

TEST(EventLoop, QuitEndsRun) {
    TEventLoop loop;
    // Quit is posted rather than called from the worker, so it runs inside Run, after Run has
    // cleared the quit flag.
    std::thread worker([&] { loop.Post([&] { loop.Quit(); }); });
    loop.Run();
    worker.join();
    SUCCEED();
}

}  // namespace
}  // namespace tessarine
