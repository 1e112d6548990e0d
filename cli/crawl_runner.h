// Runs one project's crawl to its end on the command line: starts the
// engine, keeps the main loop turning while showing progress, and stops the
// engine when the user presses Ctrl-C (SIGINT) or the process gets SIGTERM,
// so that the caller can save what was fetched. While the runner lives those
// signals only raise a flag, so that a Ctrl-C during the save that follows
// the crawl does not kill the process halfway.
//
// Ownership: refers to the project, the loop and the progress line, which
// outlive it. Main thread only (the loop's thread).
#pragma once

#include <unordered_map>

#include "cli/interrupt_signals.h"
#include "cli/progress.h"
#include "foundation/main_loop.h"
#include "project/project.h"

namespace tessarine::cli {

struct TCrawlResult {
    bool Interrupted = false;
    TCrawlFigures Figures;
};

class TCrawlRunner {
public:
    // How often the loop looks at the interrupt flag and the engine's state.
    static constexpr std::chrono::milliseconds kPoll{50};

    TCrawlRunner(TOvelProject& project, TEventLoop& loop, TProgressLine& progress);
    // Removes the handlers it set on the engine's events.
    ~TCrawlRunner();
    TCrawlRunner(const TCrawlRunner&) = delete;
    TCrawlRunner& operator=(const TCrawlRunner&) = delete;

    // Starts (or resumes) the download and returns when the engine is ready
    // again: everything fetched, or stopped after an interrupt, with the
    // fetches in progress put back into the queue.
    TCrawlResult Run();

    // The project's figures now.
    TCrawlFigures Figures() const;

private:
    TInterruptSignals Signals_;
    TOvelProject& Project_;
    TEventLoop& Loop_;
    TProgressLine& Progress_;
    std::chrono::steady_clock::time_point Started_{};
    int64_t Fetched_ = 0;
    int64_t Bytes_ = 0;
    std::string CurrentURL_;
    std::unordered_map<const TOvelPage*, int64_t> InFlight_;  // bytes of each running fetch
};

}  // namespace tessarine::cli
