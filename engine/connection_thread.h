// TOvelConnectionThread: the worker thread of one connection (and of the
// engine's other short pieces of background work). It runs one callback of
// its owner (the transfer loop with its completion step) on a thread of the
// process's worker pool (foundation/worker_pool.h), which keeps finished
// threads for the next fetch instead of starting one per fetch. The owner
// waits for it, never leaves it running: the owner's destructor or its next
// start waits for the callback to return.
//
// Priorities map to the thread's nice value (NiceOf). Raising a thread
// above normal needs the right to do so; without it the thread stays where
// it is.
//
// Threads: the owner creates, joins and destroys the object on one thread
// (not on the worker itself); SetPriority may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/worker_pool.h"
#include "settings/settings_types.h"

namespace tessarine {

// The nice value of a project thread priority: idle 19, lowest 10, lower 5,
// normal 0, higher -5, highest -10, time-critical -20.
int NiceOf(TThreadPriority priority);

class TOvelConnectionThread {
public:
    // How the body is started: at once on a pooled thread, or, when the
    // caller is itself a pooled task that ends by handing its result on, on
    // the caller's thread right after that task (no other thread is woken).
    enum TStart : uint8_t { tsNow, tsAfterThisTask };

    // Starts `body` on a pooled thread, which takes `priority` for the time
    // the body runs.
    TOvelConnectionThread(std::function<void()> body, TThreadPriority priority, TStart start = tsNow);
    // Waits for the body to return.
    ~TOvelConnectionThread();
    TOvelConnectionThread(const TOvelConnectionThread&) = delete;
    TOvelConnectionThread& operator=(const TOvelConnectionThread&) = delete;

    // Also for a body that already runs; ignored once it has ended.
    void SetPriority(TThreadPriority priority) { Task_->SetNice(NiceOf(priority)); }
    // Waits for the body to return; at once when called on the worker itself.
    void Join() { Task_->Wait(); }
    bool Finished() const { return Task_->Finished(); }
    bool OnThread() const { return Task_->OnTaskThread(); }

private:
    std::shared_ptr<TPooledTask> Task_;
};

}  // namespace tessarine
