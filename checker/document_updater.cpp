/*
 * Turns a project's downloaded links into one checking run and collects the outcomes that ask for
 * attention. SetProject fills UnChecked_, Start hands the settings to the manager, and CheckEnded
 * files each outcome and drops the entry. The callbacks set in the constructor forward list and
 * manager changes to the updater's own events, which are tested when raised and so may be assigned
 * later.
 */
#include "checker/document_updater.h"

#include "engine/download.h"

namespace tessarine {

TDocumentUpdater::TDocumentUpdater(IMainLoop& loop, TComponentInterfaced* owner)
    : TComponentInterfaced(owner), Loop_(loop) {
    Manager_ = std::make_unique<checker::TThreadManager>(Loop_, UnChecked_, Checked_);
    Manager_->OnState = [this](TThreadManagerState state) {
        if (OnState) OnState(*this, state);
    };
    Manager_->OnCheckEnd = [this](TCheckThread& thread) { CheckEnded(thread); };
    WireLists();
}

TDocumentUpdater::~TDocumentUpdater() {
    try {
        Stop();
    } catch (...) {
        // Destruction goes on whatever a handler did.
    }
    // The manager goes while both lists still exist, because its threads hold references to
    // entries of UnChecked_.
    Manager_.reset();
    // The lists go without their events: nobody is listening any more.
    UnChecked_.OnUnCheckedAdd = nullptr;
    UnChecked_.OnUnCheckedDelete = nullptr;
    Checked_.OnCheckedAdd = nullptr;
    Checked_.OnCheckedDelete = nullptr;
}

void TDocumentUpdater::WireLists() {
    UnChecked_.OnUnCheckedAdd = [this](TUnCheckedLink& link) {
        // The entry is wired before the outer add event, so a change made by that event's handler
        // is already reported.
        link.OnStateChange = [this](TUnCheckedLink& l) { UnCheckedStateChanged(l); };
        link.OnLinkChange = [this](TUnCheckedLink& l) {
            if (OnUnCheckedLink) OnUnCheckedLink(*this, l);
        };
        if (OnUnCheckedAdd) OnUnCheckedAdd(*this, link);
    };
    UnChecked_.OnUnCheckedDelete = [this](TUnCheckedLink& link) {
        if (OnUnCheckedDelete) OnUnCheckedDelete(*this, link);
    };
    Checked_.OnCheckedAdd = [this](TCheckedLink& link) {
        link.OnActionChange = [this](TCheckedLink& l) {
            if (OnCheckedAction) OnCheckedAction(*this, l);
        };
        link.OnLinkChange = [this](TCheckedLink& l) {
            if (OnCheckedLink) OnCheckedLink(*this, l);
        };
        if (OnCheckedAdd) OnCheckedAdd(*this, link);
    };
    Checked_.OnCheckedDelete = [this](TCheckedLink& link) {
        if (OnCheckedDelete) OnCheckedDelete(*this, link);
    };
}

void TDocumentUpdater::UnCheckedStateChanged(TUnCheckedLink& link) {
    if (Loop_.IsMainThread()) {
        if (OnUnCheckedState) OnUnCheckedState(*this, link);
        return;
    }
    // From a check thread: raised on the main thread, where the entry is
    // removed only by the thread's termination notice, which is posted
    // after this one. The entry is looked up again in case the update has
    // been cleared meanwhile.
    std::weak_ptr<int> alive = Alive_;
    TUnCheckedLink* entry = &link;
    Loop_.Post([this, alive, entry] {
        // The entry may have been freed by now, so its pointer is not dereferenced until IndexOf
        // has found it.
        if (!alive.lock() || UnChecked_.IndexOf(entry) < 0) return;
        if (OnUnCheckedState) OnUnCheckedState(*this, *entry);
    });
}

void TDocumentUpdater::SetProject(TOvelDownload* project) {
    if (project == Project_) return;
    // Running checks refer to entries of UnChecked_, so they must end before Clear frees those.
    // Results filed while stopping belong to the old project and are cleared as well.
    Stop();
    UnChecked_.Clear();
    Checked_.Clear();
    Project_ = project;
    Manager_->SetProject(project);
    if (project != nullptr) UnChecked_.AddLinks(project->Ready());
}

TCheckSettings TDocumentUpdater::SettingsForRun() const {
    TCheckSettings settings;
    settings.UserAgent = std::string(kDefaultUserAgent);
    if (Options_ != nullptr) {
        settings.Proxy = Options_->HTTPProxy();
        const std::string agent = Options_->UserAgent();
        // An empty agent in the options keeps the default one.
        if (!agent.empty()) settings.UserAgent = agent;
    }
    if (Project_ != nullptr) settings.TimeoutSeconds = Project_->SystemValue(&TSystem::ConnectionTimeout);
    return settings;
}

void TDocumentUpdater::Start() {
    LinksToCheck_ = UnChecked_.Count();
    Completed_ = 0;
    if (Manager_->State() != TMSReady) return;
    Manager_->SetSettings(SettingsForRun());
    // Raises TMSBusy before it returns, so an OnState handler already reads this run's counters.
    Manager_->Start();
}

void TDocumentUpdater::Stop() { Manager_->Stop(); }

void TDocumentUpdater::CheckEnded(TCheckThread& thread) {
    // Checks ended by Stop count too: stopping with 3 of 10 links running gives 3 completed and
    // leaves 7 entries.
    ++Completed_;
    if (OnProgress) OnProgress(*this);
    TUnCheckedLink& link = thread.Link();
    std::optional<TCheckAction> action;
    switch (link.State()) {
        case csError: action = caCheckError; break;
        case csNotFound: action = caMovedOrDeleted; break;
        case csChanged: action = caModified; break;
        default: break;  // unchanged, or ended without a result
    }
    // Add raises OnCheckedAdd while the action is still caModified; the final one follows through
    // OnCheckedAction. The link is copied here, before Delete frees the entry that owns it.
    if (action) Checked_.Add(link.Link()).SetAction(*action);
    // Checks can end in any order and each removal shifts later entries, so the position is looked
    // up now.
    const int position = UnChecked_.IndexOf(&link);
    if (position >= 0) UnChecked_.Delete(position);
}

}  // namespace tessarine
