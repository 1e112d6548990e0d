/*
 * Counts down by timer ticks until time runs out or the user decides, and the first outcome
 * stands.
 */
#include "options/countdown.h"

#include <chrono>

namespace tessarine {

std::string TOvelCountdown::StatusText() const { return "Time left " + std::to_string(Remaining_) + " sec."; }

void TOvelCountdown::Tick() {
    if (Finished_) return;
    --Remaining_;
    // Starting from 30, this beeps for 29 down to 21, nine times.
    if (Remaining_ > kBeepAbove && OnBeep) OnBeep();
    if (Remaining_ <= 0) {
        Finish(true);
        // Finish has already raised OnChange.
        return;
    }
    if (OnChange) OnChange(*this);
}

void TOvelCountdown::Finish(bool ok) {
    if (Finished_) return;
    Finished_ = true;
    Result_ = ok;
    if (OnChange) OnChange(*this);
}

bool TOvelCountdown::Run(IMainLoop& loop) {
    const IMainLoop::TimerId timer = loop.StartTimer(std::chrono::seconds(1), [this] { Tick(); });
    try {
        loop.ProcessUntil([this] { return Finished_; });
    } catch (...) {
        // The timer's callback captures this, so it must not outlive the call.
        loop.StopTimer(timer);
        throw;
    }
    loop.StopTimer(timer);
    return Result_;
}

}  // namespace tessarine
