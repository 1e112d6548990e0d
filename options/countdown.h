// The countdown that precedes an automatic disconnect or exit: it starts at
// 30 seconds, drops by one each second, beeps while the new count is above
// 20 and ends with OK at 0 unless the user ends it first. The front end shows
// it (title, text, "Time left N sec.") and calls Finish for OK or Cancel.
//
// Main thread only; Run drives it from the main loop's one-second timer.
#pragma once

#include <functional>
#include <string>

#include "foundation/main_loop.h"

namespace tessarine {

enum TCountdownKind : uint8_t { ckDisconnect, ckExit };

// What the countdown window shows.
struct TCountdownRequest {
    TCountdownKind Kind = ckDisconnect;
    std::string Title;
    std::string Text;
};

inline constexpr const char* kCountdownCaption = "Shutdown";
inline constexpr const char* kCountdownHeader = "Tessarine is waiting you to act";
inline constexpr const char* kCountdownGroup = "Countdown";
inline constexpr const char* kCountdownHint = "Press Cancel to stop the countdown ";

class TOvelCountdown {
public:
    static constexpr int kStartSeconds = 30;
    // The count after a tick must be above this for a beep.
    static constexpr int kBeepAbove = 20;

    TOvelCountdown() = default;
    TOvelCountdown(const TOvelCountdown&) = delete;
    TOvelCountdown& operator=(const TOvelCountdown&) = delete;

    int Remaining() const { return Remaining_; }
    // "Time left " + the count + " sec."
    std::string StatusText() const;
    bool Finished() const { return Finished_; }
    // OK (true) or Cancel; meaningful once finished.
    bool Result() const { return Result_; }

    // One second passed: the count drops by one, a beep sounds while the new
    // count is above 20, and at 0 the countdown finishes with OK. Nothing
    // happens once finished.
    void Tick();
    // The user pressed OK (true) or Cancel (false); later calls are ignored.
    void Finish(bool ok);

    // Runs the countdown on `loop`'s one-second timer, processing the loop,
    // until it finishes; returns the result. Main thread.
    bool Run(IMainLoop& loop);

    std::function<void()> OnBeep;
    // After every tick and when the countdown finishes.
    std::function<void(const TOvelCountdown& sender)> OnChange;

private:
    int Remaining_ = kStartSeconds;
    bool Finished_ = false;
    bool Result_ = false;
};

}  // namespace tessarine
