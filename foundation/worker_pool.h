// A process-wide pool of worker threads for the many short pieces of
// background work of a crawl: a fetch's transfer, a page's analysis, a run
// of the link filter. Starting and joining a thread per piece costs more
// than most pieces themselves (the kernel creates, schedules and tears down
// a thread, and the allocator its stack and arena); a pooled thread that
// has finished a task takes the next one instead.
//
// Each task still runs on a thread of its own while it runs: the pool
// starts a new thread whenever no idle one is there, so tasks never wait
// for each other and a task may block (on the network, on the main thread)
// as long as it likes. Threads that stay idle for `idleLimit` end; the pool
// joins them, none is detached.
//
// Priorities are nice values: a task's nice value is set on its thread for
// the task and taken back afterwards. A thread that cannot take it back (no
// right to raise its priority again) ends after the task rather than serve
// later tasks at the lower priority.
//
// Ownership: the pool owns its threads; a task is shared by the pool (while
// queued or running) and the caller of Run (for Wait, Finished, SetNice).
// Destroying the pool runs the tasks still queued and joins every thread.
//
// Threads: every member may be called from any thread. Wait must not be
// called from the task's own body (it returns at once there).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessarine {

class TWorkerPool;

// Names the calling thread for debuggers and profilers (at most 15
// characters are kept).
void NameThisThread(const char* name);

class TPooledTask {
public:
    explicit TPooledTask(std::function<void()> body, int nice) : Body_(std::move(body)), Nice_(nice) {}
    TPooledTask(const TPooledTask&) = delete;
    TPooledTask& operator=(const TPooledTask&) = delete;

    // Waits until the body has returned (at once on the task's own thread).
    void Wait();
    bool Finished() const { return Finished_.load(std::memory_order_acquire); }
    // The calling thread is the one running this task's body.
    bool OnTaskThread() const;
    // The nice value of the task's thread; applied at once when the body runs.
    void SetNice(int nice);

private:
    friend class TWorkerPool;

    // Waits for a task queued after the calling task by running it now;
    // false when it is not one of those.
    bool RunIfFollowingHere();
    // On the pool thread, whose nice value is `threadNice`: takes the task's
    // nice value, runs the body (exceptions are dropped; a body is expected
    // to report its own failures) and leaves in `threadNice` the value the
    // thread has afterwards.
    void Run(int threadId, int& threadNice);
    void MarkFinished();

    std::function<void()> Body_;
    mutable std::mutex Mutex_;
    std::condition_variable Done_;
    int Nice_;               // under Mutex_: the value asked for
    int ThreadId_ = 0;       // the kernel's id of the running thread; under Mutex_
    int AppliedNice_ = 0;    // under Mutex_: the running thread's value
    bool Waiting_ = false;   // under Mutex_: someone waits in Wait
    std::atomic<std::thread::id> Thread_{};
    std::atomic<bool> Finished_{false};
};

class TWorkerPool {
public:
    static constexpr std::chrono::milliseconds kDefaultIdleLimit{30000};

    explicit TWorkerPool(std::chrono::milliseconds idleLimit = kDefaultIdleLimit);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // The pool of the process, made on first use.
    static TWorkerPool& Shared();

    // Runs `body` on an idle thread, or on a new one when none is idle.
    // Throws std::system_error when no thread can be started.
    std::shared_ptr<TPooledTask> Run(std::function<void()> body, int nice = 0);
    // The same, called by a task of this pool that is about to end (its
    // last step hands its result on): `body` then runs on the caller's
    // thread right after the calling task has returned, with no other thread
    // woken for it. Anywhere else it is Run. Waiting for such a task from
    // the calling task runs it at once.
    std::shared_ptr<TPooledTask> RunAfterThisTask(std::function<void()> body, int nice = 0);

    // Threads alive (busy or idle), and idle ones.
    size_t ThreadCount() const;
    size_t IdleCount() const;

    // Runs the tasks still queued, joins every thread and takes no more
    // tasks (Run throws). The destructor does it too; a library whose
    // per-thread state must be freed before its own clean-up at exit calls it
    // from an exit handler registered after that clean-up's.
    void Stop();

private:
    friend class TPooledTask;
    struct TThreadState;
    // The state of the pool thread that runs this code; null elsewhere.
    static thread_local TThreadState* Current_;

    void ThreadLoop();
    // Runs a task on the calling pool thread and marks it finished.
    static void RunHere(TThreadState& state, const std::shared_ptr<TPooledTask>& task);
    // Joins the threads that have ended; the caller holds Mutex_ and gets
    // back the threads to join outside it.
    std::vector<std::thread> TakeEndedLocked();

    const std::chrono::milliseconds IdleLimit_;
    mutable std::mutex Mutex_;
    std::condition_variable Wake_;
    std::deque<std::shared_ptr<TPooledTask>> Tasks_;  // under Mutex_
    std::vector<std::thread> Threads_;                // under Mutex_
    std::vector<std::thread::id> Ended_;              // under Mutex_: threads that left their loop
    // Threads waiting for a task, or back from one and about to look for the
    // next: a task queued now is taken without a new thread.
    size_t Idle_ = 0;       // under Mutex_
    bool Stopping_ = false;  // under Mutex_
};

}  // namespace tessarine
