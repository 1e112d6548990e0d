/*
 * Queues tasks from any thread and runs them, with the repeating timers, on the thread that built
 * the loop. Run, RunUntil, ProcessUntil and ProcessPending all work through RunOne, and the first
 * three sleep in WaitForWork when it finds nothing to do. Mutex_ guards the queue, the timers and
 * both flags, and is released before a task runs. Send is built on Post and learns the outcome
 * through a promise.
 */
#include "foundation/main_loop.h"

#include <exception>
#include <future>
#include <iostream>
#include <memory>

namespace tessarine {

bool IMainLoop::Send(Task task) {
    if (IsMainThread()) {
        task();
        return true;
    }
    // The waiter and the task share the outcome; a task dropped at shutdown
    // destroys its promise, which wakes the waiter with broken_promise.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    Post([task = std::move(task), done]() {
        try {
            task();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    // Gives up this thread's own reference, so that the queued task holds the last one. With it
    // kept, dropping the task would not destroy the promise and get() would wait for ever.
    done.reset();
    try {
        finished.get();
    } catch (const std::future_error&) {
        return false;
    }
    return true;
}

TEventLoop::TEventLoop() : MainThread_(std::this_thread::get_id()) {}

TEventLoop::~TEventLoop() { Shutdown(); }

void TEventLoop::Post(Task task) {
    {
        std::lock_guard lock(Mutex_);
        if (ShutDown_) return;
        Tasks_.push_back(std::move(task));
    }
    Wake_.notify_all();
}

IMainLoop::TimerId TEventLoop::StartTimer(std::chrono::milliseconds interval, Task tick) {
    // A zero interval would leave the timer due at every look: the loop would never sleep, and
    // timers with higher ids would get no turn.
    if (interval.count() <= 0) interval = std::chrono::milliseconds(1);
    std::lock_guard lock(Mutex_);
    TimerId id = NextTimer_++;
    Timers_.emplace(id, Timer{interval, Clock::now() + interval, std::move(tick)});
    return id;
}

void TEventLoop::StopTimer(TimerId id) {
    std::lock_guard lock(Mutex_);
    Timers_.erase(id);
}

bool TEventLoop::IsMainThread() const { return std::this_thread::get_id() == MainThread_; }

void IMainLoop::RunGuarded(const Task& task) {
    try {
        task();
    } catch (const std::exception& e) {
        std::cerr << "tessarine: unhandled error in main-loop task: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "tessarine: unhandled error in main-loop task\n";
    }
}

bool TEventLoop::RunOne() {
    Task task;
    {
        std::lock_guard lock(Mutex_);
        if (!Tasks_.empty()) {
            task = std::move(Tasks_.front());
            Tasks_.pop_front();
        } else {
            const auto now = Clock::now();
            for (auto& [id, timer] : Timers_) {
                if (timer.Due <= now) {
                    // Counted from now, not from the old Due, so missed ticks are not made up:
                    // with a 10 ms interval, a tick due at 100 and reached at 135 is next due at
                    // 145.
                    timer.Due = now + timer.Interval;
                    task = timer.Tick;  // a copy: the tick may stop its own timer
                    break;
                }
            }
        }
    }
    if (!task) return false;
    // Run without the lock, since the task may call Post, StopTimer or Quit, which take the same
    // non-recursive mutex.
    RunGuarded(task);
    return true;
}

void TEventLoop::WaitForWork(Clock::time_point deadline) {
    std::unique_lock lock(Mutex_);
    for (const auto& [id, timer] : Timers_) deadline = std::min(deadline, timer.Due);
    // Due timers are not in the condition; they end the wait through the deadline, already cut to
    // the earliest Due.
    Wake_.wait_until(lock, deadline, [&] { return !Tasks_.empty() || QuitRequested_ || ShutDown_; });
}

void TEventLoop::Run() {
    {
        std::lock_guard lock(Mutex_);
        // Forgets an earlier Quit, so only one made after this point ends the run.
        QuitRequested_ = false;
    }
    for (;;) {
        {
            std::lock_guard lock(Mutex_);
            if (QuitRequested_ || ShutDown_) return;
        }
        if (!RunOne()) WaitForWork(Clock::now() + std::chrono::seconds(1));
    }
}

bool TEventLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        if (!RunOne()) WaitForWork(deadline);
    }
    return true;
}

void TEventLoop::ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds poll) {
    while (!done()) {
        if (!RunOne()) WaitForWork(Clock::now() + poll);
    }
}

void TEventLoop::ProcessPending() {
    size_t pending;
    {
        std::lock_guard lock(Mutex_);
        // A limit fixed at the start, so tasks that post more tasks cannot keep this running: two
        // tasks and one timer allow at most three RunOne calls.
        pending = Tasks_.size() + Timers_.size();
    }
    while (pending-- > 0 && RunOne()) {
    }
}

void TEventLoop::Quit() {
    {
        std::lock_guard lock(Mutex_);
        QuitRequested_ = true;
    }
    Wake_.notify_all();
}

void TEventLoop::Shutdown() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(Mutex_);
        // Set under the same lock as the swap, so no Post can add a task after the queue is
        // emptied.
        ShutDown_ = true;
        dropped.swap(Tasks_);
        Timers_.clear();
    }
    Wake_.notify_all();
    dropped.clear();  // outside the lock: releases the waiting senders
}

}  // namespace tessarine
