// TOvelDownload: one project's crawler. It owns the project's settings, the
// eight link lists, the fetches in progress (TThreadManager), the event
// queue to the user interface (TOvelEventSynchronizer), the project cookie
// store (the transfer share) and the 100 ms tick that drives the crawl.
//
// A crawl: Start queues the start URLs; each tick either starts the filter
// thread (which judges the links found on pages, TLinkAcceptance) or starts
// fetches from the head of the queue while fewer than ThreadsCount run
// (a link whose server already has MaxConnectionsPerServer fetches, or
// was asked less than RequestPause ago, lets those behind it go first:
// engine/server_pacing.h)
// (FetchesPerTick per tick, default 1; 0 fills every free slot, also right
// after each fetch and each filter run, and judges new links as soon as the
// previous run has ended); each
// finished fetch moves its link to Ready, Failed or Ignored and stores the
// content in the document; when queue and fetches are done the engine is
// ready again. Stop aborts the running fetches and puts their links back
// into the queue.
//
// Collaborators (document, site trees, options, dialer, bookmarks, the
// plug-ins' start hook) are optional: see engine/download_bindings.h.
//
// Ownership: owns everything above; the collaborators and the main loop
// outlive it. Destroying it stops the crawl and waits for its threads.
//
// Threads: construction, Start, Stop, AbortLink, SkipLinks, ChangeSettings
// (and AddStartURLs and DeleteLinks, which use it), AutoSave, the tick, the
// collaborator setters, the document callbacks and destruction on the main
// thread (the thread of `mainLoop`). The published
// events run on the main thread. The fetch outcomes arrive on worker threads
// and are serialised by the thread manager's lock. The engine keeps its own
// locks: nothing outside it changes the settings or the lists but through
// the operations below, each of which takes what it needs, so every other
// operation may be called from any thread. The settings are guarded by the
// rules lock (readers share it: the filter thread while it judges a link,
// the transfers while they ask for the size bounds, every settings read
// here); the lists are readable by anyone (each locks itself) and change
// only under MoveLock (engine/download_lists.h), which keeps a link in
// exactly one list while it moves.
// Lock order: the thread manager's lock, then MoveLock, then the rules lock,
// then a list's own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/download_bindings.h"
#include "engine/download_lists.h"
#include "engine/engine_events.h"
#include "engine/engine_threads.h"
#include "engine/event_synchronizer.h"
#include "engine/link_acceptance.h"
#include "engine/server_pacing.h"
#include "engine/thread_manager.h"
#include "foundation/interfaced.h"
#include "foundation/main_loop.h"
#include "foundation/thread_annotations.h"
#include "settings/project_settings.h"

namespace tessarine {

class TOvelTransferShare;

enum TCancelReason : uint8_t { CrNone = 0, CRUser = 1, CRConnection = 2 };

// Why the engine asks for the project wizard.
enum TOvelWizardReason : uint8_t { ewrBlankBaseUrl = 0 };

// The user agent of a download without application options.
inline constexpr std::string_view kDefaultUserAgent = "Tessarine/1.0";

// The extra data entries of the project archive.
inline constexpr std::string_view kReadyTreeEntry = "ReadyTree.dat";
inline constexpr std::string_view kQueueTreeEntry = "QueueTree.dat";
inline constexpr std::string_view kIgnoredTreeEntry = "IgnoredTree.dat";
inline constexpr std::string_view kFailedTreeEntry = "FailedTree.dat";
inline constexpr std::string_view kAllTreeEntry = "AllTree.dat";
inline constexpr std::string_view kBookmarksEntry = "Bookmarks.dat";

class TOvelDownload final : public TComponentInterfaced, private ISettingsOwner {
public:
    static constexpr TGUID IID = TGUID::Parse("{148BBBE9-7A2D-58D5-9A4D-BD3AD72B62E9}");

    using TWizardEvent = std::function<void(TOvelDownload& sender, TOvelWizardReason reason, bool& canceled)>;
    using TBoolNewValueEvent = std::function<void(TOvelDownload& sender, bool value)>;
    using TProjectNameEvent = std::function<void(TOvelDownload& sender, const std::string& name)>;
    using TNotifyEvent = std::function<void(TOvelDownload& sender)>;
    // The plug-ins' start-download hook: clearing `continueStart` abandons the start.
    using TStartOffer = std::function<void(TOvelDownload& sender, bool& continueStart)>;

    // `mainLoop` (its thread is the engine's main thread) outlives the engine.
    explicit TOvelDownload(IMainLoop& mainLoop, TComponentInterfaced* owner = nullptr);
    // Stops the crawl (reason CrNone), waits for the filter thread and the
    // fetches, and frees everything; queued events are dropped unexecuted.
    ~TOvelDownload() override;
    TOvelDownload(const TOvelDownload&) = delete;
    TOvelDownload& operator=(const TOvelDownload&) = delete;

    void* QueryInterface(const TGUID& iid) override;

    // ---- properties
    bool Canceled() const { return Canceled_; }
    TCancelReason CanceledReason() const { return CanceledReason_; }
    TOvelState State() const { return State_.load(); }
    // Sets the state (the document sets edsLoading and edsSaving): switches
    // auto-save on exactly while downloading and queues OnStateChange.
    void SetState(TOvelState state);

    // ---- settings
    // A whole copy of the settings, for an editor that writes it back
    // through ChangeSettings (TProjectSettings::CopyFrom).
    std::unique_ptr<TProjectSettings> SettingsCopy() const EXCLUDES(RulesLock_);
    // What `read` returns from the settings, read under the rules lock: a
    // value, never a reference into them. `read` must not call back into
    // the engine.
    template <class Read>
    auto ReadSettings(Read&& read) const EXCLUDES(RulesLock_) {
        using TResult = std::invoke_result_t<Read, const TProjectSettings&>;
        static_assert(!std::is_reference_v<TResult>, "ReadSettings returns a copy, not a reference");
        TSharedLockGuard rules(RulesLock_);
        return std::forward<Read>(read)(std::as_const(Settings_));
    }
    // The one way to change settings: runs `change` under the rules lock
    // (the filter thread and the transfers see the rules before or after
    // it, never half changed, also during a crawl), then raises the events
    // the change caused (OnProjectNameChange, OnLinkTranslation, the Build
    // flags' events) once the lock is free, so that their handlers may read
    // the settings. Main thread; `change` must not call back into the
    // engine. An exception from `change` leaves what it changed so far.
    void ChangeSettings(const std::function<void(TProjectSettings&)>& change) EXCLUDES(RulesLock_);
    // Shorthands of ReadSettings. One value of the system settings, named
    // by its getter: SystemValue(&TSystem::ThreadsCount).
    template <class Value>
    Value SystemValue(Value (TSystem::*getter)() const) const EXCLUDES(RulesLock_) {
        return ReadSettings([getter](const TProjectSettings& settings) { return (settings.System().*getter)(); });
    }
    std::string ProjectName() const EXCLUDES(RulesLock_);
    // The start URLs as the settings hold them (a copy).
    std::vector<std::string> StartURLs() const EXCLUDES(RulesLock_);
    // Whether `url`, a link's URL, is one of the start URLs in project form
    // (foundation/url_functions.h NormalizeURL), compared by SameURL.
    bool IsStartURL(std::string_view url) const EXCLUDES(RulesLock_);
    // Appends each of `urls` that is not a start URL yet (ChangeSettings:
    // main thread).
    void AddStartURLs(const std::vector<std::string>& urls) EXCLUDES(RulesLock_);
    // The auto-save policy with its timer's state and handlers. Main thread
    // only: its timer, its question and the engine's state changes all run
    // there and nothing else reads it, so it is handed out without the
    // rules lock (which a save, asking the question, must not hold).
    TAutoSave& AutoSave() NO_THREAD_SAFETY_ANALYSIS { return Settings_.AutoSave(); }

    // ---- the lists, to read: any thread, each list locks itself (its
    // links may leave it meanwhile: engine/links.h). Every change goes
    // through the operations below.
    const TOvelBaseLinks& Ready() const NO_THREAD_SAFETY_ANALYSIS { return Lists_.Ready; }
    const TOvelBaseLinks& Working() const NO_THREAD_SAFETY_ANALYSIS { return Lists_.Working; }
    const TOvelBaseLinks& Queue() const NO_THREAD_SAFETY_ANALYSIS { return Lists_.Queue; }
    const TOvelBaseLinks& Failed() const NO_THREAD_SAFETY_ANALYSIS { return Lists_.Failed; }
    const TOvelBaseLinks& Emails() const NO_THREAD_SAFETY_ANALYSIS { return Lists_.Emails; }
    const TOvelBaseLinks& Ignored() const NO_THREAD_SAFETY_ANALYSIS { return Lists_.Ignored; }
    const TOvelBaseLinks& NewLinks() const { return Lists_.NewLinks; }
    const TOvelBaseLinks& Reserved() const NO_THREAD_SAFETY_ANALYSIS { return Lists_.Reserved; }

    // ---- the lists, to change (any thread unless said; each operation
    // takes MoveLock). A list is named by the document status of its links
    // (kStatusReady, kStatusQueue, kStatusFailed, kStatusIgnored,
    // kStatusEmail, kStatusReserved).
    // Moves the link of each URL that is in `from` to `to` (out of `from`
    // first, then into `to`, as every move of the engine); a non-empty
    // `reason` becomes its Reason. Returns the number of links moved: one
    // that is no longer in `from` has been dealt with meanwhile.
    int MoveLinks(const std::vector<std::string>& urls, TOvelDocLinkStatus from, TOvelDocLinkStatus to,
                  std::string_view reason = {}) EXCLUDES(Lists_.MoveLock);
    // MoveLinks from Failed to Queue.
    int RetryLinks(const std::vector<std::string>& urls) EXCLUDES(Lists_.MoveLock);
    // Takes the link of each URL out of each of the lists `from` (its
    // document entry and content go with it). Returns the number removed.
    int RemoveLinks(const std::vector<std::string>& urls, std::initializer_list<TOvelDocLinkStatus> from)
        EXCLUDES(Lists_.MoveLock);
    // Deletes links from the project: out of Ready, Queue, Ignored, Failed
    // and Emails, into Reserved (so that the crawl never fetches them
    // again), and out of the start URLs (ChangeSettings: main thread).
    // Returns the URLs no list held.
    std::vector<std::string> DeleteLinks(const std::vector<std::string>& urls)
        EXCLUDES(Lists_.MoveLock, RulesLock_);
    // Queues each URL (as a level-0 link) that no list holds yet, judged
    // as Enqueue judges; returns the number of them that were new.
    int EnqueueURLs(const std::vector<std::string>& urls) EXCLUDES(Lists_.MoveLock);
    // Hands a link found elsewhere to the filter, which judges it like the
    // links found on pages.
    void AddFoundLink(std::unique_ptr<TOvelLink> link);

    // ---- parts
    TOvelEventSynchronizer& Synchronizer() { return *Synchronizer_; }
    // The published list, fetch and state events (set on the main thread).
    TOvelEventHandlers& Events() { return Synchronizer_->Handlers; }
    // The project cookie store and connection cache of every fetch.
    TOvelTransferShare& CookieStore() { return *Share_; }
    bool FilterRunning() const { return FilterThread_ != nullptr && !FilterThread_->Finished(); }

    // ---- collaborators (main thread, while the engine is ready)
    void SetDocument(IDownloadDocument* document) { Document_ = document; }
    void SetOptions(IDownloadOptions* options) { Options_ = options; }
    void SetDialer(IDownloadDialer* dialer) { Dialer_ = dialer; }
    void SetBookmarks(IDownloadExtraData* bookmarks) { Bookmarks_ = bookmarks; }
    void SetAllTreeUpdater(IDownloadTree* tree) { AllTree_ = tree; }
    void SetReadyTreeUpdater(IDownloadTree* tree) { ReadyTree_ = tree; }
    void SetQueueTreeUpdater(IDownloadTree* tree) { QueueTree_ = tree; }
    void SetFailedTreeUpdater(IDownloadTree* tree) { FailedTree_ = tree; }
    void SetIgnoredTreeUpdater(IDownloadTree* tree) { IgnoredTree_ = tree; }
    // Gets the raw exchange of every HTTP fetch started from now on (null: none).
    void SetRecorder(IFetchRecorder* recorder) { Recorder_ = recorder; }

    // ---- events forwarded from the settings, and the start hooks
    TWizardEvent OnWizard;
    TProjectNameEvent OnProjectNameChange;
    TNotifyEvent OnLinkTranslation;
    TBoolNewValueEvent OnBuildAllTree;
    TBoolNewValueEvent OnBuildIgnored;
    TBoolNewValueEvent OnBuildEmails;
    TStartOffer OnStartDownload;

    // ---- the crawl
    // Begins or resumes the download (re-arms it when it already runs).
    void Start();
    // Cancels: aborts every fetch (their links go back to the queue) and
    // returns when none is left, keeping the main loop running meanwhile.
    void Stop(TCancelReason reason);
    // Skips the fetch of one link: it ends in Ignored, "Skipped by user".
    void AbortLink(const TOvelLink& link);
    // AbortLink for the fetch of each URL that runs.
    void SkipLinks(const std::vector<std::string>& urls);

    // Whether no list knows the link (TLinkAcceptance::IsNewLink).
    bool IsNewLink(const TOvelLink& link, bool includeWorking) const {
        return Acceptance_.IsNewLink(link, includeWorking);
    }
    // Queues a copy of the link unless a list holds it already
    // (TLinkAcceptance::Enqueue).
    void Enqueue(const TOvelLink& link) { Acceptance_.Enqueue(link); }
    // Judges NewLinks while the engine downloads (the filter thread's work).
    int FilterNewLinks();

    // ---- document callbacks (main thread or the document's load thread)
    // Files a restored link by its document status (0 Ready, 1 Queue,
    // 2 Failed, 3 Ignored, 4 Emails, 6 Reserved); other statuses are dropped.
    void AddRestoredLink(std::unique_ptr<TOvelLink> link, int32_t status) EXCLUDES(Lists_.MoveLock);
    // The settings sections in their order, then "FQuickInfo" with the counts.
    void SaveSettings(IOvelCustomIniFile& store, bool templateMode) const EXCLUDES(RulesLock_);
    // As ChangeSettings: under the rules lock, the events after it.
    void LoadSettings(IOvelCustomIniFile& store, bool templateMode) EXCLUDES(RulesLock_);
    // The site trees, the bookmarks and "BulkLinks.dat".
    void SaveExtraData(IDownloadArchiveWriter& archive);
    void LoadExtraData(IDownloadArchiveReader& archive);
    // "BulkLinks.dat" alone: the bytes for NewLinks (empty when there are
    // none), and NewLinks rebuilt from them.
    std::string BulkLinksData() const;
    void LoadBulkLinksData(std::string_view bytes);

private:
    struct TListBinding;

    // ISettingsOwner: the Build flags' events wait for the end of the
    // settings change that set them (RaiseSettingsEvents).
    void NotifyBuildAllTree(bool value) override;
    void NotifyBuildIgnored(bool value) override;
    void NotifyBuildEmails(bool value) override;
    // Keeps an event of a settings change until the rules lock is free.
    void QueueSettingsEvent(std::function<void()> event) EXCLUDES(SettingsEventsLock_);
    // Raises the kept events in their order, on the calling thread.
    void RaiseSettingsEvents() EXCLUDES(SettingsEventsLock_, RulesLock_);
    // The start URLs in project form again, after any change of the settings.
    void StartURLsChanged() REQUIRES(RulesLock_);
    // The logins, for a lookup on the main thread. Not under the rules lock:
    // a lookup may show the login prompt, whose loop must not wait for it.
    // The logins change only on the main thread (ChangeSettings), so the
    // lookup, also there, never sees them half changed.
    TOvelPasswords& Logins() NO_THREAD_SAFETY_ANALYSIS { return Settings_.Passwords(); }

    void BindList(TOvelBaseLinks& list, const TListBinding& binding);
    void LinkAdded(const TListBinding& binding, TOvelBaseLinks& list, TOvelLink& link);
    void LinkRemoved(const TListBinding& binding, TOvelBaseLinks& list, std::unique_ptr<TOvelLink> link);
    void WireThreadManager();

    void StartTimer();
    void StopTimer();
    void Tick();
    bool DialerLost();
    void StartFilter();
    void ReapFilter();
    // With FetchesPerTick 0 (every free slot at once), on the main thread
    // after a fetch or a filter run has ended: starts the filter for links
    // waiting to be judged and fetches into the free slots.
    void KeepFilling();
    void Dispatch();
    bool DispatchOne() EXCLUDES(Lists_.MoveLock, RulesLock_);
    void StartConnection(TOvelPage& page, const TOvelAuthentication& login);
    void FinishTest() EXCLUDES(Lists_.MoveLock);
    int ThreadsLimit();
    // Queue and Working both empty.
    bool NothingQueuedOrRunning() const EXCLUDES(Lists_.MoveLock);

    // The list of that document status; null for another status.
    TOvelBaseLinks* ListOf(int32_t status) REQUIRES(Lists_.MoveLock);
    // Takes the link of `url` out of `from` (when there) and files `link`
    // into `to` (when both are given): the one order of every move, out of
    // the old list before into the new one. The site trees then see a
    // removal and an addition and keep the node, where the other order
    // would remove the node the addition just showed; nobody sees the link
    // in neither list, as everyone who asks holds MoveLock. True when
    // `from` held the URL.
    bool MoveLinkLocked(TOvelBaseLinks* from, const std::string& url, TOvelBaseLinks* to,
                        std::unique_ptr<TOvelLink> link) REQUIRES(Lists_.MoveLock);

    // Fetch outcomes (worker threads).
    void Redirected(const std::string& destination, TOvelLink& link) EXCLUDES(RulesLock_);
    void AnalysisStarted(TOvelPage& page);
    void Analyzed(TOvelPage& page, TOvelLevelLinks& links);
    void FetchFailed(std::unique_ptr<TOvelPage>& page, int code, TOvelLink& link, const std::string& message)
        EXCLUDES(Lists_.MoveLock);
    void PageDone(std::unique_ptr<TOvelPage>& page, TBodyBuffer& stream, TOvelLink& link)
        EXCLUDES(Lists_.MoveLock);
    void DispatchAfterEnd();
    void DocumentWrite(const std::function<void(IDownloadDocument&)>& write);

    IMainLoop& MainLoop_;
    // Guards Settings_ and the normal forms of the start URLs.
    mutable TSharedMutex RulesLock_;
    TProjectSettings Settings_ GUARDED_BY(RulesLock_);
    std::vector<std::string> StartURLsNormal_ GUARDED_BY(RulesLock_);
    TOvelDownloadLists Lists_;
    TLinkAcceptance Acceptance_;
    TMutex SettingsEventsLock_;
    std::vector<std::function<void()>> SettingsEvents_ GUARDED_BY(SettingsEventsLock_);
    std::shared_ptr<TOvelTransferShare> Share_;
    std::unique_ptr<TOvelEventSynchronizer> Synchronizer_;
    std::unique_ptr<TThreadManager> ThreadManager_;
    std::unique_ptr<TOvelFilterThread> FilterThread_;
    std::unique_ptr<TOvelStopThread> StopThread_;
    // Per-server limits of the dispatch (main thread).
    TServerPacing Pacing_;

    std::atomic<TOvelState> State_{edsReady};
    bool Canceled_ = false;
    TCancelReason CanceledReason_ = CrNone;
    std::optional<IMainLoop::TimerId> Timer_;
    bool InTick_ = false;
    bool ThreadsCountWarned_ = false;

    IDownloadDocument* Document_ = nullptr;
    IDownloadOptions* Options_ = nullptr;
    IDownloadDialer* Dialer_ = nullptr;
    IDownloadExtraData* Bookmarks_ = nullptr;
    IDownloadTree* AllTree_ = nullptr;
    IDownloadTree* ReadyTree_ = nullptr;
    IDownloadTree* QueueTree_ = nullptr;
    IDownloadTree* FailedTree_ = nullptr;
    IDownloadTree* IgnoredTree_ = nullptr;
    IFetchRecorder* Recorder_ = nullptr;
};

}  // namespace tessarine
