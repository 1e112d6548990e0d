#include "foundation/log_sink.h"

#include <atomic>
#include <exception>
#include <stdexcept>

namespace tessarine {

namespace {

std::atomic<uint64_t> Logged{0};

// The sink behind a mutex rather than an atomic shared_ptr: installing is
// rare, and a writer only holds the lock to copy the pointer.
struct TSinkSlot {
    std::mutex Lock;
    std::shared_ptr<ILogSink> Sink = std::make_shared<TRecentLog>();
};

TSinkSlot& Slot() {
    static TSinkSlot* slot = new TSinkSlot;  // never destroyed: threads may log during exit
    return *slot;
}

std::string DescribeCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an exception of an unknown type";
    }
}

}  // namespace

void TRecentLog::Write(const TLogEntry& entry) noexcept {
    try {
        std::lock_guard<std::mutex> hold(Lock_);
        if (Entries_.size() == Capacity_ && !Entries_.empty()) Entries_.pop_front();
        if (Capacity_ > 0) Entries_.push_back(entry);
    } catch (...) {
        // Out of memory while logging: the count below still says it happened.
    }
}

std::vector<TLogEntry> TRecentLog::Entries() const {
    std::lock_guard<std::mutex> hold(Lock_);
    return {Entries_.begin(), Entries_.end()};
}

void TRecentLog::Clear() {
    std::lock_guard<std::mutex> hold(Lock_);
    Entries_.clear();
}

std::shared_ptr<ILogSink> InstallLogSink(std::shared_ptr<ILogSink> sink) noexcept {
    if (!sink) sink = std::make_shared<TRecentLog>();
    std::lock_guard<std::mutex> hold(Slot().Lock);
    std::swap(Slot().Sink, sink);
    return sink;
}

std::shared_ptr<ILogSink> CurrentLogSink() noexcept {
    std::lock_guard<std::mutex> hold(Slot().Lock);
    return Slot().Sink;
}

void LogError(std::string_view where, std::string_view what) noexcept {
    Logged.fetch_add(1, std::memory_order_relaxed);
    try {
        const std::shared_ptr<ILogSink> sink = CurrentLogSink();
        if (sink) sink->Write(TLogEntry{std::string(where), std::string(what)});
    } catch (...) {
        // Counted above; nothing more can be done without memory.
    }
}

void LogCaught(std::string_view where) noexcept {
    std::string what;
    try {
        what = std::current_exception() ? DescribeCurrentException() : "no exception is being handled";
    } catch (...) {
    }
    LogError(where, what);
}

uint64_t LoggedErrorCount() noexcept { return Logged.load(std::memory_order_relaxed); }

TLogCapture::TLogCapture() : Log_(std::make_shared<TRecentLog>(10000)), Previous_(InstallLogSink(Log_)) {}

TLogCapture::~TLogCapture() { InstallLogSink(Previous_); }

}  // namespace tessarine
