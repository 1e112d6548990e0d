// TDocumentUpdater: finds out, without downloading them again, which of a
// project's downloaded files changed on the server or vanished. Bound to a
// project, it lists every downloaded link as pending; Start checks them
// with one HEAD request each on the checker's own thread manager and
// collects a TCheckedLink per file that changed ("modified"), answered 404
// ("moved or deleted") or could not be checked ("error checking file").
// Applying the results to the project is checker/update_results.h.
//
// Ownership: owns the thread manager and both lists; refers to the project
// and the options, which outlive it (or are unbound first). Destruction
// stops a run and waits for its checks.
//
// Threads: everything on the main thread (the loop's). Every event runs on
// the main thread; the state changes of a link, made on its check thread,
// are posted there before being raised.
#pragma once

#include <functional>
#include <memory>

#include "checker/check_links.h"
#include "checker/check_thread_manager.h"
#include "engine/download_bindings.h"
#include "foundation/interfaced.h"
#include "foundation/main_loop.h"

namespace tessarine {

class TOvelDownload;

class TDocumentUpdater final : public TComponentInterfaced {
public:
    using TCheckedLinkEvent = std::function<void(TDocumentUpdater& sender, TCheckedLink& link)>;
    using TUnCheckedLinkEvent = std::function<void(TDocumentUpdater& sender, TUnCheckedLink& link)>;
    using TStateEvent = std::function<void(TDocumentUpdater& sender, TThreadManagerState state)>;
    using TNotifyEvent = std::function<void(TDocumentUpdater& sender)>;

    explicit TDocumentUpdater(IMainLoop& loop, TComponentInterfaced* owner = nullptr);
    ~TDocumentUpdater() override;
    TDocumentUpdater(const TDocumentUpdater&) = delete;
    TDocumentUpdater& operator=(const TDocumentUpdater&) = delete;

    // Binds a project: for another project than the bound one, stops any
    // run, clears both lists and lists every link of the project's
    // downloaded list, in order, as pending. Null unbinds.
    void SetProject(TOvelDownload* project);
    TOvelDownload* Project() const { return Project_; }
    // The application options whose HTTP proxy and user agent the checks
    // use (null: direct, the default user agent).
    void SetOptions(IDownloadOptions* options) { Options_ = options; }

    // Takes the number of links to check and starts the thread manager
    // (only once: from TMSReady).
    void Start();
    // Stops a running update; the results so far stay.
    void Stop();

    TThreadManagerState State() const { return Manager_->State(); }
    int LinksToCheck() const { return LinksToCheck_; }
    int Completed() const { return Completed_; }
    TUnCheckedLinks& UnCheckedLinks() { return UnChecked_; }
    TCheckedLinks& CheckedLinks() { return Checked_; }

    TCheckedLinkEvent OnCheckedAdd;
    TCheckedLinkEvent OnCheckedDelete;
    TCheckedLinkEvent OnCheckedLink;
    TCheckedLinkEvent OnCheckedAction;
    TUnCheckedLinkEvent OnUnCheckedAdd;
    TUnCheckedLinkEvent OnUnCheckedDelete;
    TUnCheckedLinkEvent OnUnCheckedLink;
    TUnCheckedLinkEvent OnUnCheckedState;
    TStateEvent OnState;
    TNotifyEvent OnProgress;

private:
    void WireLists();
    void UnCheckedStateChanged(TUnCheckedLink& link);
    // The end of one check: progress, its result, its entry removed.
    void CheckEnded(TCheckThread& thread);
    TCheckSettings SettingsForRun() const;

    IMainLoop& Loop_;
    TUnCheckedLinks UnChecked_;
    TCheckedLinks Checked_;
    std::unique_ptr<checker::TThreadManager> Manager_;
    TOvelDownload* Project_ = nullptr;
    IDownloadOptions* Options_ = nullptr;
    int LinksToCheck_ = 0;
    int Completed_ = 0;
    // Posted state notices hold a weak reference (see UnCheckedStateChanged).
    std::shared_ptr<int> Alive_ = std::make_shared<int>(0);
};

}  // namespace tessarine
