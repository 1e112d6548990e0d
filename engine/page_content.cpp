// TOvelContent: the analysis of a fetch page on its content thread.
#include <stdexcept>

#include "engine/page_analyzer.h"
#include "foundation/log_sink.h"

namespace tessarine {

TOvelContent::TOvelContent() = default;

TOvelContent::~TOvelContent() {
    // Set before Abort so that the ending thread raises no further events. The join must come
    // before the members go, as RunThread uses them until its end.
    Quiet_.store(true, std::memory_order_release);
    Abort();
    Wait();
}

template <class Handler, class... Args>
void TOvelContent::Raise(const Handler& handler, Args&&... args) {
    if (!handler || Quiet_.load(std::memory_order_acquire)) return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (...) {
        LogCaught("engine: page content handler");
        // A handler's failure must not take the content thread down.
    }
}

void TOvelContent::Analyze(std::string input) { Start(std::move(input), TOvelConnectionThread::tsNow); }

void TOvelContent::AnalyzeAfterThisTask(std::string input) {
    Start(std::move(input), TOvelConnectionThread::tsAfterThisTask);
}

void TOvelContent::SetPriority(TThreadPriority priority) {
    Priority_ = priority;
    if (Thread_) Thread_->SetPriority(priority);
}

void TOvelContent::Start(std::string input, TOvelConnectionThread::TStart start) {
    // StopQuietly joins the content thread, and a thread cannot join itself.
    if (OnContentThread()) throw std::logic_error("An analysis cannot be started from the events of an analysis");
    // The old thread reads Input_ and fills the list, so it must have ended before either is
    // replaced.
    StopQuietly();
    Input_ = std::move(input);
    HasInput_ = true;
    Links().Clear();
    Aborted_.store(false, std::memory_order_relaxed);
    {
        std::lock_guard lock(Outcome_);
        Settled_ = false;
    }
    // Set before the thread exists: set later, it could overwrite the false that a quick analysis
    // stores at its end.
    Running_.store(true, std::memory_order_release);
    try {
        Thread_ = std::make_unique<TOvelConnectionThread>([this] { RunThread(); }, Priority_, start);
    } catch (...) {
        Running_.store(false, std::memory_order_release);
        throw;
    }
}

void TOvelContent::RunThread() {
    ContentThread_.store(std::this_thread::get_id());
    Raise(OnAnalyzeStart);
    bool failed = false;
    try {
        TOvelHTMLElements::Analyze(Input_);
    } catch (...) {
        LogCaught("engine: page analysis");
        failed = true;  // out of memory on a huge page: ends as aborted
    }
    // An Abort from within this event still counts, as the outcome is not settled yet.
    if (!failed && !Aborted_.load(std::memory_order_acquire)) Raise(OnAnalyzed, Links());
    bool done;
    {
        // Decides the outcome once: after Settled_ is set, Abort has no effect. The last event is
        // raised outside the lock, so its handler may call Abort.
        std::lock_guard lock(Outcome_);
        done = !failed && !Aborted_.load(std::memory_order_relaxed);
        Settled_ = true;
    }
    if (done) {
        Raise(OnDone, TakeOutput());
    } else {
        Raise(OnAborted);
    }
    Running_.store(false, std::memory_order_release);
    ContentThread_.store(std::thread::id());
}

void TOvelContent::Abort() {
    std::lock_guard lock(Outcome_);
    if (Running() && !Settled_) Aborted_.store(true, std::memory_order_release);
}

void TOvelContent::Wait() {
    if (Thread_ && !OnContentThread()) Thread_->Join();
}

void TOvelContent::StopQuietly() {
    if (!Thread_) return;
    Quiet_.store(true, std::memory_order_release);
    Abort();
    Thread_->Join();
    // Lowered only after the join, so no event of the replaced analysis gets through.
    Quiet_.store(false, std::memory_order_release);
}

void TOvelContent::SetBase(const std::string& url) {
    if (url == Page()) return;
    if (OnContentThread()) throw std::logic_error("The base of an analysis cannot change from its events");
    StopQuietly();
    SetPage(url);
    // The text moves into the by-value parameter and Start moves it back into Input_, so a large
    // page is not copied.
    if (HasInput_) Analyze(std::move(Input_));
}

}  // namespace tessarine
