// TOvelDownload: one project's crawler. It owns the project's settings, the
// eight link lists, the fetches in progress (TThreadManager), the event
// queue to the user interface (TOvelEventSynchronizer), the project cookie
// store (the transfer share) and the 100 ms tick that drives the crawl.
//
// A crawl: Start queues the start URLs; each tick either starts the filter
// thread (which judges the links found on pages, TLinkAcceptance) or starts
// fetches from the head of the queue while fewer than ThreadsCount run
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
// Threads: construction, Start, Stop, AbortLink, the tick, the setters,
// the document callbacks and destruction on the main thread (the thread of
// `mainLoop`). The published events run on the main thread. The fetch
// outcomes arrive on worker threads and are serialised by the thread
// manager's lock; list changes are serialised by the lists' MoveLock
// (engine/download_lists.h), which any other code that moves links between
// the lists must take too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/download_bindings.h"
#include "engine/download_lists.h"
#include "engine/engine_events.h"
#include "engine/engine_threads.h"
#include "engine/event_synchronizer.h"
#include "engine/link_acceptance.h"
#include "engine/thread_manager.h"
#include "foundation/interfaced.h"
#include "foundation/main_loop.h"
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

    TProjectSettings& Settings() { return Settings_; }
    const TProjectSettings& Settings() const { return Settings_; }
    TGeneral& General() { return Settings_.General(); }
    TSystem& System() { return Settings_.System(); }
    TOvelPasswords& Passwords() { return Settings_.Passwords(); }
    TAutoSave& AutoSave() { return Settings_.AutoSave(); }

    TOvelDownloadLists& Lists() { return Lists_; }
    TOvelBaseLinks& Ready() { return Lists_.Ready; }
    TOvelBaseLinks& Working() { return Lists_.Working; }
    TOvelBaseLinks& Queue() { return Lists_.Queue; }
    TOvelBaseLinks& Failed() { return Lists_.Failed; }
    TOvelBaseLinks& Emails() { return Lists_.Emails; }
    TOvelBaseLinks& Ignored() { return Lists_.Ignored; }
    TOvelBaseLinks& NewLinks() { return Lists_.NewLinks; }
    TOvelBaseLinks& Reserved() { return Lists_.Reserved; }

    TThreadManager& ThreadManager() { return *ThreadManager_; }
    TOvelEventSynchronizer& Synchronizer() { return *Synchronizer_; }
    // The published list, fetch and state events (set on the main thread).
    TOvelEventHandlers& Events() { return Synchronizer_->Handlers; }
    // The project cookie store and connection cache of every fetch.
    TOvelTransferShare& CookieStore() { return *Share_; }
    TLinkAcceptance& Acceptance() { return Acceptance_; }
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

    bool IsNewLink(const TOvelLink& link, bool includeWorking) const {
        return Acceptance_.IsNewLink(link, includeWorking);
    }
    void Enqueue(const TOvelLink& link) { Acceptance_.Enqueue(link); }
    // Judges NewLinks while the engine downloads (the filter thread's work).
    int FilterNewLinks();

    // ---- document callbacks (main thread or the document's load thread)
    // Files a restored link by its document status (0 Ready, 1 Queue,
    // 2 Failed, 3 Ignored, 4 Emails, 6 Reserved); other statuses are dropped.
    void AddRestoredLink(std::unique_ptr<TOvelLink> link, int32_t status);
    // The settings sections in their order, then "FQuickInfo" with the counts.
    void SaveSettings(IOvelCustomIniFile& store, bool templateMode) const;
    void LoadSettings(IOvelCustomIniFile& store, bool templateMode);
    // The site trees, the bookmarks and "BulkLinks.dat".
    void SaveExtraData(IDownloadArchiveWriter& archive);
    void LoadExtraData(IDownloadArchiveReader& archive);
    // "BulkLinks.dat" alone: the bytes for NewLinks (empty when there are
    // none), and NewLinks rebuilt from them.
    std::string BulkLinksData() const;
    void LoadBulkLinksData(std::string_view bytes);

private:
    struct TListBinding;

    // ISettingsOwner
    void NotifyBuildAllTree(bool value) override;
    void NotifyBuildIgnored(bool value) override;
    void NotifyBuildEmails(bool value) override;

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
    bool DispatchOne();
    void StartConnection(TOvelPage& page, const TOvelAuthentication& login);
    void FinishTest();
    int ThreadsLimit();

    // Fetch outcomes (worker threads).
    void Redirected(const std::string& destination, TOvelLink& link);
    void AnalysisStarted(TOvelPage& page);
    void Analyzed(TOvelPage& page, TOvelLevelLinks& links);
    void FetchFailed(std::unique_ptr<TOvelPage>& page, int code, TOvelLink& link, const std::string& message);
    void PageDone(std::unique_ptr<TOvelPage>& page, std::string& stream, TOvelLink& link);
    void DispatchAfterEnd();
    // Takes the link of that URL out of Working; the caller holds MoveLock.
    void RemoveFromWorking(const std::string& url);
    bool IsStartURL(std::string_view url) const;
    void DocumentWrite(const std::function<void(IDownloadDocument&)>& write);

    IMainLoop& MainLoop_;
    TProjectSettings Settings_;
    TOvelDownloadLists Lists_;
    TLinkAcceptance Acceptance_;
    std::shared_ptr<TOvelTransferShare> Share_;
    std::unique_ptr<TOvelEventSynchronizer> Synchronizer_;
    std::unique_ptr<TThreadManager> ThreadManager_;
    std::unique_ptr<TOvelFilterThread> FilterThread_;
    std::unique_ptr<TOvelStopThread> StopThread_;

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
