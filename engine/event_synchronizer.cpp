#include "engine/event_synchronizer.h"

#include <utility>
#include <vector>

#include "engine/fetch_page.h"
#include "foundation/worker_pool.h"
#include "foundation/log_sink.h"

namespace tessarine {

TOvelEventSynchronizer::TOvelEventSynchronizer(TComponentInterfaced& sender, IMainLoop& mainLoop)
    : Sender_(sender), MainLoop_(mainLoop) {
    Thread_ = std::thread([this] { DeliveryLoop(); });
}

TOvelEventSynchronizer::~TOvelEventSynchronizer() {
    Stopping_ = true;
    {
        std::lock_guard lock(Mutex_);
        Terminated_ = true;
    }
    Wake_.notify_all();
    // The delivery thread may be waiting in Send for the main thread: keep
    // the loop running until it has come back (its batch then executes
    // nothing, as Stopping_ is set).
    if (MainLoop_.IsMainThread()) MainLoop_.ProcessUntil([this] { return ThreadDone_.load(); });
    Thread_.join();
    std::deque<std::unique_ptr<TOvelBaseEvent>> unexecuted;
    {
        std::lock_guard lock(Mutex_);
        unexecuted.swap(Queue_);
    }
    // Freed outside the lock: a page joins its threads, which may be queueing.
    unexecuted.clear();
}

void TOvelEventSynchronizer::Append(std::unique_ptr<TOvelBaseEvent> event, bool wake) {
    bool notify = false;
    {
        std::lock_guard lock(Mutex_);
        Queue_.push_back(std::move(event));
        if (wake && !WakePending_) {
            WakePending_ = true;
            notify = true;
        }
    }
    if (notify) Wake_.notify_one();
}

size_t TOvelEventSynchronizer::Pending() const {
    std::lock_guard lock(Mutex_);
    return Queue_.size();
}

void TOvelEventSynchronizer::DeliveryLoop() {
    NameThisThread("engine events");
    for (;;) {
        {
            std::unique_lock lock(Mutex_);
            Wake_.wait(lock, [this] { return WakePending_ || Terminated_; });
            if (Terminated_) break;
            // Cleared before the batch is taken: an event appended from now
            // on wakes the thread again for the next batch.
            WakePending_ = false;
        }
        bool delivered = false;
        try {
            delivered = MainLoop_.Send([this] { DeliverBatch(); });
        } catch (...) {
            delivered = true;  // DeliverBatch swallows handler errors; nothing else can throw here
        }
        if (!delivered) break;  // the main loop has shut down
    }
    ThreadDone_ = true;
}

void TOvelEventSynchronizer::DeliverBatch() {
    if (Stopping_) return;
    std::deque<std::unique_ptr<TOvelBaseEvent>> batch;
    {
        std::lock_guard lock(Mutex_);
        batch.swap(Queue_);
    }
    ++Batches_;
    for (auto& event : batch) {
        try {
            event->Execute(Sender_, Handlers);
        } catch (...) {
            LogCaught("engine: event handler");
            // One failing handler must not hold up the rest of the batch.
        }
        event.reset();
    }
}

void TOvelEventSynchronizer::NewLink(TOvelEventKind kind, TOvelBaseLinks& list, TOvelLink& link) {
    Append(std::make_unique<TOvelEventNewLink>(kind, list, link));
}

void TOvelEventSynchronizer::DelLink(TOvelEventKind kind, TOvelBaseLinks& list, std::unique_ptr<TOvelLink> link) {
    Append(std::make_unique<TOvelEventDelLink>(kind, list, std::move(link)));
}

void TOvelEventSynchronizer::StartThread(TOvelPage& page, TOvelLink& link) {
    Append(std::make_unique<TOvelEventStartThread>(page, link));
}

void TOvelEventSynchronizer::Status(TOvelPage& page, TOvelConnectionStatus status, std::string text,
                                    TOvelLink& link) {
    Append(std::make_unique<TOvelEventDownloadStatus>(page, status, std::move(text), link));
}

void TOvelEventSynchronizer::Work(TOvelPage& page, TOvelWorkMode mode, std::unique_ptr<TOvelConnectionInfo> info,
                                  TOvelLink& link) {
    Append(std::make_unique<TOvelEventWork>(page, mode, std::move(info), link), false);
}

void TOvelEventSynchronizer::FetchStart(TOvelPage& page, TOvelLink& link) {
    Append(std::make_unique<TOvelEventFetchStart>(page, link));
}

void TOvelEventSynchronizer::FetchProgress(TOvelPage& page, int percent, TOvelLink& link) {
    Append(std::make_unique<TOvelEventFetchProgress>(page, percent, link));
}

void TOvelEventSynchronizer::FetchEnd(TOvelPage& page, TOvelBaseLinks& links, TOvelLink& link) {
    Append(std::make_unique<TOvelEventFetchEnd>(page, links, link));
}

void TOvelEventSynchronizer::Error(std::unique_ptr<TOvelPage> page, int code, std::string message,
                                   TOvelLink& link) {
    Append(std::make_unique<TOvelEventError>(std::move(page), code, std::move(message), link));
}

void TOvelEventSynchronizer::JobEnd(std::unique_ptr<TOvelPage> page, std::shared_ptr<const TBodyBuffer> stream,
                                    TOvelLink& link) {
    Append(std::make_unique<TOvelEventJobEnd>(std::move(page), std::move(stream), link));
}

void TOvelEventSynchronizer::State(TOvelState state) { Append(std::make_unique<TOvelEventState>(state)); }

}  // namespace tessarine
