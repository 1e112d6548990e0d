/*
 * Hands the data stored in each event object to the matching handler. The synchronizer calls
 * Execute on the main thread; the event picks its handler from the shared handler set, skips it
 * when unset, and otherwise passes the engine, its own payload and the link. List events choose
 * the handler by their kind, while the other event classes are each tied to one handler.
 */
#include "engine/engine_events.h"

#include "engine/fetch_page.h"

namespace tessarine {

// Returns a reference, so the std::function is not copied for each event. The default branch
// serves ekDelIgnored but also takes kinds outside 1 to 12: ekState (21) would yield OnDelIgnored,
// so callers must pass list kinds only.
const TLinksEvent& TOvelEventHandlers::ForListKind(TOvelEventKind kind) const {
    switch (kind) {
        case ekNewQueue: return OnNewQueue;
        case ekDelQueue: return OnDelQueue;
        case ekNewReady: return OnNewReady;
        case ekDelReady: return OnDelReady;
        case ekNewFailed: return OnNewFailed;
        case ekDelFailed: return OnDelFailed;
        case ekNewWorking: return OnNewWorking;
        case ekDelWorking: return OnDelWorking;
        case ekNewEmail: return OnNewEmail;
        case ekDelEmail: return OnDelEmail;
        case ekNewIgnored: return OnNewIgnored;
        default: return OnDelIgnored;
    }
}

TOvelBaseEvent::~TOvelBaseEvent() = default;

void TOvelEventNewLink::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    const TLinksEvent& handler = handlers.ForListKind(Kind());
    // An empty std::function throws std::bad_function_call when called, hence the test before the
    // call.
    if (handler) handler(sender, List_, *Link());
}

// The base class is initialized before Owned_, so link.get() is read while `link` still holds the
// object; after the move it would be null.
TOvelEventDelLink::TOvelEventDelLink(TOvelEventKind kind, TOvelBaseLinks& list, std::unique_ptr<TOvelLink> link)
    : TOvelBaseEvent(kind, link.get()), List_(list), Owned_(std::move(link)) {}

void TOvelEventDelLink::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    const TLinksEvent& handler = handlers.ForListKind(Kind());
    // Owned_ keeps the removed link alive during the call; it is freed with the event.
    if (handler) handler(sender, List_, *Link());
}

void TOvelEventStartThread::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    if (handlers.OnStartThread) handlers.OnStartThread(sender, Page(), *Link());
}

void TOvelEventDownloadStatus::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    if (handlers.OnStatus) handlers.OnStatus(sender, Page(), Status_, Text_, *Link());
}

void TOvelEventWork::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    if (handlers.OnWork) handlers.OnWork(sender, Page(), Mode_, *Info_, *Link());
}

void TOvelEventFetchStart::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    if (handlers.OnFetchStart) handlers.OnFetchStart(sender, Page(), *Link());
}

void TOvelEventFetchProgress::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    if (handlers.OnFetchProgress) handlers.OnFetchProgress(sender, Page(), Percent_, *Link());
}

void TOvelEventFetchEnd::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    if (handlers.OnFetchEnd) handlers.OnFetchEnd(sender, Page(), Links_, *Link());
}

// Moving the unique_ptr does not move the page itself, so a `link` that lies inside the page stays
// valid.
TOvelPageEndEvent::TOvelPageEndEvent(TOvelEventKind kind, std::unique_ptr<TOvelPage> page, TOvelLink& link)
    : TOvelBaseEvent(kind, &link), Page_(std::move(page)) {}

// Defined here because deleting Page_ needs the complete TOvelPage, which the header only
// declares.
TOvelPageEndEvent::~TOvelPageEndEvent() = default;

void TOvelEventError::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    if (handlers.OnError) handlers.OnError(sender, Page(), Code_, Message_, *Link());
}

void TOvelEventJobEnd::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    if (handlers.OnJobReady) handlers.OnJobReady(sender, Page(), *Stream_, *Link());
}

void TOvelEventState::Execute(TComponentInterfaced& sender, const TOvelEventHandlers& handlers) {
    // This event was built with a null link, so Link() must not be dereferenced here.
    if (handlers.OnStateChange) handlers.OnStateChange(sender, State_, nullptr);
}

}  // namespace tessarine
