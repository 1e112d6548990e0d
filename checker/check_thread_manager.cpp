#include "checker/check_thread_manager.h"

#include <algorithm>

#include "engine/download.h"

namespace tessarine::checker {

TThreadManager::TThreadManager(IMainLoop& loop, TUnCheckedLinks& unchecked, TCheckedLinks& checked)
    : Loop_(loop), UnChecked_(unchecked), Checked_(checked) {}

TThreadManager::~TThreadManager() {
    try {
        Stop();
    } catch (...) {
        // Destruction goes on whatever a handler did.
    }
    StopTimer();
    // Threads a failing Stop left behind are terminated and joined by their
    // destructors.
    Running_.clear();
}

int TThreadManager::ThreadsLimit() const {
    // No check would ever start with 0 threads.
    const int count = Project_ != nullptr ? Project_->SystemValue(&TSystem::ThreadsCount) : 1;
    return std::max(1, count);
}

int TThreadManager::FetchesPerTick() const {
    if (Project_ == nullptr) return 1;
    return std::max(0, Project_->SystemValue(&TSystem::FetchesPerTick));
}

void TThreadManager::SetState(TThreadManagerState state) {
    State_ = state;
    if (OnState) OnState(state);
}

void TThreadManager::StopTimer() {
    if (!Timer_) return;
    Loop_.StopTimer(*Timer_);
    Timer_.reset();
}

void TThreadManager::Start() {
    if (State_ != TMSReady) return;
    SetState(TMSBusy);
    if (State_ != TMSBusy) return;  // a handler stopped it
    Timer_ = Loop_.StartTimer(kTickInterval, [this] { Tick(); });
}

void TThreadManager::Tick() {
    if (State_ != TMSBusy) return;
    StartChecks(FetchesPerTick());
    FinishWhenIdle();
}

void TThreadManager::StartChecks(int most) {
    int started = 0;
    while (State_ == TMSBusy && RunningCount() < ThreadsLimit() && (most == 0 || started < most)) {
        TUnCheckedLink* link = UnChecked_.FirstPending();
        if (link == nullptr) return;
        link->SetState(csChecking);
        const uint64_t id = NextId_++;
        auto thread = std::make_unique<TCheckThread>(*link, Project_, Settings_);
        std::weak_ptr<int> alive = Alive_;
        IMainLoop* loop = &Loop_;
        thread->OnTerminate = [this, alive, loop, id](TCheckThread&) {
            loop->Post([this, alive, id] {
                if (alive.lock()) ThreadEnded(id);
            });
        };
        TCheckThread& started_thread = *thread;
        Running_.push_back({id, std::move(thread)});
        started_thread.Start();
        ++started;
    }
}

void TThreadManager::FinishWhenIdle() {
    if (State_ != TMSBusy || !Running_.empty() || UnChecked_.FirstPending() != nullptr) return;
    StopTimer();
    SetState(TMSDone);
}

TCheckThread* TThreadManager::FindRunning(uint64_t id) const {
    for (const TRunning& running : Running_) {
        if (running.Id == id) return running.Thread.get();
    }
    return nullptr;
}

void TThreadManager::ThreadEnded(uint64_t id) {
    const auto at = std::find_if(Running_.begin(), Running_.end(), [id](const TRunning& r) { return r.Id == id; });
    if (at == Running_.end()) return;
    std::unique_ptr<TCheckThread> thread = std::move(at->Thread);
    Running_.erase(at);
    thread->Wait();
    if (OnCheckEnd) {
        try {
            OnCheckEnd(*thread);
        } catch (...) {
            // One result that cannot be filed does not stop the run.
        }
    }
    thread.reset();
    if (State_ != TMSBusy) return;
    // With no bound per tick the freed slot takes the next link at once.
    if (FetchesPerTick() == 0) StartChecks(0);
    FinishWhenIdle();
}

void TThreadManager::Stop() {
    if (State_ != TMSBusy) return;
    SetState(TMSCanceling);
    StopTimer();
    std::vector<uint64_t> ids;
    for (const TRunning& running : Running_) ids.push_back(running.Id);
    for (uint64_t id : ids) {
        TCheckThread* thread = FindRunning(id);
        if (thread == nullptr) continue;  // its notice came while waiting for another
        thread->Terminate();
        Loop_.ProcessUntil([&] {
            TCheckThread* still = FindRunning(id);
            return still == nullptr || still->Finished();
        });
        // A notice the loop could not deliver (it has shut down) is served here.
        if (FindRunning(id) != nullptr) ThreadEnded(id);
    }
    SetState(TMSCancelled);
}

}  // namespace tessarine::checker
