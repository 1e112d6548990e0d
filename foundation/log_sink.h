// One sink for the errors that code catches and cannot hand to anyone: a
// handler that must not stop a crawl, a tree update that failed, a page the
// search could not read. Such errors are not shown where they happen, but
// they are never lost either: every one goes to the process's log sink,
// which the front end chooses (the command line counts them and prints them
// with --verbose; the desktop program keeps the last ones for its log
// window; tests record them to assert that nothing was swallowed).
//
// Threads: every function here may be called on any thread, also inside a
// catch block of a destructor; none of them throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

struct TLogEntry {
    std::string Where;  // the place that caught it, "engine: tree update"
    std::string What;   // the error's own text
};

class ILogSink {
public:
    virtual ~ILogSink() = default;
    // Called on the thread that caught the error; must not throw.
    virtual void Write(const TLogEntry& entry) noexcept = 0;
};

// Keeps the last `capacity` entries in memory. The process's default sink.
class TRecentLog final : public ILogSink {
public:
    explicit TRecentLog(size_t capacity = 200) : Capacity_(capacity) {}
    void Write(const TLogEntry& entry) noexcept override;
    std::vector<TLogEntry> Entries() const;
    void Clear();

private:
    const size_t Capacity_;
    mutable std::mutex Lock_;
    std::deque<TLogEntry> Entries_;
};

// Makes `sink` the process's sink; nullptr restores the default TRecentLog.
// Returns the sink it replaces.
std::shared_ptr<ILogSink> InstallLogSink(std::shared_ptr<ILogSink> sink) noexcept;
// The sink in use now (the default TRecentLog unless one was installed).
std::shared_ptr<ILogSink> CurrentLogSink() noexcept;

// Inside a catch block: records the exception being handled.
void LogCaught(std::string_view where) noexcept;
// Records an error that is not an exception (a failed write, say).
void LogError(std::string_view where, std::string_view what) noexcept;
// How many entries were recorded since the process started, whatever the sink.
uint64_t LoggedErrorCount() noexcept;

// For tests: records into a TRecentLog of its own for its lifetime and puts
// the previous sink back afterwards.
class TLogCapture {
public:
    TLogCapture();
    ~TLogCapture();
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;
    std::vector<TLogEntry> Entries() const { return Log_->Entries(); }

private:
    std::shared_ptr<TRecentLog> Log_;
    std::shared_ptr<ILogSink> Previous_;
};

}  // namespace tessarine
