// The small threads of a download engine: the stop thread (aborts every
// fetch without freezing the window), the filter thread (judges new links
// in the background) and the login lookup that a connection thread has the
// main thread run (so that the login prompt shows there).
//
// Ownership: each thread object is owned by the engine (std::unique_ptr)
// and joins its thread when destroyed; none is detached.
//
// Threads: created, polled and destroyed on the main thread.
#pragma once

#include <functional>
#include <string>

#include "engine/connection_thread.h"
#include "foundation/main_loop.h"
#include "settings/settings_passwords.h"
#include "settings/settings_types.h"

namespace tessarine {

// Runs one callback on a (pooled) thread of its own. Exceptions of the
// callback are dropped: the thread always finishes.
class TOvelWorkThread {
public:
    TOvelWorkThread(std::function<void()> work, TThreadPriority priority) : Thread_(std::move(work), priority) {}
    // Waits for the callback to return.
    virtual ~TOvelWorkThread() = default;
    TOvelWorkThread(const TOvelWorkThread&) = delete;
    TOvelWorkThread& operator=(const TOvelWorkThread&) = delete;

    // Any thread: the callback has returned.
    bool Finished() const { return Thread_.Finished(); }
    // Waits for the end: on the main thread while the loop keeps running
    // (`mainLoop` may be null: a plain wait).
    void WaitFor(IMainLoop* mainLoop);

private:
    TOvelConnectionThread Thread_;
};

// Runs the thread manager's AbortAll once, at normal priority.
class TOvelStopThread final : public TOvelWorkThread {
public:
    explicit TOvelStopThread(std::function<void()> abortAll) : TOvelWorkThread(std::move(abortAll), tpNormal) {}
};

// Runs the engine's FilterNewLinks once, at the project's priority. The
// engine starts a new one only after the previous one has finished.
class TOvelFilterThread final : public TOvelWorkThread {
public:
    TOvelFilterThread(std::function<void()> filterNewLinks, TThreadPriority priority)
        : TOvelWorkThread(std::move(filterNewLinks), priority) {}
};

// A login lookup that may show the login prompt, run on the main thread for
// a connection thread that waits for the answer. No thread of its own is
// needed for that: the caller's thread hands the lookup to the main loop and
// waits. The lookup lock is taken on the main thread only, so a waiting
// connection never blocks the engine's own lookups.
class TOvelPasswordsThread {
public:
    TOvelPasswordsThread(TOvelPasswords& passwords, std::string url, bool mayPrompt)
        : Passwords_(passwords), URL_(std::move(url)), MayPrompt_(mayPrompt) {}

    // Runs the lookup on the main thread and waits for it. An empty login
    // when the loop has shut down or the lookup failed.
    void Execute(IMainLoop& mainLoop);
    const TAuthorization& Result() const { return Result_; }
    const TOvelAuthentication& Authentication() const { return Authentication_; }

private:
    TOvelPasswords& Passwords_;
    std::string URL_;
    bool MayPrompt_;
    TAuthorization Result_;
    TOvelAuthentication Authentication_;
};

// The project's login for `url`. Without `mayPrompt` (or on the main
// thread, or without a loop) the lookup runs on the calling thread; with it
// a TOvelPasswordsThread has the main thread run it. Any thread.
TOvelAuthentication FindLogin(TOvelPasswords& passwords, IMainLoop* mainLoop, const std::string& url,
                              bool mayPrompt);

}  // namespace tessarine
