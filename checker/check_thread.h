// TCheckThread: the thread that checks one link of a project update. An
// HTTP or HTTPS link is checked by an THTTPChecker; any other link (FTP, a
// mail address) ends at once without a result. The check's Boolean answer
// (the file changed) is the thread's return value.
//
// Ownership: the update's thread manager owns the thread object; the
// TUnCheckedLink it checks belongs to the update's list and outlives the
// thread (it is removed only after the thread has ended). The destructor
// terminates the check and joins the thread.
//
// Threads: construction, Start, Terminate, Wait and destruction on the main
// thread; Terminate also from any thread. OnTerminate runs on the check
// thread as its last step, after Finished() has become true, so it must only
// hand the notice over (post it to the main thread).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "checker/http_checker.h"

namespace tessarine {

class TOvelDownload;

class TCheckThread {
public:
    using TTerminateEvent = std::function<void(TCheckThread& thread)>;

    // `project` is the project the link belongs to (may be null); it
    // outlives the thread.
    TCheckThread(TUnCheckedLink& link, TOvelDownload* project, TCheckSettings settings);
    ~TCheckThread();
    TCheckThread(const TCheckThread&) = delete;
    TCheckThread& operator=(const TCheckThread&) = delete;

    // Runs the check on a new thread.
    void Start();
    // Asks the check to end now; it then ends without a result.
    void Terminate();
    // Joins the thread once it has ended (at once when never started).
    void Wait();

    bool Finished() const { return Finished_.load(std::memory_order_acquire); }
    // The check's answer: true when the file changed (valid once Finished).
    bool ReturnValue() const { return ReturnValue_.load(std::memory_order_acquire); }
    bool Terminated() const { return Terminated_.load(std::memory_order_acquire); }
    TUnCheckedLink& Link() const { return Link_; }
    TOvelDownload* Project() const { return Project_; }

    TTerminateEvent OnTerminate;

    // Whether a link is checked at all: its URL begins with "http://" or
    // "https://" (without regard to case).
    static bool IsCheckable(const TOvelLink& link);

private:
    void Execute();

    TUnCheckedLink& Link_;
    TOvelDownload* Project_;
    std::mutex CheckerMutex_;  // guards Checker_ against Terminate
    std::unique_ptr<TBaseChecker> Checker_;
    TCheckSettings Settings_;
    std::atomic<bool> ReturnValue_{false};
    std::atomic<bool> Finished_{false};
    std::atomic<bool> Terminated_{false};
    std::thread Thread_;
};

}  // namespace tessarine
