/*
 * Drives a crawl by moving links between lists. A timer tick on the main loop has newly found
 * links judged on a filter thread and starts queued links as pages of the thread manager; the
 * manager's callbacks then take a link out of Working and queue an end event that owns its page.
 * Handlers bound to the lists in the constructor turn a list change into events, document entries
 * and tree updates. Moves between lists need the move lock, while settings and the normalized
 * start URLs are kept under the rules lock. Start leads to edsDownload, Stop to edsCancel, and
 * FinishTest back to edsReady once no fetch is left.
 */
#include "engine/download.h"

#include <algorithm>
#include <ctime>
#include <iostream>

#include "engine/bulk_links.h"
#include "engine/transfer_share.h"
#include "foundation/ascii_text.h"
#include "foundation/regional_settings.h"
#include "foundation/url_functions.h"
#include "foundation/log_sink.h"

namespace tessarine {

namespace {

// Runs a main-thread task as an event, after the events queued before it.
class TOvelEventCall final : public TOvelBaseEvent {
public:
    explicit TOvelEventCall(std::function<void()> call) : TOvelBaseEvent(ekInternal, nullptr), Call_(std::move(call)) {}
    void Execute(TComponentInterfaced&, const TOvelEventHandlers&) override { Call_(); }

private:
    // Runs after the function that queued it has returned, so a capture must not refer to that
    // function's locals; the calls queued here capture the engine alone.
    std::function<void()> Call_;
};

// Ten ticks a second. With FetchesPerTick at 3 that means at most about 30 new fetches a second;
// with 0 the slots are refilled by events and need not wait for a tick.
constexpr auto kTickInterval = std::chrono::milliseconds(100);

// No new fetch starts while this many events wait for the main thread: every
// finished fetch waits there with its page and content until its end event
// has been delivered, so workers that outrun the main thread would otherwise
// pile up pages without bound (and a window would lag seconds behind its
// crawl). The next delivered batch, or the next tick, dispatches again.
constexpr size_t kMaxPendingEvents = 512;

}  // namespace

// How one list reports its changes.
struct TOvelDownload::TListBinding {
    TOvelEventKind NewKind;
    TOvelEventKind DelKind;
    int DocStatus;                       // -1: no document status
    int TreeKind;                        // the state image in the site trees
    // A pointer to the member rather than the tree itself: the bindings are made in the
    // constructor, and a tree attached or replaced later is still found when a link changes.
    IDownloadTree* TOvelDownload::*Tree;  // null: no site tree
    bool AllTree;                        // also in the all-links tree
    const char* ExtraKey;                // "SIZE", "ERROR", "REASON" or null
    bool Events = true;                  // queues new/del events
    bool DeleteFromDocument = true;      // a removal drops the document entry
};

TOvelDownload::TOvelDownload(IMainLoop& mainLoop, TComponentInterfaced* owner)
    : TComponentInterfaced(owner),
      MainLoop_(mainLoop),
      Settings_(this),
      Acceptance_(Settings_, Lists_, RulesLock_),
      Share_(std::make_shared<TOvelTransferShare>()) {
    // Made before the manager's callbacks are wired, as those use Synchronizer_ without a null
    // test. The destructor keeps the same rule by destroying the manager first.
    Synchronizer_ = std::make_unique<TOvelEventSynchronizer>(*this, MainLoop_);
    ThreadManager_ = std::make_unique<TThreadManager>(Share_);
    WireThreadManager();

    BindList(Lists_.Ready, {ekNewReady, ekDelReady, kStatusReady, 0, &TOvelDownload::ReadyTree_, true, "SIZE"});
    BindList(Lists_.Queue, {ekNewQueue, ekDelQueue, kStatusQueue, 2, &TOvelDownload::QueueTree_, true, nullptr});
    BindList(Lists_.Failed,
             {ekNewFailed, ekDelFailed, kStatusFailed, 3, &TOvelDownload::FailedTree_, true, "ERROR"});
    BindList(Lists_.Ignored,
             {ekNewIgnored, ekDelIgnored, kStatusIgnored, 4, &TOvelDownload::IgnoredTree_, true, "REASON"});
    BindList(Lists_.Emails, {ekNewEmail, ekDelEmail, kStatusEmail, 0, nullptr, false, nullptr});
    // Working has no document status, and leaving it must not drop the document entry: the list
    // the link goes to, or PageDone itself, writes that entry.
    BindList(Lists_.Working, {ekNewWorking, ekDelWorking, -1, 0, nullptr, false, nullptr, true, false});
    // Events are off for this list, so the two event kinds given here are not sent. The document
    // still learns the status.
    BindList(Lists_.Reserved, {ekNewQueue, ekDelQueue, kStatusReserved, 0, nullptr, false, nullptr, false});

    // The settings' own events come inside a change, under the rules lock:
    // they are raised once it is free.
    Settings_.General().OnProjectNameChange = [this](TGeneral&, const std::string& name) {
        QueueSettingsEvent([this, name] {
            if (OnProjectNameChange) OnProjectNameChange(*this, name);
        });
    };
    Settings_.LinksTranslation().OnChage = [this](auto&&...) {
        QueueSettingsEvent([this] {
            if (OnLinkTranslation) OnLinkTranslation(*this);
        });
    };
    // Gives IsStartURL a list to compare with before the first ChangeSettings.
    StartURLsChanged();
}

TOvelDownload::~TOvelDownload() {
    try {
        Stop(CrNone);
    } catch (...) {
        LogCaught("engine: handler during destruction");
        // Destruction goes on whatever a handler did.
    }
    // The timer's callback captures the engine, so it has to go before the members it uses.
    StopTimer();
    // The filter thread ends after its current link once the engine no
    // longer downloads.
    State_ = edsReady;
    // The filter thread's callable uses the lists and Synchronizer_, so it must have ended before
    // either is taken down.
    if (FilterThread_) FilterThread_->WaitFor(nullptr);
    FilterThread_.reset();
    // The fetches first (their end events take their pages over), then the
    // events, which free those pages unexecuted, then the lists.
    ThreadManager_.reset();
    Synchronizer_.reset();
    // The handlers capture the engine. With them cleared, a list that lets go of its links during
    // member destruction has nothing to call in a half-destroyed object.
    for (TOvelBaseLinks* list : {&Lists_.Ready, &Lists_.Working, &Lists_.Queue, &Lists_.Failed, &Lists_.Emails,
                                 &Lists_.Ignored, &Lists_.Reserved}) {
        list->OnLinkAdded = nullptr;
        list->OnLinkRemoved = nullptr;
    }
}

void* TOvelDownload::QueryInterface(const TGUID& iid) {
    if (iid == IID) return this;
    return TComponentInterfaced::QueryInterface(iid);
}

// State_ changes first, so that the filter thread's check and whatever the calls below reach see
// the new state. Auto-save is active in edsDownload alone, so a Stop already switches it off at
// edsCancel. A throw from the timer does not keep the state event from being sent.
void TOvelDownload::SetState(TOvelState state) {
    State_ = state;
    try {
        AutoSave().SetActive(state == edsDownload);
    } catch (...) {
        LogCaught("engine: auto-save timer");
        // The auto-save timer's trouble is not the crawl's.
    }
    if (Synchronizer_) Synchronizer_->State(state);
}

// ---------------------------------------------------------------- settings

void TOvelDownload::NotifyBuildAllTree(bool value) {
    // The value is copied into the queued call, while the handler is looked up when the event is
    // raised: one set or cleared in between counts.
    QueueSettingsEvent([this, value] {
        if (OnBuildAllTree) OnBuildAllTree(*this, value);
    });
}
void TOvelDownload::NotifyBuildIgnored(bool value) {
    QueueSettingsEvent([this, value] {
        if (OnBuildIgnored) OnBuildIgnored(*this, value);
    });
}
void TOvelDownload::NotifyBuildEmails(bool value) {
    QueueSettingsEvent([this, value] {
        if (OnBuildEmails) OnBuildEmails(*this, value);
    });
}

// May be called with the rules lock held, so the queue has a small lock of its own that is never
// held while a handler runs.
void TOvelDownload::QueueSettingsEvent(std::function<void()> event) {
    TLockGuard lock(SettingsEventsLock_);
    SettingsEvents_.push_back(std::move(event));
}

// Takes the whole batch out under the lock and runs it without. A handler may therefore call
// ChangeSettings itself: the events of that inner change go into the emptied queue and are raised
// by the inner call.
void TOvelDownload::RaiseSettingsEvents() {
    std::vector<std::function<void()>> events;
    {
        TLockGuard lock(SettingsEventsLock_);
        events.swap(SettingsEvents_);
    }
    for (const std::function<void()>& event : events) event();
}

// Rebuilds the list IsStartURL compares with. Once the engine is in use the caller must hold the
// rules lock exclusively, since the list is empty for a moment.
void TOvelDownload::StartURLsChanged() {
    StartURLsNormal_.clear();
    for (const std::string& start : Settings_.General().BaseURL()) StartURLsNormal_.push_back(NormalizeURL(start));
}

// The shared lock keeps a ChangeSettings from altering the settings halfway through the copy. The
// caller owns the result.
std::unique_ptr<TProjectSettings> TOvelDownload::SettingsCopy() const {
    auto copy = std::make_unique<TProjectSettings>();
    TSharedLockGuard rules(RulesLock_);
    copy->CopyFrom(Settings_);
    return copy;
}

// Runs `change` under the exclusive rules lock, then raises the events it caused with the lock
// released, so that handlers can read the settings. `change` itself must not call IsStartURL or
// SettingsCopy, which take the same lock.
void TOvelDownload::ChangeSettings(const std::function<void(TProjectSettings&)>& change) {
    try {
        TLockGuard rules(RulesLock_);
        // The start URLs are taken again however `change` ends.
        struct TAfter {
            TOvelDownload& Engine;
            // `after` is declared later than the guard and so destroyed earlier: the start URLs
            // are rebuilt while the rules lock is still held, also when `change` throws. The
            // thread analysis cannot see that and is switched off here.
            ~TAfter() NO_THREAD_SAFETY_ANALYSIS { Engine.StartURLsChanged(); }
        } after{*this};
        change(Settings_);
    } catch (...) {
        // Unwinding has already released the rules lock. What `change` did before it threw stays
        // in the settings, so its events are raised before the error goes on to the caller.
        RaiseSettingsEvents();
        throw;
    }
    RaiseSettingsEvents();
}

std::string TOvelDownload::ProjectName() const {
    return ReadSettings([](const TProjectSettings& settings) { return settings.General().ProjectName(); });
}

std::vector<std::string> TOvelDownload::StartURLs() const {
    return ReadSettings([](const TProjectSettings& settings) { return settings.General().BaseURL(); });
}

bool TOvelDownload::IsStartURL(std::string_view url) const {
    TSharedLockGuard rules(RulesLock_);
    return std::any_of(StartURLsNormal_.begin(), StartURLsNormal_.end(),
                       [url](const std::string& start) { return SameURL(start, url); });
}

// Compares the exact text and searches the list as it grows, so repeats within `urls` are dropped
// too: with y already listed, adding x, y, x appends a single x. Two spellings of one address both
// stay.
void TOvelDownload::AddStartURLs(const std::vector<std::string>& urls) {
    ChangeSettings([&urls](TProjectSettings& settings) {
        std::vector<std::string>& starts = settings.General().BaseURL();
        for (const std::string& url : urls) {
            if (std::find(starts.begin(), starts.end(), url) == starts.end()) starts.push_back(url);
        }
    });
}

// ---------------------------------------------------------------- lists

void TOvelDownload::BindList(TOvelBaseLinks& list, const TListBinding& binding) {
    list.OnLinkAdded = [this, binding](TOvelBaseLinks& l, TOvelLink& link) { LinkAdded(binding, l, link); };
    list.OnLinkRemoved = [this, binding](TOvelBaseLinks& l, std::unique_ptr<TOvelLink> link) {
        LinkRemoved(binding, l, std::move(link));
    };
}

// Writes nothing without a document or while it is loading: then the document is the source of the
// links, and the list handlers would write back what is just being read. An exception is logged
// and goes no further, so a list change cannot be left half done by it.
void TOvelDownload::DocumentWrite(const std::function<void(IDownloadDocument&)>& write) {
    IDownloadDocument* document = Document_;
    if (document == nullptr) return;
    try {
        if (!document->IsLoading()) write(*document);
    } catch (...) {
        LogCaught("engine: document after a list change");
        // The list change stands whatever the document says.
    }
}

// Called by a list for a link just added; MoveLinkLocked reaches it with the move lock held. The
// event, the document and the trees come in that order, and trouble in the last two is logged
// without undoing the addition.
void TOvelDownload::LinkAdded(const TListBinding& binding, TOvelBaseLinks& list, TOvelLink& link) {
    if (binding.Events && Synchronizer_) Synchronizer_->NewLink(binding.NewKind, list, link);
    // Working ends here, with its event alone.
    if (binding.DocStatus < 0) return;
    DocumentWrite([&](IDownloadDocument& document) {
        const std::string& url = link.URL();
        document.SetStatus(url, static_cast<uint8_t>(binding.DocStatus));
        // Leaves the lambda, not LinkAdded. A reserved link gets its status and no further
        // details.
        if (binding.DocStatus == kStatusReserved) return;
        document.WriteInteger(url, "LEVEL", link.Level());
        document.WriteString(url, "PAGE", link.Page());
        if (binding.ExtraKey == nullptr) return;
        const std::string_view key = binding.ExtraKey;
        if (key == "SIZE") document.WriteInteger(url, key, link.Size());
        if (key == "ERROR") document.WriteString(url, key, link.ErrorText());
        if (key == "REASON") document.WriteString(url, key, link.Reason());
    });
    try {
        if (binding.Tree != nullptr) {
            if (IDownloadTree* tree = this->*binding.Tree) tree->AddLink(link, binding.TreeKind);
        }
        if (binding.AllTree && AllTree_ != nullptr) AllTree_->AddLink(link, binding.TreeKind);
    } catch (...) {
        LogCaught("engine: site tree update");
        // A tree that cannot show the link does not stop the crawl.
    }
}

// Works in the opposite order to LinkAdded: trees and document still need the link, and the event
// takes ownership of it last. Where a binding sends no events, the link is freed on return.
void TOvelDownload::LinkRemoved(const TListBinding& binding, TOvelBaseLinks& list, std::unique_ptr<TOvelLink> link) {
    try {
        if (binding.Tree != nullptr) {
            if (IDownloadTree* tree = this->*binding.Tree) tree->DeleteLink(*link);
        }
        if (binding.AllTree && AllTree_ != nullptr) AllTree_->DeleteLink(*link);
    } catch (...) {
        LogCaught("engine: site tree update");
        // As above.
    }
    if (binding.DeleteFromDocument) {
        DocumentWrite([&](IDownloadDocument& document) { document.DeleteLink(link->URL()); });
    }
    if (binding.Events && Synchronizer_) Synchronizer_->DelLink(binding.DelKind, list, std::move(link));
}

// ---------------------------------------------------------------- list operations

int TOvelDownload::MoveLinks(const std::vector<std::string>& urls, TOvelDocLinkStatus from, TOvelDocLinkStatus to,
                             std::string_view reason) {
    int moved = 0;
    TLockGuard move(Lists_.MoveLock);
    TOvelBaseLinks* source = ListOf(from);
    TOvelBaseLinks* target = ListOf(to);
    if (source == nullptr || target == nullptr || source == target) return 0;
    for (const std::string& url : urls) {
        const int at = source->IndexOfURL(url);
        if (at < 0) continue;
        // The move deletes the source's entry, so the target gets a copy, which keeps the link's
        // other details.
        auto copy = std::make_unique<TOvelLink>(*source->Get(at));
        if (!reason.empty()) copy->SetReason(std::string(reason));
        if (MoveLinkLocked(source, url, target, std::move(copy))) ++moved;
    }
    return moved;
}

int TOvelDownload::RetryLinks(const std::vector<std::string>& urls) {
    return MoveLinks(urls, kStatusFailed, kStatusQueue);
}

// Counts removals, not URLs: one that stands in both Failed and Ignored adds 2 when both are named
// in `from`. A status without a list adds nothing.
int TOvelDownload::RemoveLinks(const std::vector<std::string>& urls, std::initializer_list<TOvelDocLinkStatus> from) {
    int removed = 0;
    TLockGuard move(Lists_.MoveLock);
    for (const std::string& url : urls) {
        for (TOvelDocLinkStatus status : from) {
            if (MoveLinkLocked(ListOf(status), url, nullptr, nullptr)) ++removed;
        }
    }
    return removed;
}

// Returns the URLs that were in none of the five lists searched. Those too are entered in
// Reserved, unless they are there already. Working is not searched, so a running fetch is not
// ended by this.
std::vector<std::string> TOvelDownload::DeleteLinks(const std::vector<std::string>& urls) {
    std::vector<std::string> unlisted;
    {
        TLockGuard move(Lists_.MoveLock);
        for (const std::string& url : urls) {
            bool listed = false;
            for (TOvelBaseLinks* list : {&Lists_.Ready, &Lists_.Queue, &Lists_.Ignored, &Lists_.Failed, &Lists_.Emails}) {
                // The move stands on the left of ||, so it runs for each list even when an earlier
                // one held the URL. Swapped, the search would stop at the first hit and leave the
                // other entries behind.
                listed = MoveLinkLocked(list, url, nullptr, nullptr) || listed;
            }
            if (!listed) unlisted.push_back(url);
            // Into the deleted links after the other lists let go of it, so
            // that the project file keeps it there.
            if (Lists_.Reserved.IndexOfURL(url) >= 0) continue;
            auto link = std::make_unique<TOvelLink>(url);
            link->SetRawLink(url);
            MoveLinkLocked(nullptr, url, &Lists_.Reserved, std::move(link));
        }
    }
    // Comes after the move lock is released, as ChangeSettings takes the rules lock and may run
    // handlers. The start URL is normalized before the comparison but `urls` are not, so callers
    // have to pass normalized URLs to match.
    ChangeSettings([&urls](TProjectSettings& settings) {
        std::erase_if(settings.General().BaseURL(), [&urls](const std::string& start) {
            return std::find(urls.begin(), urls.end(), NormalizeURL(start)) != urls.end();
        });
    });
    return unlisted;
}

// Gives the links the level Start gives to start URLs. The acceptance decides on each one, so the
// result can be smaller than the list.
int TOvelDownload::EnqueueURLs(const std::vector<std::string>& urls) {
    int added = 0;
    for (const std::string& url : urls) {
        TOvelLink link(url);
        link.SetRawLink(url);
        link.SetLevel(0);
        if (Acceptance_.EnqueueNew(link)) ++added;
    }
    return added;
}

// The link only waits here; the next filter pass judges it. Null is ignored.
void TOvelDownload::AddFoundLink(std::unique_ptr<TOvelLink> link) {
    if (link) Lists_.NewLinks.Add(std::move(link));
}

// ---------------------------------------------------------------- start and stop

void TOvelDownload::Start() {
    // Dialer, handlers and start URLs concern a crawl that begins from rest. In any other state
    // the call goes straight on to edsDownload.
    if (State() == edsReady) {
        Canceled_ = false;
        CanceledReason_ = CrNone;
        if (Dialer_ != nullptr && Dialer_->Enabled()) {
            Dialer_->Connect();
            if (Dialer_->PauseWhenNotConnected() && !Dialer_->Connected()) {
                // In edsReady, Stop only records the cancellation and its reason and sends no
                // event, so the unchanged state is announced here to tell listeners that the start
                // came to nothing.
                Stop(CRConnection);
                if (Synchronizer_) Synchronizer_->State(State());
                return;
            }
        }
        bool continueStart = true;
        if (OnStartDownload) OnStartDownload(*this, continueStart);
        if (!continueStart) return;

        std::vector<std::string> starts = StartURLs();
        bool blank = starts.empty();
        // One line without a server is enough: of three start URLs with one such line, `blank` is
        // true and the wizard is asked, though the other two could be fetched.
        for (const std::string& start : starts) blank = blank || ServerOf(start).empty();
        if (blank && OnWizard) {
            bool canceled = Canceled_;
            OnWizard(*this, ewrBlankBaseUrl, canceled);
            Canceled_ = canceled;
            if (canceled) return;
            // The wizard may have changed the start URLs, so they are read again.
            starts = StartURLs();
        }

        TLockGuard move(Lists_.MoveLock);
        for (const std::string& start : starts) {
            // A line without a server names nothing that could be fetched.
            if (ServerOf(start).empty()) continue;
            // A start URL that failed or was ignored earlier gets another try. One already queued
            // or fetched is left where it is, so starting again does not fetch it twice.
            for (TOvelBaseLinks* list : {&Lists_.Ignored, &Lists_.Failed}) MoveLinkLocked(list, start, nullptr, nullptr);
            if (Lists_.Queue.IndexOfURL(start) >= 0 || Lists_.Ready.IndexOfURL(start) >= 0) continue;
            auto link = std::make_unique<TOvelLink>(start);
            link->SetRawLink(start);
            link->SetAuxByte(0);
            link->SetLevel(0);
            MoveLinkLocked(nullptr, start, &Lists_.Queue, std::move(link));
        }
    }
    // Lets ThreadsLimit warn once more in this crawl.
    ThreadsCountWarned_ = false;
    SetState(edsDownload);
    StartTimer();
    // Filling every free slot at once: the first fetches need not wait for
    // the first tick.
    if (SystemValue(&TSystem::FetchesPerTick) == 0) Dispatch();
}

// Returns once the aborts have been issued, with the state still edsCancel in the usual case;
// FinishTest sets edsReady when Working is empty. The aborts run on a thread of their own because
// ending fetches may need the main thread, and WaitFor keeps its loop running meanwhile.
void TOvelDownload::Stop(TCancelReason reason) {
    Canceled_ = true;
    CanceledReason_ = reason;
    if (State() != edsDownload) return;
    // Must precede the aborts. PageDone tells a stopped crawl from a skipped link by this state:
    // in edsCancel an aborted link returns to the queue, in edsDownload it would land in Ignored
    // as skipped. It also keeps DispatchOne from filling the freed slots.
    SetState(edsCancel);
    StopThread_ = std::make_unique<TOvelStopThread>([this] { ThreadManager_->AbortAll(); });
    StopThread_->WaitFor(&MainLoop_);
    StopThread_.reset();
}

void TOvelDownload::AbortLink(const TOvelLink& link) { ThreadManager_->Abort(link.URL()); }

// The crawl goes on, so PageDone files the aborted links under Ignored with kReasonSkipped; a
// start URL leaves the lists instead.
void TOvelDownload::SkipLinks(const std::vector<std::string>& urls) {
    for (const std::string& url : urls) ThreadManager_->Abort(url);
}

int TOvelDownload::FilterNewLinks() {
    return Acceptance_.FilterNewLinks([this] { return State() == edsDownload; });
}

// ---------------------------------------------------------------- the tick

void TOvelDownload::StartTimer() {
    // A second Start, or one during a cancel, keeps the running timer rather than adding another.
    if (Timer_) return;
    Timer_ = MainLoop_.StartTimer(kTickInterval, [this] { Tick(); });
}

// FinishTest calls this from within the timer's own callback, so it has to work while a tick is
// running.
void TOvelDownload::StopTimer() {
    if (!Timer_) return;
    MainLoop_.StopTimer(*Timer_);
    Timer_.reset();
}

bool TOvelDownload::DialerLost() {
    return Dialer_ != nullptr && Dialer_->Enabled() && Dialer_->PauseWhenNotConnected() && !Dialer_->Connected();
}

void TOvelDownload::Tick() {
    // A tick that waits (in Stop) keeps the loop running, which would run
    // the tick again inside itself.
    if (InTick_) return;
    // KeepFilling tests this too, so an event delivered while a tick waits does not dispatch in
    // the middle of it.
    InTick_ = true;
    try {
        ThreadManager_->FreeOrphans();
        ReapFilter();
        if (DialerLost()) {
            Stop(CRConnection);
        } else if (State() == edsDownload) {
            // Judging goes first: the tick that starts the filter thread dispatches nothing
            // itself, while later ticks dispatch beside the running filter.
            if (FilterThread_ == nullptr && Lists_.NewLinks.Count() > 0) {
                StartFilter();
            } else {
                Dispatch();
            }
        }
        // Also reached in edsCancel, where neither branch above does anything: this is how a
        // stopped crawl gets to edsReady.
        FinishTest();
    } catch (...) {
        LogCaught("engine: tick");
        // The next tick tries again.
    }
    InTick_ = false;
}

// The caller makes sure no filter thread exists, as the assignment would replace it. The setting
// is read once here, and the thread works with that value.
void TOvelDownload::StartFilter() {
    const bool keepFilling = SystemValue(&TSystem::FetchesPerTick) == 0;
    FilterThread_ = std::make_unique<TOvelFilterThread>(
        [this, keepFilling] {
            FilterNewLinks();
            // The links it queued are fetched at once, and links that came
            // meanwhile judged at once, rather than at the next ticks.
            if (keepFilling) Synchronizer_->Append(std::make_unique<TOvelEventCall>([this] { KeepFilling(); }));
        },
        SystemValue(&TSystem::ThreadsPriority));
}

// Runs as an event on the main thread. Unlike a tick it starts the filter and dispatches in one
// call. If the filter thread that queued this event has not quite finished, ReapFilter leaves it
// and a later tick judges what is waiting.
void TOvelDownload::KeepFilling() {
    if (State() != edsDownload || InTick_) return;
    ReapFilter();
    if (FilterThread_ == nullptr && Lists_.NewLinks.Count() > 0) StartFilter();
    Dispatch();
}

void TOvelDownload::ReapFilter() {
    if (FilterThread_ && FilterThread_->Finished()) {
        // The thread has reported its end, so this wait is short and the main loop need not be
        // kept running.
        FilterThread_->WaitFor(nullptr);
        FilterThread_.reset();
    }
}

// Both counts are taken under one lock: DispatchOne moves a link from Queue to Working in two
// steps, and between them it is in neither list. Without the lock a crawl down to its last link
// could look finished.
bool TOvelDownload::NothingQueuedOrRunning() const {
    TLockGuard move(Lists_.MoveLock);
    return Lists_.Working.Count() == 0 && Lists_.Queue.Count() == 0;
}

// Ends the crawl in one of two ways. With nothing queued, running or being judged it is over.
// After a Stop it is enough that no fetch and no filter runs: with 40 links queued and 2 working
// it waits for the 2, then goes to edsReady and keeps the 40 for the next Start.
void TOvelDownload::FinishTest() {
    ReapFilter();
    const bool filtering = FilterThread_ != nullptr;
    // Unjudged links count as work left: the last page's links may arrive
    // just after the filter thread found nothing more to judge and ended.
    if (NothingQueuedOrRunning() && !filtering && (Lists_.NewLinks.Count() == 0 || State() != edsDownload)) {
        StopTimer();
        // Taken before SetState overwrites it: the end-of-download actions belong to a crawl that
        // ran out of links, not to a stopped one. They come last, when the engine is already at
        // rest.
        const bool downloaded = State() == edsDownload;
        SetState(edsReady);
        if (downloaded && Options_ != nullptr) {
            try {
                Options_->DownloadFinished(*this);
            } catch (...) {
                LogCaught("engine: end-of-download actions");
                // The end-of-download actions report their own trouble.
            }
        }
    } else if (Working().Count() == 0 && State() == edsCancel && !filtering) {
        StopTimer();
        SetState(edsReady);
    }
}

// The result is at least 1, also for a negative setting. The warning comes once per Start, though
// each dispatch asks.
int TOvelDownload::ThreadsLimit() {
    const int threads = SystemValue(&TSystem::ThreadsCount);
    if (threads > 0) return threads;
    // A damaged project ("FThreadsCount" 256 reads back as 0) would never
    // start a fetch.
    if (!ThreadsCountWarned_) {
        ThreadsCountWarned_ = true;
        std::cerr << "tessarine: project \"" << ProjectName()
                  << "\": ThreadsCount is 0, downloading with 1 thread\n";
    }
    return 1;
}

// A FetchesPerTick of 3 starts up to 3 links, -1 counts as 1, and 0 goes on until DispatchOne
// refuses. A refusal ends the loop in each case, because asking again at once would meet the same
// full slots, event backlog or pacing limits.
void TOvelDownload::Dispatch() {
    const int perTick = SystemValue(&TSystem::FetchesPerTick);
    const int budget = perTick < 0 ? 1 : perTick;  // 0: no limit but the free slots
    for (int started = 0; budget == 0 || started < budget; ++started) {
        if (!DispatchOne()) break;
    }
}

// Takes one link from the queue to a running page. False means nothing could be taken. True means
// a link left the queue, even if its connection failed to start, so that Dispatch goes on to the
// next one.
bool TOvelDownload::DispatchOne() {
    if (State() == edsCancel || ThreadManager_->Count() >= ThreadsLimit()) return false;
    if (Synchronizer_->Pending() >= kMaxPendingEvents) return false;
    const TServerPacing::TLimits limits = ReadSettings([](const TProjectSettings& settings) {
        return TServerPacing::TLimits{settings.System().MaxConnectionsPerServer(), settings.System().RequestPause()};
    });
    const auto now = TServerPacing::TClock::now();
    std::unique_ptr<TOvelLink> link;
    {
        // The choice and the move share one lock, because `next` is a position that another change
        // of the queue would make wrong.
        TLockGuard move(Lists_.MoveLock);
        // The pacing sees the URLs of both lists, so it can weigh a queued link against the
        // fetches its server already has. A negative result means no link may start now, which
        // need not mean that the queue is empty.
        const int next = Pacing_.PickNext(
            limits, Lists_.Queue.Count(), [this](int i) NO_THREAD_SAFETY_ANALYSIS { return Lists_.Queue.Get(i)->URL(); },
            Lists_.Working.Count(), [this](int i) NO_THREAD_SAFETY_ANALYSIS { return Lists_.Working.Get(i)->URL(); },
            now);
        if (next < 0) return false;
        // A copy, because the move deletes the queue's entry. MoveLinkLocked uses the URL by
        // reference, and this one stays valid throughout.
        link = std::make_unique<TOvelLink>(*Lists_.Queue.Get(next));
        MoveLinkLocked(&Lists_.Queue, link->URL(), &Lists_.Working, std::make_unique<TOvelLink>(*link));
    }
    const std::string url = link->URL();
    if (limits.Active()) Pacing_.Started(url, now);
    // Looks the login up without a prompt, so that dispatching does not stop for an answer;
    // OnLogin repeats the lookup with the prompt allowed.
    const TOvelAuthentication login = FindLogin(Logins(), &MainLoop_, url, false);
    // One read for all the values, so they belong to the same state of the settings. The page then
    // works with this copy.
    TFetchSettings fetch = ReadSettings([](const TProjectSettings& settings) {
        return TFetchSettings{settings.System().ConnectionTimeout(), settings.System().EffectiveRequestDeadline(),
                              settings.System().RetriesOnFailed(), settings.System().ThreadsPriority(), {}};
    });
    if (Document_ != nullptr) fetch.BodyFolder = Document_->BodyFolder();
    TOvelPage& page = ThreadManager_->NewPage(fetch);
    page.Start(*link);
    // Queued before the transfer starts: the page's end event, which frees
    // it, must come after this one.
    Synchronizer_->StartThread(page, page.Link());
    try {
        StartConnection(page, login);
    } catch (const std::exception& error) {
        // A connection that cannot start is handled like a failed fetch: the page is taken back
        // from the manager, and FetchFailed moves the link from Working to Failed and queues the
        // end event. If the manager no longer has the page, there is nothing left to report.
        std::unique_ptr<TOvelPage> owned = ThreadManager_->Release(page);
        std::unique_lock tm(TThreadManager::SharedLock());
        if (owned) FetchFailed(owned, 0, owned->Link(), error.what());
    }
    return true;
}

// Start comes last in both branches, after the login and proxy are set. An exception goes to
// DispatchOne, which records the link as failed.
void TOvelDownload::StartConnection(TOvelPage& page, const TOvelAuthentication& login) {
    if (page.FetchesByFTP()) {
        TOvelFTPConnection& ftp = page.FTP();
        ftp.SetUser(login.User);
        ftp.SetPassword(login.Password);
        if (Options_ != nullptr) {
            const TOvelSocksInfo proxy = Options_->FTPProxy();
            // The passive setting is applied along with a proxy; without one the connection keeps
            // its own default.
            if (proxy.Version != svNoSocks) {
                ftp.Socks() = proxy;
                ftp.SetPassive(Options_->FTPPassive());
            }
        }
        ftp.Start();
        return;
    }
    TOvelHTTPConnection& http = page.HTTP();
    http.SetUser(login.User);
    http.SetPassword(login.Password);
    http.SetUserAgent(Options_ != nullptr ? Options_->UserAgent() : std::string(kDefaultUserAgent));
    http.SetUseBrowserCookies(Options_ != nullptr && Options_->UseBrowserCookies());
    http.SetRecorder(Recorder_);
    // The cookies live in the engine's transfer share: every fetch sends the
    // project's cookies and adds the ones it receives.
    if (Options_ != nullptr) {
        const TOvelSocksInfo proxy = Options_->HTTPProxy();
        if (proxy.Version != svNoSocks) http.Socks() = proxy;
    }
    http.Start();
}

// ---------------------------------------------------------------- fetch outcomes

void TOvelDownload::WireThreadManager() {
    TThreadManager& manager = *ThreadManager_;
    manager.OnRedirect = [this](TOvelPage&, const std::string& destination, TOvelLink& link) {
        Redirected(destination, link);
    };
    manager.OnStatus = [this](TOvelPage& page, TOvelConnectionStatus status, TOvelLink& link,
                              const std::string& text) { Synchronizer_->Status(page, status, text, link); };
    manager.OnWork = [this](TOvelPage& page, TOvelWorkMode mode, TOvelLink& link,
                            std::unique_ptr<TOvelConnectionInfo> info) {
        if (info) Synchronizer_->Work(page, mode, std::move(info), link);
    };
    manager.OnError = [this](std::unique_ptr<TOvelPage>& page, int code, TOvelLink& link,
                             const std::string& message) { FetchFailed(page, code, link, message); };
    manager.OnAnalyzeStart = [this](TOvelPage& page) { AnalysisStarted(page); };
    manager.OnFetchProgress = [this](TOvelPage& page, int percent) {
        Synchronizer_->FetchProgress(page, percent, page.Link());
    };
    manager.OnAnalyzed = [this](TOvelPage& page, TOvelLevelLinks& links) { Analyzed(page, links); };
    manager.CheckSize = [this](TOvelSizeCheck& check, TOvelLink& link) { Acceptance_.CheckSize(check, link); };
    manager.OnPageDone = [this](std::unique_ptr<TOvelPage>& page, TBodyBuffer& stream, TOvelLink& link) {
        PageDone(page, stream, link);
    };
    // With the prompt allowed the lookup runs on the main thread.
    manager.OnLogin = [this](const std::string& url) { return FindLogin(Logins(), &MainLoop_, url, true); };
}

void TOvelDownload::Redirected(const std::string& destination, TOvelLink& link) {
    auto target = std::make_unique<TOvelLink>(link.URL());
    target->SetRawLink(destination);
    target->SetTagKind(eptRedirect);
    target->SetLevel(link.Level() + 1);
    // Copied now, because the next line gives the link away, and read after SetRawLink, because
    // the destination goes into the URL. The new link is one level deeper: a redirect from level 2
    // is judged as level 3.
    const std::string targetURL = target->URL();
    Lists_.NewLinks.Add(std::move(target));
    // A start URL that moved to another server is replaced by its new
    // place, so that the rules judge the site by where it now is.
    TLockGuard rules(RulesLock_);
    for (std::string& start : Settings_.General().BaseURL()) {
        // Compares servers, so a redirect within one server leaves the start URL as the user wrote
        // it, while one from server A to server B replaces it.
        if (SameURL(start, link.URL()) && ServerOf(targetURL) != ServerOf(start)) start = targetURL;
    }
    // The settings are edited here without ChangeSettings, so the normalized list has to be
    // rebuilt by hand under the same lock.
    StartURLsChanged();
}

void TOvelDownload::AnalysisStarted(TOvelPage& page) {
    Synchronizer_->FetchStart(page, page.Link());
    Synchronizer_->Status(page, ecsAnalizingDoc, kStatusAnalyzing, page.Link());
}

void TOvelDownload::Analyzed(TOvelPage& page, TOvelLevelLinks& links) {
    Synchronizer_->Status(page, ecsAnalizingDocReady, kStatusAnalyzed, page.Link());
    // Copies, because the same links go on to the FetchEnd event below.
    Lists_.NewLinks.AddCopies(links);
    Synchronizer_->FetchEnd(page, links, page.Link());
}

// Working has no status of its own here, so the operations that name a list by its status cannot
// touch a running link.
TOvelBaseLinks* TOvelDownload::ListOf(int32_t status) {
    switch (status) {
        case kStatusReady: return &Lists_.Ready;
        case kStatusQueue: return &Lists_.Queue;
        case kStatusFailed: return &Lists_.Failed;
        case kStatusIgnored: return &Lists_.Ignored;
        case kStatusEmail: return &Lists_.Emails;
        case kStatusReserved: return &Lists_.Reserved;
        default: return nullptr;
    }
}

// The caller holds the move lock. Deleting comes before adding because the removal handler drops
// the document entry and the add handler writes it: reversed, the fresh entry would be lost. The
// link is added even when `from` did not hold the URL; the result tells only whether it did. `url`
// must not belong to the entry being deleted.
bool TOvelDownload::MoveLinkLocked(TOvelBaseLinks* from, const std::string& url, TOvelBaseLinks* to,
                                   std::unique_ptr<TOvelLink> link) {
    bool held = false;
    if (from != nullptr) {
        const int at = from->IndexOfURL(url);
        held = at >= 0;
        if (held) from->Delete(at);
    }
    if (to != nullptr && link) to->Add(std::move(link));
    return held;
}

// Takes the page over. `link` may live inside that page, as in DispatchOne, so it must not be used
// once the Error event has it.
void TOvelDownload::FetchFailed(std::unique_ptr<TOvelPage>& page, int code, TOvelLink& link,
                                const std::string& message) {
    try {
        auto failed = std::make_unique<TOvelLink>(link);
        // Set before the move, since LinkAdded writes this text to the document as the link
        // arrives in Failed.
        failed->SetErrorText(message);
        TLockGuard move(Lists_.MoveLock);
        MoveLinkLocked(&Lists_.Working, link.URL(), &Lists_.Failed, std::move(failed));
    } catch (...) {
        LogCaught("engine: failed fetch bookkeeping");
        // The end event below must be queued whatever happened.
    }
    Synchronizer_->Error(std::move(page), code, message, link);
    // After the Error call, so that the refill event is queued behind the end event that frees the
    // page.
    if (SystemValue(&TSystem::FetchesPerTick) == 0) DispatchAfterEnd();
}

// Files a finished link by the state of its page: ignored, aborted by a Stop, aborted alone, and
// otherwise ready. As in FetchFailed, the page moves into the end event, and `link` and `url` must
// not be used after that.
void TOvelDownload::PageDone(std::unique_ptr<TOvelPage>& page, TBodyBuffer& stream, TOvelLink& link) {
    const std::string& url = link.URL();
    // One buffer for the document and the end event: no copy of the body.
    auto content = std::make_shared<const TBodyBuffer>(std::move(stream));
    try {
        auto done = std::make_unique<TOvelLink>(link);
        const TOvelPageState state = page->PageState();
        const bool buildIgnored = SystemValue(&TSystem::BuildIgnored);
        // Takes the rules lock, and is done before the move lock is taken, so the two are not
        // nested here.
        const bool start = IsStartURL(url);
        TLockGuard move(Lists_.MoveLock);
        if (state == epsIgnored) {
            // Without BuildIgnored the link leaves the lists altogether. No add handler runs then,
            // so the status is written to the document separately below.
            MoveLinkLocked(&Lists_.Working, url, buildIgnored ? &Lists_.Ignored : nullptr, std::move(done));
            DocumentWrite([&](IDownloadDocument& document) { document.SetStatus(url, kStatusIgnored); });
        } else if (state == epsAborted && State() == edsCancel) {
            // Start queues the start URLs again itself.
            MoveLinkLocked(&Lists_.Working, url, start ? nullptr : &Lists_.Queue, std::move(done));
            DocumentWrite([&](IDownloadDocument& document) { document.SetStatus(url, kStatusQueue); });
        } else if (state == epsAborted) {
            // Set before the move, since the add handler writes the reason. A start URL joins no
            // list, which is why the document gets status and reason once more below.
            done->SetReason(std::string(kReasonSkipped));
            MoveLinkLocked(&Lists_.Working, url, start ? nullptr : &Lists_.Ignored, std::move(done));
            DocumentWrite([&](IDownloadDocument& document) {
                document.SetStatus(url, kStatusIgnored);
                document.WriteString(url, "REASON", kReasonSkipped);
            });
        } else {
            MoveLinkLocked(&Lists_.Working, url, &Lists_.Ready, std::move(done));
            // Adds to what LinkAdded has just written (status, level, page, size) the data known
            // only for a finished fetch. It must follow the move, which creates the entry.
            DocumentWrite([&](IDownloadDocument& document) {
                document.SetStatus(url, kStatusReady);
                document.WriteString(url, "ContentType", link.ContentType());
                document.SaveContent(url, content);
                document.WriteFloat(url, "LASTMODIFIED", link.LastModified());
                document.WriteFloat(url, kDownloadedKey, UnixTimeAsDays(std::time(nullptr)));
            });
        }
    } catch (...) {
        LogCaught("engine: finished fetch bookkeeping");
        // As for a failure: the end event is queued whatever happened.
    }
    Synchronizer_->JobEnd(std::move(page), std::move(content), link);
    if (SystemValue(&TSystem::FetchesPerTick) == 0) DispatchAfterEnd();
}

void TOvelDownload::DispatchAfterEnd() {
    // Once the end event has been delivered, the freed slot takes the next
    // queued link at once instead of waiting for the next tick, and the
    // links the page brought are judged at once.
    Synchronizer_->Append(std::make_unique<TOvelEventCall>([this] { KeepFilling(); }));
}

// ---------------------------------------------------------------- document callbacks

void TOvelDownload::AddRestoredLink(std::unique_ptr<TOvelLink> link, int32_t status) {
    if (!link) return;
    TLockGuard move(Lists_.MoveLock);
    TOvelBaseLinks* list = ListOf(status);
    if (list != nullptr) list->Add(std::move(link));
}

void TOvelDownload::SaveSettings(IOvelCustomIniFile& store, bool templateMode) const {
    // The link counts are stored beside the settings as a summary. They are taken before the rules
    // lock and are a snapshot, not a total fixed at one moment.
    TSettingsQuickInfo quick;
    quick.ReadyLinks = Ready().Count();
    quick.QueueLinks = Queue().Count();
    quick.FailedLinks = Failed().Count();
    quick.IgnoredLinks = Ignored().Count();
    TSharedLockGuard rules(RulesLock_);
    Settings_.SaveSettings(store, templateMode, quick);
}

// Going through ChangeSettings rebuilds the start URLs and raises the events of the loaded values,
// also when loading throws halfway.
void TOvelDownload::LoadSettings(IOvelCustomIniFile& store, bool templateMode) {
    ChangeSettings([&](TProjectSettings& settings) { settings.LoadSettings(store, templateMode); });
}

std::string TOvelDownload::BulkLinksData() const { return SaveBulkLinks(Lists_.NewLinks); }

void TOvelDownload::LoadBulkLinksData(std::string_view bytes) { LoadBulkLinks(bytes, Lists_.NewLinks); }

void TOvelDownload::SaveExtraData(IDownloadArchiveWriter& archive) {
    const std::pair<IDownloadExtraData*, std::string_view> extras[] = {
        {ReadyTree_, kReadyTreeEntry}, {QueueTree_, kQueueTreeEntry},     {IgnoredTree_, kIgnoredTreeEntry},
        {FailedTree_, kFailedTreeEntry}, {AllTree_, kAllTreeEntry},       {Bookmarks_, kBookmarksEntry},
    };
    for (const auto& [extra, entry] : extras) {
        // A part that is not attached is skipped, and its entry in the archive is left as it was.
        if (extra != nullptr) extra->SaveToArchive(archive, entry);
    }
    // Removed first: when no links wait to be judged nothing is put back, and the list of an
    // earlier save would otherwise return at the next load.
    archive.Remove(kBulkLinksEntry);
    if (Lists_.NewLinks.Count() > 0) archive.Put(kBulkLinksEntry, BulkLinksData());
}

void TOvelDownload::LoadExtraData(IDownloadArchiveReader& archive) {
    // Has to match the table in SaveExtraData: a part added to one of them alone would be saved
    // and not restored, or the reverse.
    const std::pair<IDownloadExtraData*, std::string_view> extras[] = {
        {ReadyTree_, kReadyTreeEntry}, {QueueTree_, kQueueTreeEntry},     {IgnoredTree_, kIgnoredTreeEntry},
        {FailedTree_, kFailedTreeEntry}, {AllTree_, kAllTreeEntry},       {Bookmarks_, kBookmarksEntry},
    };
    for (const auto& [extra, entry] : extras) {
        if (extra != nullptr) extra->LoadFromArchive(archive, entry);
    }
    const std::optional<std::string> bulk = archive.Read(kBulkLinksEntry);
    // The view points into `bulk`, which therefore stays a named variable. A missing entry, as
    // saved when no links were waiting, is passed on as empty data.
    LoadBulkLinksData(bulk ? std::string_view(*bulk) : std::string_view());
}

}  // namespace tessarine
