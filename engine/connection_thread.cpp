#include "engine/connection_thread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace tessarine {
namespace {

int NiceOf(TThreadPriority priority) {
    switch (priority) {
        case tpIdle: return 19;
        case tpLowest: return 10;
        case tpLower: return 5;
        case tpNormal: return 0;
        case tpHigher: return -5;
        case tpHighest: return -10;
        case tpTimeCritical: return -20;
    }
    return 0;
}

}  // namespace

TOvelConnectionThread::TOvelConnectionThread(std::function<void()> body, TThreadPriority priority)
    : Priority_(priority), Thread_([this, body = std::move(body)] { Run(body); }) {}

TOvelConnectionThread::~TOvelConnectionThread() { Join(); }

void TOvelConnectionThread::Run(const std::function<void()>& body) {
    {
        std::lock_guard lock(Mutex_);
        Tid_ = static_cast<int>(gettid());
        ApplyLocked();
    }
    body();
    std::lock_guard lock(Mutex_);
    Tid_ = 0;
}

void TOvelConnectionThread::SetPriority(TThreadPriority priority) {
    std::lock_guard lock(Mutex_);
    Priority_ = priority;
    ApplyLocked();
}

void TOvelConnectionThread::ApplyLocked() {
    // On Linux the nice value of PRIO_PROCESS with a thread id is that
    // thread's own. A refusal (no right to raise) leaves it unchanged.
    if (Tid_ != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(Tid_), NiceOf(Priority_));
}

void TOvelConnectionThread::Join() {
    if (Thread_.joinable() && !OnThread()) Thread_.join();
}

}  // namespace tessarine
