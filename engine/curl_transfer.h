// One libcurl transfer handle (an easy handle) with a multi handle of its own
// that drives it, so that another thread can stop a running transfer at once:
// Interrupt wakes the wait for network activity instead of leaving the stop
// to the next callback, which a silent server may not cause for a long time.
//
// Threads: Easy() and Perform() on the worker thread that runs the transfer;
// Interrupt() and Interrupted() from any thread.
#pragma once

#include <curl/curl.h>

#include <atomic>

namespace tessarine {

class TCurlTransfer {
public:
    // Throws std::runtime_error when libcurl cannot create the handles.
    TCurlTransfer();
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    CURL* Easy() const { return Easy_; }
    // Runs the transfer set up on Easy() to its end. CURLE_ABORTED_BY_CALLBACK
    // once interrupted (also when interrupted before the call).
    CURLcode Perform();

    // Stops the transfer running now and every later Perform.
    void Interrupt();
    bool Interrupted() const { return Interrupted_.load(std::memory_order_acquire); }

    // Most idle connections the handle's pool keeps (when the pool is shared,
    // this bounds the shared pool).
    void SetMaxConnections(long count);

private:
    CURLcode Outcome();

    CURL* Easy_ = nullptr;
    CURLM* Multi_ = nullptr;
    std::atomic<bool> Interrupted_{false};
};

}  // namespace tessarine
