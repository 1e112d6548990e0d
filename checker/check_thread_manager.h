// The thread manager of a project update (not the download engine's): it
// starts one TCheckThread per pending link of the update's unchecked list,
// never more at once than the project's ThreadsCount (at least one), driven
// by a 100 ms timer on the main loop, and hands each finished check to its
// owner on the main thread.
//
// States: TMSReady -> (Start) TMSBusy -> TMSDone when every link has been
// checked, or -> (Stop) TMSCanceling -> TMSCancelled. It starts only from
// TMSReady, so an update runs once.
//
// How many checks start per tick follows the project's FetchesPerTick, as
// the crawl's fetches do: 1 (the default) starts one per tick; 0 fills every
// free slot at once and starts the next check as soon as one ends.
//
// Ownership: owns the running threads; refers to the update's two lists,
// the main loop and the project, which outlive it. Destruction stops the
// run and waits for the threads.
//
// Threads: everything on the main thread (the thread of the loop). The
// threads' termination notices are posted to it; OnState and OnCheckEnd run
// on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "checker/check_links.h"
#include "checker/check_thread.h"
#include "foundation/main_loop.h"

namespace tessarine {

class TOvelDownload;

enum TThreadManagerState : uint8_t { TMSReady, TMSBusy, TMSCanceling, TMSCancelled, TMSDone };

namespace checker {

class TThreadManager {
public:
    static constexpr std::chrono::milliseconds kTickInterval{100};

    using TStateEvent = std::function<void(TThreadManagerState state)>;
    // A check has ended (its thread has been joined): the owner files the
    // result and removes the link from the unchecked list.
    using TCheckEndEvent = std::function<void(TCheckThread& thread)>;

    TThreadManager(IMainLoop& loop, TUnCheckedLinks& unchecked, TCheckedLinks& checked);
    ~TThreadManager();
    TThreadManager(const TThreadManager&) = delete;
    TThreadManager& operator=(const TThreadManager&) = delete;

    void SetProject(TOvelDownload* project) { Project_ = project; }
    TOvelDownload* Project() const { return Project_; }
    // What every check of the run uses; set before Start.
    void SetSettings(TCheckSettings settings) { Settings_ = std::move(settings); }

    // From TMSReady: TMSBusy and the timer runs; otherwise nothing.
    void Start();
    // From TMSBusy: TMSCanceling, every running check is terminated and
    // waited for in turn (their notices are served meanwhile), TMSCancelled.
    void Stop();

    TThreadManagerState State() const { return State_; }
    int RunningCount() const { return static_cast<int>(Running_.size()); }
    // The most checks that may run at once.
    int ThreadsLimit() const;

    TUnCheckedLinks& UnCheckedLinks() { return UnChecked_; }
    TCheckedLinks& CheckedLinks() { return Checked_; }

    TStateEvent OnState;
    TCheckEndEvent OnCheckEnd;

private:
    struct TRunning {
        uint64_t Id;
        std::unique_ptr<TCheckThread> Thread;
    };

    void SetState(TThreadManagerState state);
    void Tick();
    // Starts checks of pending links while slots are free, at most
    // `most` of them (0: no bound).
    void StartChecks(int most);
    // Done when nothing is pending and nothing runs.
    void FinishWhenIdle();
    // The termination notice of the check `id` (ignored when it is no
    // longer running).
    void ThreadEnded(uint64_t id);
    TCheckThread* FindRunning(uint64_t id) const;
    int FetchesPerTick() const;
    void StopTimer();

    IMainLoop& Loop_;
    TUnCheckedLinks& UnChecked_;
    TCheckedLinks& Checked_;
    TOvelDownload* Project_ = nullptr;
    TCheckSettings Settings_;
    TThreadManagerState State_ = TMSReady;
    std::optional<IMainLoop::TimerId> Timer_;
    std::vector<TRunning> Running_;
    uint64_t NextId_ = 1;
    // Posted notices hold a weak reference, so that a notice arriving after
    // the manager has gone does nothing.
    std::shared_ptr<int> Alive_ = std::make_shared<int>(0);
};

}  // namespace checker
}  // namespace tessarine
