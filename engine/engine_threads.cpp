/*
 * Bridges engine threads and the main thread: waiting for a worker without stalling the loop, and
 * running login lookups where a prompt can show.
 */
#include "engine/engine_threads.h"
#include "foundation/log_sink.h"

namespace tessarine {

void TOvelWorkThread::WaitFor(IMainLoop* mainLoop) {
    if (mainLoop != nullptr && mainLoop->IsMainThread()) {
        // The worker may itself need the main thread to finish; a bare join here would then
        // deadlock.
        mainLoop->ProcessUntil([this] { return Finished(); }, std::chrono::milliseconds(100));
    }
    Thread_.Join();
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
        // The lookup may have failed after filling part of the results, so both are reset to an
        // empty login.
        LogCaught("engine: authorization");
        Result_ = TAuthorization();
        Authentication_ = TOvelAuthentication();
    }
}

TOvelAuthentication FindLogin(TOvelPasswords& passwords, IMainLoop* mainLoop, const std::string& url,
                              bool mayPrompt) {
    // The main thread must not wait for itself, so it looks up directly.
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
