#include "cli/interrupt_signals.h"

#include <atomic>

namespace tessarine::cli {
namespace {

// The handler may run on any thread of the process while the main thread
// polls: a lock-free atomic is both async-signal-safe and free of a data race
// (a volatile sig_atomic_t is only the first).
std::atomic<int> RaisedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnInterrupt(int signal) { RaisedSignal.store(signal); }

}  // namespace

TInterruptSignals::TInterruptSignals() {
    RaisedSignal.store(0);
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the loop polls the flag itself.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &OldInt_);
    sigaction(SIGTERM, &action, &OldTerm_);
}

TInterruptSignals::~TInterruptSignals() {
    sigaction(SIGINT, &OldInt_, nullptr);
    sigaction(SIGTERM, &OldTerm_, nullptr);
}

bool TInterruptSignals::Raised() { return RaisedSignal.load() != 0; }

int TInterruptSignals::Signal() { return RaisedSignal.load(); }

}  // namespace tessarine::cli
