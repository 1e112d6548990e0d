#include "engine/engine_threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessarine {

void ApplyThreadPriority(TThreadPriority priority) {
    static constexpr int kNice[] = {19, 10, 5, 0, -5, -10, -15};
    const int index = static_cast<int>(priority);
    if (index < 0 || index >= static_cast<int>(std::size(kNice))) return;
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    // Refused (no privilege to raise it): the thread keeps its priority.
    (void)setpriority(PRIO_PROCESS, thread, kNice[index]);
}

TOvelWorkThread::TOvelWorkThread(std::function<void()> work, TThreadPriority priority) {
    Thread_ = std::thread([this, work = std::move(work), priority] {
        ApplyThreadPriority(priority);
        try {
            work();
        } catch (...) {
            // The owner only learns that the work has ended.
        }
        Finished_.store(true, std::memory_order_release);
    });
}

TOvelWorkThread::~TOvelWorkThread() {
    if (Thread_.joinable()) Thread_.join();
}

void TOvelWorkThread::WaitFor(IMainLoop* mainLoop) {
    if (mainLoop != nullptr && mainLoop->IsMainThread()) {
        mainLoop->ProcessUntil([this] { return Finished(); }, std::chrono::milliseconds(100));
    }
    if (Thread_.joinable()) Thread_.join();
}

void TOvelPasswordsThread::Execute(IMainLoop& mainLoop) {
    try {
        const bool ran = mainLoop.Send([this] {
            Result_ = Passwords_.FindLogin(URL_, MayPrompt_, &Authentication_);
        });
        if (!ran) {
            Result_ = TAuthorization();
            Authentication_ = TOvelAuthentication();
        }
    } catch (...) {
        Result_ = TAuthorization();
        Authentication_ = TOvelAuthentication();
    }
}

TOvelAuthentication FindLogin(TOvelPasswords& passwords, IMainLoop* mainLoop, const std::string& url,
                              bool mayPrompt) {
    if (!mayPrompt || mainLoop == nullptr || mainLoop->IsMainThread()) {
        TOvelAuthentication authentication;
        passwords.FindLogin(url, mayPrompt, &authentication);
        return authentication;
    }
    TOvelPasswordsThread lookup(passwords, url, mayPrompt);
    lookup.Execute(*mainLoop);
    return lookup.Authentication();
}

}  // namespace tessarine
