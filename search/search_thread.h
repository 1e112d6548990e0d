// The worker thread of one search run and its road to the main thread, shared
// by the content search and the URL search.
//
// Ownership: a search object owns one TSearchThread, which owns the thread of
// the current run. The thread is joined on the main thread when the run has
// ended (just before the end task runs) or when the TSearchThread is freed.
//
// Threads: construction, Start, Running and destruction on the main thread
// (the thread of `mainLoop`, which outlives this object); Post, Send and
// Terminated on the run's thread; Terminate on any thread. Freeing the object
// terminates the run and waits for it: a run waiting in Send is released,
// and every task it queued that has not run yet is dropped, so no task runs
// after its owner is gone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/main_loop.h"

namespace tessarine {

class TSearchThread {
public:
    explicit TSearchThread(IMainLoop& mainLoop);
    ~TSearchThread();
    TSearchThread(const TSearchThread&) = delete;
    TSearchThread& operator=(const TSearchThread&) = delete;

    // Starts `run` on a new thread; when it returns (an exception from it is
    // dropped), `ended` runs on the main thread. False, starting nothing,
    // while a run is under way.
    bool Start(std::function<void()> run, std::function<void()> ended);
    // From Start until just before `ended` runs.
    bool Running() const { return Running_; }

    // Asks the run to end: Terminated() turns true and a waiting Send returns.
    void Terminate();
    bool Terminated() const { return Shared_->Terminate.load(); }

    // Queues `task` to run on the main thread.
    void Post(std::function<void()> task);
    // Runs `task` on the main thread and waits for it (an exception from it
    // is dropped). False when the run was terminated before the task ran.
    bool Send(std::function<void()> task);

private:
    // What the queued tasks share with this object and may outlive it.
    struct TShared {
        std::mutex Mutex;
        std::condition_variable Wake;
        std::atomic<bool> Terminate{false};
        bool Alive = true;  // main thread only; false once the owner is being freed
    };

    IMainLoop& MainLoop_;
    const std::shared_ptr<TShared> Shared_;
    std::thread Thread_;
    bool Running_ = false;
};

}  // namespace tessarine
