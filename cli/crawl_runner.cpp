#include "cli/crawl_runner.h"

namespace tessarine::cli {

TCrawlRunner::TCrawlRunner(TOvelProject& project, TEventLoop& loop, TProgressLine& progress)
    : Project_(project), Loop_(loop), Progress_(progress) {
    TOvelEventHandlers& events = Project_.Engine().Events();
    events.OnStartThread = [this](TComponentInterfaced&, TOvelPage& page, TOvelLink& link) {
        CurrentURL_ = link.URL();
        InFlight_[&page] = 0;
    };
    events.OnWork = [this](TComponentInterfaced&, TOvelPage& page, TOvelWorkMode mode, const TOvelConnectionInfo& info,
                           TOvelLink&) {
        if (mode == wmRead) InFlight_[&page] = info.BytesReceived();
    };
    events.OnJobReady = [this](TComponentInterfaced&, TOvelPage& page, const TBodyBuffer&, TOvelLink& link) {
        ++Fetched_;
        if (link.Size() > 0) Bytes_ += link.Size();
        InFlight_.erase(&page);
    };
    events.OnError = [this](TComponentInterfaced&, TOvelPage& page, int, const std::string&, TOvelLink&) {
        ++Fetched_;
        InFlight_.erase(&page);
    };
}

TCrawlRunner::~TCrawlRunner() {
    TOvelEventHandlers& events = Project_.Engine().Events();
    events.OnStartThread = nullptr;
    events.OnWork = nullptr;
    events.OnJobReady = nullptr;
    events.OnError = nullptr;
}

TCrawlFigures TCrawlRunner::Figures() const {
    TOvelDownload& engine = Project_.Engine();
    TCrawlFigures figures;
    figures.Downloaded = engine.Ready().Count();
    figures.Queued = engine.Queue().Count() + engine.Working().Count();
    figures.Failed = engine.Failed().Count();
    figures.Ignored = engine.Ignored().Count();
    figures.Fetched = Fetched_;
    figures.Bytes = Bytes_;
    for (const auto& [page, bytes] : InFlight_) figures.InFlightBytes += bytes;
    figures.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started_).count();
    figures.CurrentURL = CurrentURL_;
    return figures;
}

TCrawlResult TCrawlRunner::Run() {
    TOvelDownload& engine = Project_.Engine();
    Started_ = std::chrono::steady_clock::now();
    engine.Start();
    const IMainLoop::TimerId display =
        Loop_.StartTimer(TProgressLine::kTerminalInterval, [this] { Progress_.Update(Figures()); });
    TCrawlResult result;
    Loop_.ProcessUntil([&] { return TInterruptSignals::Raised() || engine.State() == edsReady; }, kPoll);
    if (TInterruptSignals::Raised()) {
        result.Interrupted = true;
        Progress_.Message("Interrupted: stopping the download and saving what was fetched...");
        // Stop keeps the loop turning until every fetch has ended; the
        // engine's next tick then makes it ready.
        engine.Stop(CRUser);
        Loop_.ProcessUntil([&] { return engine.State() == edsReady; }, kPoll);
    }
    Loop_.StopTimer(display);
    result.Figures = Figures();
    // The caller's summary follows on a clean line.
    Progress_.Clear();
    return result;
}

}  // namespace tessarine::cli
