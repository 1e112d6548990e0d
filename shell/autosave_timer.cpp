#include "shell/autosave_timer.h"

#include <cmath>

#include "foundation/regional_settings.h"

namespace tessarine {

TAutoSaveTimer::TAutoSaveTimer(TAutoSave& policy, TOvelDocument& document, IMainLoop& loop,
                               std::function<double()> clock, std::chrono::milliseconds minute)
    : Policy_(policy), Document_(document), Loop_(loop), Clock_(std::move(clock)), Minute_(minute) {
    Policy_.SetDocument(&Document_);
    Policy_.OnActiveChange = [this](TAutoSave&, bool active) {
        if (active) {
            // The policy stamped its own clock; ours is the one ticks compare with.
            Policy_.SetLastSave(Now());
            Start();
        } else {
            Stop();
        }
    };
    Policy_.OnIntervalChange = [this](TAutoSave&, int32_t) {
        if (Running()) {
            Stop();
            Start();
        }
    };
    if (Policy_.Active()) Start();
}

TAutoSaveTimer::~TAutoSaveTimer() {
    Stop();
    Policy_.OnActiveChange = nullptr;
    Policy_.OnIntervalChange = nullptr;
    Policy_.SetDocument(nullptr);
}

double TAutoSaveTimer::Now() const { return Clock_ ? Clock_() : NowAsDays(); }

void TAutoSaveTimer::Start() {
    Stop();
    // A zero or negative interval would make the timer spin; a minute is
    // the shortest period.
    const int minutes = Policy_.Interval() > 0 ? Policy_.Interval() : 1;
    Timer_ = Loop_.StartTimer(Minute_ * minutes, [this]() { Tick(); });
}

void TAutoSaveTimer::Stop() {
    if (Timer_ == 0) return;
    Loop_.StopTimer(Timer_);
    Timer_ = 0;
}

void TAutoSaveTimer::Tick() {
    // The timer is off while the question is open, so that ticks do not pile
    // up behind it; the question answers itself after 30 seconds anyway.
    const bool wasRunning = Running();
    Stop();
    constexpr double kMinutesPerDay = 24 * 60;
    // A little slack against rounding of the day fraction.
    const double minutes = std::floor((Now() - Policy_.LastSave()) * kMinutesPerDay + 1e-6);
    if (Policy_.Enabled() && Policy_.Document() != nullptr && minutes >= Policy_.Interval() &&
        Document_.Status() == dsReady) {
        bool save = true;
        if (Policy_.Confirmation()) {
            int32_t answer = 0;
            bool confirmation = Policy_.Confirmation();
            bool enabled = Policy_.Enabled();
            if (Policy_.OnAutoSaveEvent) Policy_.OnAutoSaveEvent(Policy_, answer, confirmation, enabled);
            Policy_.SetConfirmation(confirmation);
            Policy_.SetEnabled(enabled);
            save = answer == 6;
        }
        if (save) {
            const bool saved = Document_.Save(true);
            // A failed save waits a whole interval too before the next try.
            Policy_.SetLastSave(Now());
            if (OnSaved) OnSaved(saved);
        }
    }
    if (wasRunning && Policy_.Active()) Start();
}

}  // namespace tessarine
