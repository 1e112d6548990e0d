#include "cli/interrupt_signals.h"

namespace tessarine::cli {
namespace {

volatile std::sig_atomic_t RaisedSignal = 0;

extern "C" void OnInterrupt(int signal) { RaisedSignal = signal; }

}  // namespace

TInterruptSignals::TInterruptSignals() {
    RaisedSignal = 0;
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

bool TInterruptSignals::Raised() { return RaisedSignal != 0; }

int TInterruptSignals::Signal() { return RaisedSignal; }

}  // namespace tessarine::cli
