// The connections of the loop-back server that wait for a request: new ones
// and kept-alive ones between requests. A client that opens connections and
// sends its headers a line at a time would otherwise hold them for as long
// as it likes (every line restarts the idle time-out) and, with enough of
// them, keep every other client out. So a waiting connection is closed once
// it has waited longer than the header deadline, and a connection that takes
// the server to its cap closes the one that has waited longest (kept-alive
// ones first, then new ones) to make room. Connections busy with a request
// are never touched.
//
// Closing is a shutdown of the connection's socket; the server library then
// ends the connection on its own thread as if the client had gone. The
// library reports a connection closed before it closes the socket, and the
// shutdown happens under the same lock as that report, so a socket number
// the system has handed to someone else is never touched.
//
// Threads: the notifications come from the server's threads, any of them; a
// watchdog thread of its own runs from construction to destruction.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace tessarine {

class TConnectionWatch {
public:
    TConnectionWatch(std::chrono::milliseconds headerDeadline, size_t cap);
    ~TConnectionWatch();
    TConnectionWatch(const TConnectionWatch&) = delete;
    TConnectionWatch& operator=(const TConnectionWatch&) = delete;

    // A connection (identified by `key`) on socket `fd` was accepted.
    void Opened(const void* key, int fd);
    // Its request's headers are in: busy until RequestDone.
    void RequestBegun(const void* key);
    // Its reply went out; it waits for the next request.
    void RequestDone(const void* key);
    // It is closed; its socket must not be touched any more.
    void Closed(const void* key);

private:
    struct TEntry {
        int Fd = -1;
        bool Busy = false;
        bool Served = false;  // has answered a request: kept alive
        std::chrono::steady_clock::time_point Since;
    };
    void Watch();
    // Shuts down the waiting connection that should go first, never
    // `spared`; false when every other connection is busy.
    bool ShedOneLocked(const void* spared);

    const std::chrono::milliseconds Deadline_;
    const size_t Cap_;
    std::mutex Mutex_;
    std::condition_variable Wake_;
    std::unordered_map<const void*, TEntry> Entries_;
    bool Stopping_ = false;
    std::thread Watchdog_;  // last: starts when the rest is ready
};

}  // namespace tessarine
