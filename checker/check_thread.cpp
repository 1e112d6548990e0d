/*
 * Start makes a checker for a web link and launches Execute, which stores the checker's answer,
 * sets Finished_ and then calls OnTerminate. A link without a checker takes the same path, so its
 * end is announced too. Terminate sets its flag before it looks for the checker, so a call made
 * before Start still keeps Execute from calling Check.
 */
#include "checker/check_thread.h"

#include <utility>

#include "foundation/ascii_text.h"
#include "foundation/log_sink.h"

namespace tessarine {

TCheckThread::TCheckThread(TUnCheckedLink& link, TOvelDownload* project, TCheckSettings settings)
    : Link_(link), Project_(project), Settings_(std::move(settings)) {}

TCheckThread::~TCheckThread() {
    Terminate();
    Wait();
}

bool TCheckThread::IsCheckable(const TOvelLink& link) {
    const std::string_view url = link.URL();
    for (std::string_view scheme : {"http://", "https://"}) {
        if (url.size() >= scheme.size() && SameTextNoCase(url.substr(0, scheme.size()), scheme)) return true;
    }
    return false;
}

void TCheckThread::Start() {
    if (Thread_.joinable()) return;
    if (IsCheckable(Link_.Link())) {
        std::lock_guard lock(CheckerMutex_);
        Checker_ = std::make_unique<THTTPChecker>(Settings_);
    }
    Thread_ = std::thread([this] { Execute(); });
}

void TCheckThread::Execute() {
    try {
        TBaseChecker* checker = nullptr;
        {
            // Only the pointer is read under the lock; holding it during Check would block
            // Terminate until the check ended.
            std::lock_guard lock(CheckerMutex_);
            checker = Checker_.get();
        }
        if (checker != nullptr && !Terminated()) ReturnValue_ = checker->Check(Link_);
    } catch (...) {
        LogCaught("checker: check thread");
        // Not a failure of the request (no handle, no memory): the check
        // ends without a result.
    }
    Finished_.store(true, std::memory_order_release);
    if (OnTerminate) {
        try {
            OnTerminate(*this);
        } catch (...) {
            LogCaught("checker: posting a check's end");
            // The notice is the manager's; a failure to post it is found by
            // the manager's wait for Finished.
        }
    }
}

void TCheckThread::Terminate() {
    Terminated_.store(true, std::memory_order_release);
    std::lock_guard lock(CheckerMutex_);
    if (Checker_) Checker_->Terminate();
}

void TCheckThread::Wait() {
    if (Thread_.joinable() && Thread_.get_id() != std::this_thread::get_id()) Thread_.join();
}

}  // namespace tessarine
