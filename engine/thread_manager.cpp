#include "engine/thread_manager.h"

#include <algorithm>

#include "engine/transfer_share.h"
#include "foundation/log_sink.h"

namespace tessarine {

TRecursiveMutex& TThreadManager::SharedLock() {
    static TRecursiveMutex lock;
    return lock;
}

TThreadManager::TThreadManager(std::shared_ptr<TOvelTransferShare> share) : Share_(std::move(share)) {}

TThreadManager::~TThreadManager() {
    AbortAll();
    FreeOrphans();
}

void TThreadManager::Wire(TOvelPage& page, const TFetchSettings& settings) {
    auto status = [this](TOvelPage& p, TOvelConnectionStatus s, TOvelLink& link, const std::string& text) {
        if (OnStatus) OnStatus(p, s, link, text);
    };
    auto work = [this](TOvelPage& p, TOvelWorkMode mode, TOvelLink& link,
                       std::unique_ptr<TOvelConnectionInfo> info) {
        if (OnWork) OnWork(p, mode, link, std::move(info));
    };
    auto error = [this](TOvelPage& p, int code, TOvelLink& link, const std::string& message) {
        FailureStep(p, code, link, message);
    };
    auto checkSize = [this](TOvelSizeCheck& check, TOvelLink& link) {
        if (CheckSize) CheckSize(check, link);
    };
    auto login = [this](TOvelLink&, TOvelAuthentication& authentication, const std::string& url, bool& handled) {
        if (!OnLogin) return;
        authentication = OnLogin(url);
        handled = true;
    };
    for (TOvelConnection* connection : {static_cast<TOvelConnection*>(&page.HTTP()),
                                        static_cast<TOvelConnection*>(&page.FTP())}) {
        connection->OnStatus = status;
        connection->OnWork = work;
        connection->OnError = error;
        connection->CheckSize = checkSize;
        connection->OnAuthorization = login;
        connection->SetTimeout(settings.ConnectionTimeout);
        connection->SetDeadline(settings.RequestDeadline);
        connection->SetMaxRetries(settings.RetriesOnFailed);
        connection->SetBodyFolder(settings.BodyFolder);
    }
    page.HTTP().OnRedirect = [this](TOvelPage& p, const std::string& destination, TOvelLink& link) {
        if (OnRedirect) OnRedirect(p, destination, link);
    };
    page.Content().OnAnalyzeStart = [this, &page] {
        if (OnAnalyzeStart) OnAnalyzeStart(page);
    };
    page.Content().OnAnalyzed = [this, &page](TOvelLevelLinks& links) {
        if (OnAnalyzed) OnAnalyzed(page, links);
    };
    page.SetPriority(settings.Priority);
    page.OnPageDone = [this](TOvelPage& p, TBodyBuffer& stream, TOvelLink& link) {
        CompletionStep(p, stream, link);
    };
}

TOvelPage& TThreadManager::NewPage(const TFetchSettings& settings) {
    auto page = std::make_unique<TOvelPage>(Share_);
    Wire(*page, settings);
    TOvelPage& added = *page;
    TLockGuard lock(SharedLock());
    Active_.push_back(std::move(page));
    return added;
}

std::unique_ptr<TOvelPage> TThreadManager::Release(TOvelPage& page) {
    std::unique_ptr<TOvelPage> released;
    {
        TLockGuard lock(SharedLock());
        released = DetachLocked(page);
        Emptied_.notify_all();
    }
    return released;
}

int TThreadManager::Count() const {
    TLockGuard lock(SharedLock());
    return static_cast<int>(Active_.size());
}

int TThreadManager::IndexOfURLLocked(const std::string& url) const {
    for (size_t i = 0; i < Active_.size(); ++i) {
        if (Active_[i]->URL() == url) return static_cast<int>(i);
    }
    return -1;
}

int TThreadManager::IndexOfLink(const TOvelLink& link) const {
    const std::string& url = link.URL();
    TLockGuard lock(SharedLock());
    return IndexOfURLLocked(url);
}

void TThreadManager::Abort(const std::string& url) {
    TLockGuard lock(SharedLock());
    const int index = IndexOfURLLocked(url);
    if (index >= 0) Active_[static_cast<size_t>(index)]->Abort();
}

void TThreadManager::AbortAll() {
    TUniqueLock lock(SharedLock());
    // Aborting under the lock: a page that completes meanwhile cannot leave
    // the set (and be freed by its end event) while it is being aborted.
    // Aborting only signals; it never waits for the page's threads.
    for (auto& page : Active_) page->Abort();
    while (!Active_.empty()) Emptied_.wait(lock);
}

void TThreadManager::FreeOrphans() {
    std::vector<std::unique_ptr<TOvelPage>> orphans;
    {
        TLockGuard lock(SharedLock());
        orphans.swap(Orphans_);
    }
    orphans.clear();  // outside the lock: the pages join their threads
}

std::unique_ptr<TOvelPage> TThreadManager::DetachLocked(const TOvelPage& page) {
    auto found = std::find_if(Active_.begin(), Active_.end(), [&](const auto& p) { return p.get() == &page; });
    if (found == Active_.end()) return nullptr;
    std::unique_ptr<TOvelPage> detached = std::move(*found);
    Active_.erase(found);
    return detached;
}

void TThreadManager::KeepOrphanLocked(std::unique_ptr<TOvelPage> page) {
    if (page) Orphans_.push_back(std::move(page));
}

void TThreadManager::FailureStep(TOvelPage& page, int code, TOvelLink& link, const std::string& message) {
    {
        TLockGuard lock(SharedLock());
        std::unique_ptr<TOvelPage> owned = DetachLocked(page);
        if (!owned) return;
        try {
            if (OnError) OnError(owned, code, link, message);
        } catch (...) {
            LogCaught("engine: page end handler");
            // The page leaves the set whatever the handler did.
        }
        KeepOrphanLocked(std::move(owned));
        // Under the lock: once it is released, AbortAll may return and the
        // manager, this condition with it, may be destroyed.
        Emptied_.notify_all();
    }
}

void TThreadManager::CompletionStep(TOvelPage& page, TBodyBuffer& stream, TOvelLink& link) {
    {
        TLockGuard lock(SharedLock());
        std::unique_ptr<TOvelPage> owned = DetachLocked(page);
        if (!owned) return;
        try {
            if (OnPageDone) OnPageDone(owned, stream, link);
        } catch (...) {
            LogCaught("engine: page end handler");
            // As above: a failing handler must not leave the page in the set,
            // where AbortAll would wait for it for ever.
        }
        KeepOrphanLocked(std::move(owned));
        // Under the lock: once it is released, AbortAll may return and the
        // manager, this condition with it, may be destroyed.
        Emptied_.notify_all();
    }
}

}  // namespace tessarine
