// TThreadManager: the fetches in progress of one download engine. It
// creates a TOvelPage per fetch, wires the page's connections and analyser
// to the engine's handlers, counts the running fetches, takes a page out of
// the set when it has completed or failed (handing it to the engine, whose
// end event then owns it), and aborts one or all fetches. It runs no thread
// of its own: the pages' connection and content threads call into it.
//
// Ownership: owned by the engine; owns the active pages. A page leaves the
// set in its failure or completion step and goes to the engine's handler,
// which takes it over (moves it out of the unique_ptr it receives). A page
// the handler leaves (none set, or it failed) is parked and freed by
// FreeOrphans on the main thread: a page is never freed on its own thread.
//
// Threads: NewPage, Release, Count, IndexOfLink, Abort, FreeOrphans and the
// destructor on the main thread; AbortAll on the engine's stop thread; the
// failure and completion steps on the pages' worker threads. All thread
// managers of the program share one lock, which makes each of these steps
// atomic with respect to the others; the engine's handlers of the two steps
// run inside it, so they never run for two pages at once. AbortAll does not
// hold it while it waits. Handlers are set before the first page. The
// fields it guards are annotated for the checker's build (./test --clang).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/connection_info.h"
#include "engine/fetch_page.h"
#include "foundation/thread_annotations.h"
#include "settings/settings_passwords.h"
#include "settings/settings_types.h"

namespace tessarine {

class TOvelTransferShare;

// The project settings a fetch takes when it is created.
struct TFetchSettings {
    int32_t ConnectionTimeout = 0;  // seconds
    int32_t RequestDeadline = 0;    // seconds
    uint8_t RetriesOnFailed = 0;
    TThreadPriority Priority = tpNormal;
    std::filesystem::path BodyFolder;  // of large bodies' files; empty: the system's
};

class TThreadManager {
public:
    using TRedirectHandler = std::function<void(TOvelPage& page, const std::string& destination, TOvelLink& link)>;
    using TStatusHandler =
        std::function<void(TOvelPage& page, TOvelConnectionStatus status, TOvelLink& link, const std::string& text)>;
    using TWorkHandler = std::function<void(TOvelPage& page, TOvelWorkMode mode, TOvelLink& link,
                                            std::unique_ptr<TOvelConnectionInfo> info)>;
    // The page has left the active set; move it out of `page` to keep it.
    using TErrorHandler = std::function<void(std::unique_ptr<TOvelPage>& page, int code, TOvelLink& link,
                                             const std::string& message)>;
    using TPageDoneHandler =
        std::function<void(std::unique_ptr<TOvelPage>& page, TBodyBuffer& stream, TOvelLink& link)>;
    using TAnalyzeStartHandler = std::function<void(TOvelPage& page)>;
    using TAnalyzedHandler = std::function<void(TOvelPage& page, TOvelLevelLinks& links)>;
    using TFetchProgressHandler = std::function<void(TOvelPage& page, int percent)>;
    using TCheckSizeHandler = std::function<void(TOvelSizeCheck& check, TOvelLink& link)>;
    // The login for a server that asked for one (may prompt).
    using TLoginHandler = std::function<TOvelAuthentication(const std::string& url)>;

    // `share` (may be null) goes to every page.
    explicit TThreadManager(std::shared_ptr<TOvelTransferShare> share);
    // Aborts every fetch, waits for them and frees what is left.
    ~TThreadManager();
    TThreadManager(const TThreadManager&) = delete;
    TThreadManager& operator=(const TThreadManager&) = delete;

    TRedirectHandler OnRedirect;
    TStatusHandler OnStatus;
    TWorkHandler OnWork;
    TErrorHandler OnError;
    TAnalyzeStartHandler OnAnalyzeStart;
    TFetchProgressHandler OnFetchProgress;
    TAnalyzedHandler OnAnalyzed;
    TCheckSizeHandler CheckSize;
    TPageDoneHandler OnPageDone;
    TLoginHandler OnLogin;

    // Creates, wires and registers a page with those settings; the caller
    // starts it.
    TOvelPage& NewPage(const TFetchSettings& settings) EXCLUDES(SharedLock());
    // Takes back a page whose start failed: it leaves the set and is
    // handed to the caller.
    std::unique_ptr<TOvelPage> Release(TOvelPage& page) EXCLUDES(SharedLock());
    int Count() const EXCLUDES(SharedLock());
    // Position of the active page whose link has the link's URL; -1.
    int IndexOfLink(const TOvelLink& link) const EXCLUDES(SharedLock());
    // Aborts the fetch of that URL, if one runs.
    void Abort(const std::string& url) EXCLUDES(SharedLock());
    // Aborts every active page and returns when the set is empty.
    void AbortAll() EXCLUDES(SharedLock());
    // Frees the pages no handler took.
    void FreeOrphans() EXCLUDES(SharedLock());

    // The lock shared by every thread manager of the program.
    static TRecursiveMutex& SharedLock();

private:
    void Wire(TOvelPage& page, const TFetchSettings& settings);
    void FailureStep(TOvelPage& page, int code, TOvelLink& link, const std::string& message)
        EXCLUDES(SharedLock());
    void CompletionStep(TOvelPage& page, TBodyBuffer& stream, TOvelLink& link) EXCLUDES(SharedLock());
    int IndexOfURLLocked(const std::string& url) const REQUIRES(SharedLock());
    // Takes the page out of the active set.
    std::unique_ptr<TOvelPage> DetachLocked(const TOvelPage& page) REQUIRES(SharedLock());
    void KeepOrphanLocked(std::unique_ptr<TOvelPage> page) REQUIRES(SharedLock());

    std::shared_ptr<TOvelTransferShare> Share_;
    std::vector<std::unique_ptr<TOvelPage>> Active_ GUARDED_BY(SharedLock());
    std::vector<std::unique_ptr<TOvelPage>> Orphans_ GUARDED_BY(SharedLock());
    std::condition_variable_any Emptied_;  // a page left the active set
};

}  // namespace tessarine
