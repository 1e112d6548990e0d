// TAutoSaveTimer: the timer of one project's auto-save policy (TAutoSave).
// It runs exactly while the policy is active (the engine makes it active
// while it downloads), ticks once per interval and saves the bound document
// in the automatic mode when a whole interval has passed since the last save
// and the document is idle, asking first through the policy's
// OnAutoSaveEvent when confirmation is on (6 means yes).
//
// Ownership: attaches itself to the policy's OnActiveChange and
// OnIntervalChange for its lifetime; the policy, the document and the loop
// outlive it. Threads: the main thread only.
#pragma once

#include <chrono>
#include <functional>

#include "foundation/main_loop.h"
#include "document/document.h"
#include "settings/settings_general.h"

namespace tessarine {

class TAutoSaveTimer {
public:
    // `clock` gives the time in days since 1899-12-30 (the policy's
    // LastSave unit); `minute` is the length of a minute of the timer's
    // period (tests shorten it and drive `clock` themselves).
    TAutoSaveTimer(TAutoSave& policy, TOvelDocument& document, IMainLoop& loop,
                   std::function<double()> clock = {},
                   std::chrono::milliseconds minute = std::chrono::minutes(1));
    ~TAutoSaveTimer();
    TAutoSaveTimer(const TAutoSaveTimer&) = delete;
    TAutoSaveTimer& operator=(const TAutoSaveTimer&) = delete;

    bool Running() const { return Timer_ != 0; }
    // One tick of the timer (the loop calls it).
    void Tick();

    // Raised after each automatic save with its outcome.
    std::function<void(bool saved)> OnSaved;

private:
    void Start();
    void Stop();
    double Now() const;

    TAutoSave& Policy_;
    TOvelDocument& Document_;
    IMainLoop& Loop_;
    std::function<double()> Clock_;
    std::chrono::milliseconds Minute_;
    IMainLoop::TimerId Timer_ = 0;
};

}  // namespace tessarine
