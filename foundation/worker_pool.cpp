#include "foundation/worker_pool.h"
#include "foundation/log_sink.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tessarine {
namespace {

int CurrentThreadId() { return static_cast<int>(gettid()); }

// On Linux the nice value of PRIO_PROCESS with a thread id is that thread's
// own. False when refused (raising the priority needs a right to do so).
bool SetThreadNice(int threadId, int nice) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) == 0;
}

int ThreadNice(int threadId) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
    return errno == 0 ? nice : 0;
}

}  // namespace

// What a pool thread knows of itself, for the tasks it runs.
struct TWorkerPool::TThreadState {
    TWorkerPool* Pool = nullptr;
    int ThreadId = 0;
    int Nice = 0;
    // Tasks to run on this thread once the current one has returned.
    std::deque<std::shared_ptr<TPooledTask>> Following;
};

thread_local TWorkerPool::TThreadState* TWorkerPool::Current_ = nullptr;

void NameThisThread(const char* name) {
    char shortened[16] = {};
    std::strncpy(shortened, name, sizeof shortened - 1);
    pthread_setname_np(pthread_self(), shortened);
}

// ---------------------------------------------------------------- TPooledTask

void TPooledTask::Wait() {
    if (OnTaskThread() || RunIfFollowingHere()) return;
    std::unique_lock lock(Mutex_);
    Waiting_ = true;
    Done_.wait(lock, [this] { return Finished(); });
}

bool TPooledTask::OnTaskThread() const { return Thread_.load(std::memory_order_acquire) == std::this_thread::get_id(); }

bool TPooledTask::RunIfFollowingHere() {
    TWorkerPool::TThreadState* state = TWorkerPool::Current_;
    if (state == nullptr) return false;
    auto& following = state->Following;
    const auto found = std::find_if(following.begin(), following.end(), [this](const auto& t) { return t.get() == this; });
    if (found == following.end()) return false;
    // Those queued before it run first, as they would have.
    std::vector<std::shared_ptr<TPooledTask>> due(following.begin(), found + 1);
    following.erase(following.begin(), found + 1);
    for (const auto& task : due) TWorkerPool::RunHere(*state, task);
    return true;
}

void TPooledTask::SetNice(int nice) {
    std::lock_guard lock(Mutex_);
    Nice_ = nice;
    if (ThreadId_ != 0 && nice != AppliedNice_ && SetThreadNice(ThreadId_, nice)) AppliedNice_ = nice;
}

void TPooledTask::Run(int threadId, int& threadNice) {
    Thread_.store(std::this_thread::get_id(), std::memory_order_release);
    {
        std::lock_guard lock(Mutex_);
        ThreadId_ = threadId;
        AppliedNice_ = threadNice;
        // Most tasks run at the thread's own priority: no system call then.
        if (Nice_ != AppliedNice_ && SetThreadNice(threadId, Nice_)) AppliedNice_ = Nice_;
    }
    try {
        Body_();
    } catch (...) {
        LogCaught("foundation: worker task");
        // Nothing crosses the pool's boundary: the body reports its own
        // failures, and the thread must stay usable.
    }
    {
        std::lock_guard lock(Mutex_);
        ThreadId_ = 0;
        threadNice = AppliedNice_;
    }
    // The body's captures (buffers, handles) go now, not when the last
    // holder of the task lets go of it.
    Body_ = nullptr;
}

void TPooledTask::MarkFinished() {
    std::lock_guard lock(Mutex_);
    Finished_.store(true, std::memory_order_release);
    Thread_.store(std::thread::id(), std::memory_order_release);
    // Without a waiter there is nobody to wake (and no system call to make).
    if (Waiting_) Done_.notify_all();
}

// ---------------------------------------------------------------- TWorkerPool

TWorkerPool::TWorkerPool(std::chrono::milliseconds idleLimit) : IdleLimit_(idleLimit) {}

TWorkerPool::~TWorkerPool() { Stop(); }

void TWorkerPool::Stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(Mutex_);
        Stopping_ = true;
        threads.swap(Threads_);
    }
    Wake_.notify_all();
    for (std::thread& thread : threads) thread.join();
}

TWorkerPool& TWorkerPool::Shared() {
    static TWorkerPool pool;
    return pool;
}

std::shared_ptr<TPooledTask> TWorkerPool::Run(std::function<void()> body, int nice) {
    auto task = std::make_shared<TPooledTask>(std::move(body), nice);
    std::vector<std::thread> ended;
    bool wake = false;
    {
        std::lock_guard lock(Mutex_);
        if (Stopping_) throw std::logic_error("the worker pool is shutting down");
        ended = TakeEndedLocked();
        Tasks_.push_back(task);
        if (Tasks_.size() <= Idle_) {
            wake = true;
        } else {
            // Counted as idle from the start: it looks at the queue first.
            ++Idle_;
            try {
                Threads_.emplace_back([this] { ThreadLoop(); });
            } catch (...) {
                --Idle_;
                Tasks_.pop_back();
                throw;
            }
        }
    }
    if (wake) Wake_.notify_one();
    for (std::thread& thread : ended) thread.join();
    return task;
}

std::shared_ptr<TPooledTask> TWorkerPool::RunAfterThisTask(std::function<void()> body, int nice) {
    TThreadState* state = TWorkerPool::Current_;
    if (state == nullptr || state->Pool != this) return Run(std::move(body), nice);
    auto task = std::make_shared<TPooledTask>(std::move(body), nice);
    state->Following.push_back(task);
    return task;
}

void TWorkerPool::RunHere(TThreadState& state, const std::shared_ptr<TPooledTask>& task) {
    task->Run(state.ThreadId, state.Nice);
    task->MarkFinished();
}

std::vector<std::thread> TWorkerPool::TakeEndedLocked() {
    std::vector<std::thread> ended;
    if (Ended_.empty()) return ended;
    auto isEnded = [this](const std::thread& thread) {
        return std::find(Ended_.begin(), Ended_.end(), thread.get_id()) != Ended_.end();
    };
    for (std::thread& thread : Threads_) {
        if (isEnded(thread)) ended.push_back(std::move(thread));
    }
    std::erase_if(Threads_, [](const std::thread& thread) { return !thread.joinable(); });
    Ended_.clear();
    return ended;
}

void TWorkerPool::ThreadLoop() {
    NameThisThread("pool");
    TThreadState state;
    state.Pool = this;
    state.ThreadId = CurrentThreadId();
    // A new thread inherits the nice value of the thread that started it,
    // which may be a task's lowered one: tasks start from the pool's own.
    // (A process started at a lower priority keeps its own.)
    state.Nice = ThreadNice(state.ThreadId);
    if (state.Nice != 0 && SetThreadNice(state.ThreadId, 0)) state.Nice = 0;
    const int baseNice = state.Nice;
    TWorkerPool::Current_ = &state;

    std::unique_lock lock(Mutex_);
    for (;;) {
        if (!Tasks_.empty()) {
            std::shared_ptr<TPooledTask> task = std::move(Tasks_.front());
            Tasks_.pop_front();
            --Idle_;
            lock.unlock();

            task->Run(state.ThreadId, state.Nice);
            // What the task handed on runs here before anything else.
            while (!state.Following.empty()) {
                task->MarkFinished();
                task = std::move(state.Following.front());
                state.Following.pop_front();
                task->Run(state.ThreadId, state.Nice);
            }
            const bool usable = state.Nice == baseNice || SetThreadNice(state.ThreadId, baseNice);
            if (usable) state.Nice = baseNice;

            lock.lock();
            // Idle again before the task counts as finished, so that a task
            // started right after a Wait on this one finds this thread. Both
            // in one hold of the lock: it is the pool's busiest.
            if (usable) ++Idle_;
            task->MarkFinished();
            task.reset();
            if (!usable) break;
            continue;
        }
        if (Stopping_) {
            --Idle_;
            break;
        }
        if (!Wake_.wait_for(lock, IdleLimit_, [this] { return Stopping_ || !Tasks_.empty(); })) {
            --Idle_;
            break;
        }
    }
    TWorkerPool::Current_ = nullptr;
    if (!Stopping_) Ended_.push_back(std::this_thread::get_id());
}

size_t TWorkerPool::ThreadCount() const {
    std::lock_guard lock(Mutex_);
    return Threads_.size() - Ended_.size();
}

size_t TWorkerPool::IdleCount() const {
    std::lock_guard lock(Mutex_);
    return Idle_;
}

}  // namespace tessarine
