// The main thread and its message loop. Everything visible, the engine's
// timers and the delivery of engine events run on one thread through
// IMainLoop. The desktop program implements it over the Qt event loop;
// the command line and the tests use TEventLoop below.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace tessarine {

class IMainLoop {
public:
    using TimerId = uint64_t;
    using Task = std::function<void()>;

    virtual ~IMainLoop() = default;

    // Any thread: queue `task` to run on the main thread and return at once.
    virtual void Post(Task task) = 0;

    // Any thread: run `task` on the main thread and wait for it. Called on
    // the main thread it runs at once. An exception from `task` is rethrown
    // in the caller. Returns false, without running the task, when the loop
    // has shut down. Built on Post and IsMainThread: a loop drops (destroys)
    // the tasks it will not run, which is how a waiting sender learns that.
    bool Send(Task task);

    // Main thread: call `tick` every `interval` until StopTimer. The first
    // call comes one interval after the start.
    virtual TimerId StartTimer(std::chrono::milliseconds interval, Task tick) = 0;
    // Main thread: no more ticks of that timer; unknown ids are ignored.
    virtual void StopTimer(TimerId id) = 0;

    virtual bool IsMainThread() const = 0;

    // Main thread: keep running tasks and timers until `done` returns true,
    // testing it after every task and at least every `poll`. This is how the
    // main thread waits for a worker (a stop, a save) without freezing.
    virtual void ProcessUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds poll = std::chrono::milliseconds(10)) = 0;

protected:
    // Runs a posted task or a timer tick; an exception escaping it is caught
    // and reported on stderr, so that one failing handler does not stop the
    // loop.
    static void RunGuarded(const Task& task);
};

// A small loop for the command line and the tests. The thread that creates
// it is its main thread. Exceptions escaping posted tasks and timer ticks are
// caught and dropped (reported on stderr) so that one failing handler does
// not stop the loop.
class TEventLoop final : public IMainLoop {
public:
    TEventLoop();
    ~TEventLoop() override;
    TEventLoop(const TEventLoop&) = delete;
    TEventLoop& operator=(const TEventLoop&) = delete;

    void Post(Task task) override;
    TimerId StartTimer(std::chrono::milliseconds interval, Task tick) override;
    void StopTimer(TimerId id) override;
    bool IsMainThread() const override;
    void ProcessUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(10)) override;

    // Main thread: process tasks and timers until Quit is called.
    void Run();
    // Main thread: process tasks and timers until `done` returns true (tested
    // after every task or tick) or the timeout passes. True when done.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Main thread: run the tasks queued now and the timers due now, then return.
    void ProcessPending();
    // Any thread: make Run return after the current task.
    void Quit();
    // Any thread: refuse further work; waiting and later Sends return false.
    void Shutdown();

private:
    struct Timer {
        std::chrono::milliseconds Interval;
        std::chrono::steady_clock::time_point Due;
        Task Tick;
    };
    using Clock = std::chrono::steady_clock;

    // Runs one queued task or due timer; false when there was none.
    bool RunOne();
    void WaitForWork(Clock::time_point deadline);

    const std::thread::id MainThread_;
    mutable std::mutex Mutex_;
    std::condition_variable Wake_;
    std::deque<Task> Tasks_;
    std::map<TimerId, Timer> Timers_;
    TimerId NextTimer_ = 1;
    bool QuitRequested_ = false;
    bool ShutDown_ = false;
};

}  // namespace tessarine
