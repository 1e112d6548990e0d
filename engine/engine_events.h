// The events a download engine tells its user interface: every list change,
// fetch start, status, progress, analysis, failure and end, and every change
// of the engine's state. Each notification is an event object queued by the
// engine's TOvelEventSynchronizer and executed later on the main thread,
// where it calls the matching handler (the engine's published event).
//
// Ownership: an event that reports a removal from a list owns the removed
// link; the events that report the end of a fetch (failure, job end) own the
// fetch page (with its own copy of the link it fetched) and, for a job end,
// the stored content. They free them after their handler ran (or
// unexecuted, when the engine goes first), on the main thread; handlers must
// not keep them beyond the call. Other events refer to objects that are kept
// alive at least until they have been delivered: a list's own link stays
// alive in the removal event queued after it, a page in its end event.
//
// Threads: events are created on any thread, executed and freed on the main
// thread. The handlers are set and called on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/connection_info.h"
#include "engine/links.h"
#include "foundation/body_buffer.h"
#include "foundation/interfaced.h"

namespace tessarine {

class TOvelPage;
class TOvelEventSynchronizer;

enum TOvelState : uint8_t { edsReady = 0, edsDownload = 1, edsCancel = 2, edsLoading = 3, edsSaving = 4 };

// The event kinds; the codes are part of the interface.
enum TOvelEventKind : uint8_t {
    ekInternal = 0,  // a step of the engine's own that must run after the events before it
    ekNewQueue = 1,
    ekDelQueue = 2,
    ekNewReady = 3,
    ekDelReady = 4,
    ekNewFailed = 5,
    ekDelFailed = 6,
    ekNewWorking = 7,
    ekDelWorking = 8,
    ekNewEmail = 9,
    ekDelEmail = 10,
    ekNewIgnored = 11,
    ekDelIgnored = 12,
    ekStartThread = 13,
    ekStatus = 14,
    ekWork = 15,
    ekFetchStart = 16,
    ekFetchProgress = 17,
    ekFetchEnd = 18,
    ekError = 19,
    ekJobEnd = 20,
    ekState = 21,
};

// The handler types; `sender` is the engine.
using TLinksEvent = std::function<void(TComponentInterfaced& sender, TOvelBaseLinks& list, TOvelLink& link)>;
using TOnStartThreadEvent = std::function<void(TComponentInterfaced& sender, TOvelPage& page, TOvelLink& link)>;
using TOvelHTTPStatus = std::function<void(TComponentInterfaced& sender, TOvelPage& page,
                                           TOvelConnectionStatus status, const std::string& text, TOvelLink& link)>;
using TOvelHTTPWork = std::function<void(TComponentInterfaced& sender, TOvelPage& page, TOvelWorkMode mode,
                                         const TOvelConnectionInfo& info, TOvelLink& link)>;
using TOvelFetchBegin = std::function<void(TComponentInterfaced& sender, TOvelPage& page, TOvelLink& link)>;
using TOvelFetchProgress =
    std::function<void(TComponentInterfaced& sender, TOvelPage& page, int percent, TOvelLink& link)>;
using TOvelFetchEnd =
    std::function<void(TComponentInterfaced& sender, TOvelPage& page, TOvelBaseLinks& links, TOvelLink& link)>;
using TOvelHTTPError = std::function<void(TComponentInterfaced& sender, TOvelPage& page, int code,
                                          const std::string& message, TOvelLink& link)>;
// `stream` is the stored content of the fetch (in a file when large).
using TOvelJobEnd = std::function<void(TComponentInterfaced& sender, TOvelPage& page, const TBodyBuffer& stream,
                                       TOvelLink& link)>;
// `link` is always null.
using TOvelOnStateEvent = std::function<void(TComponentInterfaced& sender, TOvelState state, TOvelLink* link)>;

// The published events of an engine, kept by its synchronizer.
struct TOvelEventHandlers {
    TLinksEvent OnNewQueue, OnDelQueue, OnNewReady, OnDelReady, OnNewFailed, OnDelFailed;
    TLinksEvent OnNewWorking, OnDelWorking, OnNewEmail, OnDelEmail, OnNewIgnored, OnDelIgnored;
    TOnStartThreadEvent OnStartThread;
    TOvelHTTPStatus OnStatus;
    TOvelHTTPWork OnWork;
    TOvelFetchBegin OnFetchStart;
    TOvelFetchProgress OnFetchProgress;
    TOvelFetchEnd OnFetchEnd;
    TOvelHTTPError OnError;
    TOvelJobEnd OnJobReady;
    TOvelOnStateEvent OnStateChange;

    // The list handler of kinds 1 to 12.
    const TLinksEvent& ForListKind(TOvelEventKind kind) const;
};

class TOvelBaseEvent {
public:
    TOvelBaseEvent(TOvelEventKind kind, TOvelLink* link) : Kind_(kind), Link_(link) {}
    virtual ~TOvelBaseEvent();
    TOvelBaseEvent(const TOvelBaseEvent&) = delete;
    TOvelBaseEvent& operator=(const TOvelBaseEvent&) = delete;

    // Calls the handler of the event's kind, when set.
    virtual void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) = 0;

    TOvelEventKind Kind() const { return Kind_; }
    TOvelLink* Link() const { return Link_; }

private:
    TOvelEventKind Kind_;
    TOvelLink* Link_;
};

// Kinds 1, 3, 5, 7, 9, 11: the list's own link.
class TOvelEventNewLink final : public TOvelBaseEvent {
public:
    TOvelEventNewLink(TOvelEventKind kind, TOvelBaseLinks& list, TOvelLink& link)
        : TOvelBaseEvent(kind, &link), List_(list) {}
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;

private:
    TOvelBaseLinks& List_;
};

// Kinds 2, 4, 6, 8, 10, 12: the removed link, owned by the event.
class TOvelEventDelLink final : public TOvelBaseEvent {
public:
    TOvelEventDelLink(TOvelEventKind kind, TOvelBaseLinks& list, std::unique_ptr<TOvelLink> link);
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;

private:
    TOvelBaseLinks& List_;
    std::unique_ptr<TOvelLink> Owned_;
};

// The events of one fetch in progress; the page outlives them.
class TOvelPageEvent : public TOvelBaseEvent {
public:
    TOvelPageEvent(TOvelEventKind kind, TOvelPage& page, TOvelLink& link) : TOvelBaseEvent(kind, &link), Page_(page) {}

protected:
    TOvelPage& Page() const { return Page_; }

private:
    TOvelPage& Page_;
};

class TOvelEventStartThread final : public TOvelPageEvent {
public:
    TOvelEventStartThread(TOvelPage& page, TOvelLink& link) : TOvelPageEvent(ekStartThread, page, link) {}
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;
};

class TOvelEventDownloadStatus final : public TOvelPageEvent {
public:
    TOvelEventDownloadStatus(TOvelPage& page, TOvelConnectionStatus status, std::string text, TOvelLink& link)
        : TOvelPageEvent(ekStatus, page, link), Status_(status), Text_(std::move(text)) {}
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;

private:
    TOvelConnectionStatus Status_;
    std::string Text_;
};

class TOvelEventWork final : public TOvelPageEvent {
public:
    TOvelEventWork(TOvelPage& page, TOvelWorkMode mode, std::unique_ptr<TOvelConnectionInfo> info, TOvelLink& link)
        : TOvelPageEvent(ekWork, page, link), Mode_(mode), Info_(std::move(info)) {}
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;

private:
    TOvelWorkMode Mode_;
    std::unique_ptr<TOvelConnectionInfo> Info_;
};

class TOvelEventFetchStart final : public TOvelPageEvent {
public:
    TOvelEventFetchStart(TOvelPage& page, TOvelLink& link) : TOvelPageEvent(ekFetchStart, page, link) {}
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;
};

class TOvelEventFetchProgress final : public TOvelPageEvent {
public:
    TOvelEventFetchProgress(TOvelPage& page, int percent, TOvelLink& link)
        : TOvelPageEvent(ekFetchProgress, page, link), Percent_(percent) {}
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;

private:
    int Percent_;
};

class TOvelEventFetchEnd final : public TOvelPageEvent {
public:
    TOvelEventFetchEnd(TOvelPage& page, TOvelBaseLinks& links, TOvelLink& link)
        : TOvelPageEvent(ekFetchEnd, page, link), Links_(links) {}
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;

private:
    TOvelBaseLinks& Links_;
};

// Kinds 19 and 20: the end of a fetch; own the page, whose link is `link`.
class TOvelPageEndEvent : public TOvelBaseEvent {
public:
    TOvelPageEndEvent(TOvelEventKind kind, std::unique_ptr<TOvelPage> page, TOvelLink& link);
    ~TOvelPageEndEvent() override;

protected:
    TOvelPage& Page() const { return *Page_; }

private:
    std::unique_ptr<TOvelPage> Page_;
};

class TOvelEventError final : public TOvelPageEndEvent {
public:
    TOvelEventError(std::unique_ptr<TOvelPage> page, int code, std::string message, TOvelLink& link)
        : TOvelPageEndEvent(ekError, std::move(page), link),
          Code_(code),
          Message_(std::move(message)) {}
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;

private:
    int Code_;
    std::string Message_;
};

class TOvelEventJobEnd final : public TOvelPageEndEvent {
public:
    TOvelEventJobEnd(std::unique_ptr<TOvelPage> page, std::shared_ptr<const TBodyBuffer> stream, TOvelLink& link)
        : TOvelPageEndEvent(ekJobEnd, std::move(page), link), Stream_(std::move(stream)) {}
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;

private:
    std::shared_ptr<const TBodyBuffer> Stream_;  // never null
};

class TOvelEventState final : public TOvelBaseEvent {
public:
    explicit TOvelEventState(TOvelState state) : TOvelBaseEvent(ekState, nullptr), State_(state) {}
    void Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) override;

private:
    TOvelState State_;
};

}  // namespace tessarine
