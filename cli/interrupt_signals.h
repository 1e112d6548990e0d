// Ctrl-C (SIGINT) and SIGTERM during a crawl: while a TInterruptSignals
// object lives, either signal only raises a flag, which the crawl loop polls
// on the main thread to stop the engine and save the project. Nothing else
// runs in the handler (it must be async-signal-safe).
//
// One object at a time in the process; the handlers that were installed
// before come back when it goes. Construct and destroy on the main thread;
// Raised may be read from any thread.
#pragma once

#include <csignal>

namespace tessarine::cli {

class TInterruptSignals {
public:
    TInterruptSignals();
    ~TInterruptSignals();
    TInterruptSignals(const TInterruptSignals&) = delete;
    TInterruptSignals& operator=(const TInterruptSignals&) = delete;

    // Whether SIGINT or SIGTERM arrived since construction.
    static bool Raised();
    // Which one (0 when none).
    static int Signal();

private:
    struct sigaction OldInt_ {};
    struct sigaction OldTerm_ {};
};

}  // namespace tessarine::cli
