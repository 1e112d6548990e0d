// TOvelConnectionThread: the worker thread of one connection. It runs one
// callback of its owner (the transfer loop with its completion step) and is
// joined by its owner, never detached: the owner's destructor or its next
// start waits for it.
//
// Priorities map to the thread's nice value (idle 19, lowest 10, lower 5,
// normal 0, higher -5, highest -10, time-critical -20). Raising a thread
// above normal needs the right to do so; without it the thread stays where
// it is.
//
// Threads: the owner creates, joins and destroys the object on one thread
// (not on the worker itself); SetPriority may be called from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <thread>

#include "project/settings_types.h"

namespace tessarine {

class TOvelConnectionThread {
public:
    // Starts `body` at once on a new thread; the thread starts at normal
    // priority and takes `priority` before running the body.
    TOvelConnectionThread(std::function<void()> body, TThreadPriority priority);
    // Joins the thread.
    ~TOvelConnectionThread();
    TOvelConnectionThread(const TOvelConnectionThread&) = delete;
    TOvelConnectionThread& operator=(const TOvelConnectionThread&) = delete;

    // Also for a thread that already runs; ignored once it has ended.
    void SetPriority(TThreadPriority priority);
    // Waits for the body to return; at once when called on the worker itself.
    void Join();
    bool OnThread() const { return Thread_.get_id() == std::this_thread::get_id(); }

private:
    void Run(const std::function<void()>& body);
    void ApplyLocked();

    std::mutex Mutex_;
    TThreadPriority Priority_;
    int Tid_ = 0;  // the kernel's id of the running thread; 0 before and after
    std::thread Thread_;
};

}  // namespace tessarine
