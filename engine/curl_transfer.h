// One libcurl transfer handle (an easy handle) with a multi handle of its own
// that drives it, so that another thread can stop a running transfer at once:
// Interrupt wakes the wait for network activity instead of leaving the stop
// to the next callback, which a silent server may not cause for a long time.
//
// A transfer on a share (the engine's connection cache) takes its multi
// handle from a process-wide stock of spare ones and gives it back when it
// ends: a multi handle holds a socket pair for its wake-up, and making and
// closing one per fetch costs several system calls. Such a handle keeps no
// connection of its own (they live in the share). A transfer without a
// share gets a multi handle of its own, freed with it, so that its
// connections are never handed to an unrelated transfer.
//
// Threads: Easy() and Perform() on the worker thread that runs the transfer;
// Interrupt() and Interrupted() from any thread.
#pragma once

#include <curl/curl.h>

#include <atomic>

namespace tessarine {

class TCurlTransfer {
public:
    // `share` (may be null) is set on the easy handle. Throws
    // std::runtime_error when libcurl cannot create the handles.
    explicit TCurlTransfer(CURLSH* share = nullptr);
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

    // Multi handles kept for later transfers on a share (each holds the two
    // sockets of its wake-up); any thread.
    static size_t SpareMultiHandles();

private:
    CURLcode Outcome();

    CURL* Easy_ = nullptr;
    CURLM* Multi_ = nullptr;
    bool SpareMulti_ = false;  // goes back to the stock of spare multi handles
    std::atomic<bool> Interrupted_{false};
};

}  // namespace tessarine
