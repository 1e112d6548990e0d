/*
 * Runs a callback on the shared worker pool at a nice value derived from its priority, and waits
 * for it on destruction.
 */
#include "engine/connection_thread.h"

namespace tessarine {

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
    // Reached only by a value outside the enumeration, which then counts as normal.
    return 0;
}

TOvelConnectionThread::TOvelConnectionThread(std::function<void()> body, TThreadPriority priority, TStart start)
    : Task_(start == tsAfterThisTask ? TWorkerPool::Shared().RunAfterThisTask(std::move(body), NiceOf(priority))
                                     : TWorkerPool::Shared().Run(std::move(body), NiceOf(priority))) {}

TOvelConnectionThread::~TOvelConnectionThread() { Join(); }

}  // namespace tessarine
