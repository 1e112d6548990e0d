/*
 * Drives the worker pool with real threads through its public interface, checking thread reuse,
 * growth, tasks handed on, idle expiry, shutdown and nice values. Each test makes its own pool, so
 * thread counts start from zero. Bodies report through captured locals, which the test reads after
 * Wait or after the pool's destructor has joined the threads.
 */
#include "foundation/worker_pool.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <vector>

#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using namespace std::chrono_literals;

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(WorkerPool, AFinishedThreadTakesTheNextTask) {
    TWorkerPool pool;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        std::thread::id ran;
        auto task = pool.Run([&] { ran = std::this_thread::get_id(); });
        // The thread adds itself to Idle_ before marking the task finished, so the next Run
        // compares one queued task with one idle thread (1 <= 1) and starts none.
        task->Wait();
        EXPECT_TRUE(task->Finished());
        threads.insert(ran);
    }
    // A task started right after the previous one's Wait finds its thread.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(pool.ThreadCount(), 1u);
}

TEST(WorkerPool, TasksThatBlockEachGetAThreadOfTheirOwn) {
    TWorkerPool pool;
    constexpr int kTasks = 6;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    std::vector<std::shared_ptr<TPooledTask>> tasks;
    for (int i = 0; i < kTasks; ++i) {
        // A thread being started counts as idle, yet a second Run that comes before it has taken
        // its task sees 2 queued against 1 idle and still starts another.
        tasks.push_back(pool.Run([&] {
            ++started;
            released.wait();
        }));
    }
    // None waits for another: all run at once although none has returned.
    ASSERT_TRUE(testing::WaitFor([&] { return started.load() == kTasks; }));
    EXPECT_EQ(pool.ThreadCount(), static_cast<size_t>(kTasks));
    release.set_value();
    for (auto& task : tasks) task->Wait();
    EXPECT_TRUE(testing::WaitFor([&] { return pool.IdleCount() == static_cast<size_t>(kTasks); }));
}

TEST(WorkerPool, WaitInsideTheTaskAndExceptionsDoNotHang) {
    TWorkerPool pool;
    std::shared_ptr<TPooledTask> self;
    std::promise<void> known;
    std::atomic<bool> onOwnThread{false};
    self = pool.Run([&] {
        // Run may start the body before its result is assigned to `self`; the promise holds the
        // body back until that assignment is done.
        known.get_future().wait();
        onOwnThread = self->OnTaskThread();
        self->Wait();  // returns at once on the task's own thread
    });
    known.set_value();
    self->Wait();
    EXPECT_TRUE(onOwnThread);
    EXPECT_FALSE(self->OnTaskThread());

    auto failing = pool.Run([] { throw std::runtime_error("dropped"); });
    // The exception is caught around the body, so the task is still marked finished and this Wait
    // returns.
    failing->Wait();
    std::atomic<bool> after{false};
    pool.Run([&] { after = true; })->Wait();
    EXPECT_TRUE(after) << "a task that threw leaves its thread usable";
}

TEST(WorkerPool, ATaskHandedOnRunsOnTheSameThreadAfterItsCaller) {
    TWorkerPool pool;
    std::thread::id first;
    std::thread::id second;
    std::atomic<bool> callerReturned{false};
    bool secondSawCallerReturned = false;
    std::shared_ptr<TPooledTask> next;
    auto caller = pool.Run([&] {
        first = std::this_thread::get_id();
        next = pool.RunAfterThisTask([&] {
            second = std::this_thread::get_id();
            secondSawCallerReturned = callerReturned.load();
        });
        // Set after the hand-on, so the second body reads true only if it did not start inside
        // RunAfterThisTask.
        callerReturned = true;
    });
    // Must come before next->Wait(), because `next` is assigned inside the caller's body.
    caller->Wait();
    next->Wait();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(secondSawCallerReturned);
    EXPECT_EQ(pool.ThreadCount(), 1u) << "no other thread was woken for it";

    // Waited for by its caller, it runs at once instead of never.
    std::vector<int> order;
    pool.Run([&] {
        auto a = pool.RunAfterThisTask([&] { order.push_back(1); });
        auto b = pool.RunAfterThisTask([&] { order.push_back(2); });
        // Takes both tasks off the thread's list and runs them in queue order, 1 then 2, before 3
        // is added; the later a->Wait() finds its task finished.
        b->Wait();
        order.push_back(3);
        a->Wait();
    })->Wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // Outside the pool it is an ordinary start.
    std::atomic<bool> ran{false};
    pool.RunAfterThisTask([&] { ran = true; })->Wait();
    EXPECT_TRUE(ran);
}

TEST(WorkerPool, IdleThreadsEndAndAreJoined) {
    TWorkerPool pool(50ms);
    pool.Run([] {})->Wait();
    // The count drops once the thread has listed itself as ended; the next Run is what joins it.
    EXPECT_TRUE(testing::WaitFor([&] { return pool.ThreadCount() == 0; }));
    std::atomic<bool> ran{false};
    pool.Run([&] { ran = true; })->Wait();
    EXPECT_TRUE(ran) << "a new thread is started after the idle ones ended";
}

TEST(WorkerPool, DestructionRunsTheTasksStillQueued) {
    // Declared outside the block so that it outlives the pool, whose destructor still runs queued
    // bodies that increment it.
    std::atomic<int> ran{0};
    {
        TWorkerPool pool;
        for (int i = 0; i < 20; ++i) pool.Run([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 20);
}

TEST(WorkerPool, ATaskRunsAtItsNiceValueAndTheThreadGoesBack) {
    TWorkerPool pool;
    // Lies outside the nice range of -20 to 19, so a body that never ran cannot pass for a
    // reading.
    int during = -100;
    int later = -100;
    auto low = pool.Run([&] { during = OwnNice(); }, 5);
    low->Wait();
    pool.Run([&] { later = OwnNice(); })->Wait();
    EXPECT_EQ(during, 5);
    EXPECT_EQ(later, 0) << "the next task starts at the pool's own priority";

    std::promise<void> go;
    std::shared_future<void> goFuture = go.get_future().share();
    int changed = -100;
    auto running = pool.Run([&] {
        goFuture.wait();
        changed = OwnNice();
    });
    // Gives 10 whether or not the body has started: a running thread is changed directly,
    // otherwise the stored value is applied at the start.
    running->SetNice(10);
    go.set_value();
    running->Wait();
    EXPECT_EQ(changed, 10) << "SetNice applies to a task that already runs";
}

}  // namespace
}  // namespace tessarine
