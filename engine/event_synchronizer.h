// TOvelEventSynchronizer: the queue through which a download engine tells
// its user interface what happens. Producers on any thread append event
// objects (engine/engine_events.h); one delivery thread per engine has the
// main thread execute everything queued so far as one batch, in arrival
// order, through IMainLoop::Send.
//
// Batching: an append wakes the delivery thread unless a wake-up is already
// pending, so a burst of events produced while the main thread is busy is
// delivered in one batch, not one wake-up each. Progress events (OnWork)
// wake nobody: they ride with the next batch that another event wakes.
//
// Ownership: owned by the engine; owns the queued events and its thread.
// Events still queued when it is destroyed are freed unexecuted.
//
// Threads: the queueing operations from any thread; `Handlers` is set and
// read on the main thread; destroy it on the main thread (the destructor
// keeps the main loop running while the delivery thread finishes a Send).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/engine_events.h"
#include "foundation/main_loop.h"

namespace tessarine {

class TOvelEventSynchronizer {
public:
    // `sender` (the engine) and `mainLoop` outlive the synchronizer.
    TOvelEventSynchronizer(TComponentInterfaced& sender, IMainLoop& mainLoop);
    ~TOvelEventSynchronizer();
    TOvelEventSynchronizer(const TOvelEventSynchronizer&) = delete;
    TOvelEventSynchronizer& operator=(const TOvelEventSynchronizer&) = delete;

    TOvelEventHandlers Handlers;

    // Kinds 1, 3, 5, 7, 9, 11.
    void NewLink(TOvelEventKind kind, TOvelBaseLinks& list, TOvelLink& link);
    // Kinds 2, 4, 6, 8, 10, 12: the event takes the link over.
    void DelLink(TOvelEventKind kind, TOvelBaseLinks& list, std::unique_ptr<TOvelLink> link);
    void StartThread(TOvelPage& page, TOvelLink& link);
    void Status(TOvelPage& page, TOvelConnectionStatus status, std::string text, TOvelLink& link);
    // Queued without a wake-up.
    void Work(TOvelPage& page, TOvelWorkMode mode, std::unique_ptr<TOvelConnectionInfo> info, TOvelLink& link);
    void FetchStart(TOvelPage& page, TOvelLink& link);
    void FetchProgress(TOvelPage& page, int percent, TOvelLink& link);
    void FetchEnd(TOvelPage& page, TOvelBaseLinks& links, TOvelLink& link);
    // Kinds 19 and 20 take the page over (`link` is the page's), a job end
    // also the stored content.
    void Error(std::unique_ptr<TOvelPage> page, int code, std::string message, TOvelLink& link);
    // The stored content is shared with the document, which may still be
    // writing it.
    void JobEnd(std::unique_ptr<TOvelPage> page, std::shared_ptr<const TBodyBuffer> stream, TOvelLink& link);
    void State(TOvelState state);

    // Any event, with or without a wake-up.
    void Append(std::unique_ptr<TOvelBaseEvent> event, bool wake = true);

    // Batches delivered so far, and events waiting; any thread.
    uint64_t BatchCount() const { return Batches_.load(); }
    size_t Pending() const;

private:
    void DeliveryLoop();
    // Main thread: executes and frees every event queued up to now.
    void DeliverBatch();

    TComponentInterfaced& Sender_;
    IMainLoop& MainLoop_;

    mutable std::mutex Mutex_;
    std::condition_variable Wake_;
    std::deque<std::unique_ptr<TOvelBaseEvent>> Queue_;  // under Mutex_
    bool WakePending_ = false;                           // under Mutex_
    bool Terminated_ = false;                            // under Mutex_
    std::atomic<bool> Stopping_{false};
    std::atomic<bool> ThreadDone_{false};
    std::atomic<uint64_t> Batches_{0};
    std::thread Thread_;
};

}  // namespace tessarine
