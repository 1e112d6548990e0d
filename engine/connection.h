// TOvelConnection: what the HTTP and FTP connections have in common. A
// connection fetches the URL of its page's link into a body buffer (memory
// for a small body, an unnamed file for a large one) on its own
// worker thread (TOvelConnectionThread) with libcurl: the retry loop with its
// interruptible pause, the size check with the "Page Ignored" replacement,
// progress and status events, the read time-out, the proxy, the choice of
// the server to connect to, abort, and the common parts of the completion.
// The derived classes run one attempt of their protocol and decide the
// completion.
//
// Ownership: a connection belongs to its page (TOvelPage) and lives as long
// as it. It owns its worker thread and joins it; the transfer handle exists
// only while the thread runs. It keeps the engine's transfer share alive
// while it runs.
//
// Threads: the setters, Start, Wait and the destructor are called by the
// owner (the main thread), the setters before Start; Abort, Running and
// SetPriority from any thread. Every event runs on the worker thread; set
// them before Start. The derived class's destructor must call Shutdown()
// first, so that the thread has ended before the derived part goes.
// Exceptions from event handlers are caught on the worker thread: within an
// attempt they fail that attempt, in the completion they are dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "foundation/body_buffer.h"

#include "engine/connection_info.h"
#include "engine/connection_thread.h"
#include "engine/curl_transfer.h"
#include "engine/link.h"
#include "settings/settings_passwords.h"
#include "settings/settings_types.h"

namespace tessarine {

// Whether a failed transfer may succeed when tried again: the server gave
// no answer, timed out or broke the connection. Everything else (a name
// that does not resolve, a refused certificate, a malformed URL, a refused
// login or a missing file) ends the fetch at once.
bool TransferFailureMayPass(CURLcode code);
// Whether an HTTP status is worth another request: 408, 429 and the 5xx
// answers that say the server is busy or broken for now. Every other status
// is the server's final word on the URL.
bool HTTPStatusMayPass(long status);
// The wait a Retry-After value asks for (delay seconds or an HTTP date, read
// against `now` in seconds since the epoch); nullopt when it reads as neither.
std::optional<std::chrono::seconds> RetryAfterWait(std::string_view value, time_t now);

// The other form of a server whose "www." the URL identity rule may have
// added ("www.example.com:8080" -> "example.com:8080"); empty for any other.
std::string BareServer(const std::string& server);

// Sends the transfer on `easy` through `socks` (its Version picks the kind;
// svNoSocks with a host: an HTTP proxy), or directly when it names no host.
void SetUpCurlProxy(CURL* easy, const TOvelSocksInfo& socks);

class TOvelPage;
class TOvelTransferShare;

class TOvelConnection {
public:
    using TStatusEvent =
        std::function<void(TOvelPage& page, TOvelConnectionStatus status, TOvelLink& link, const std::string& text)>;
    using TErrorEvent = std::function<void(TOvelPage& page, int code, TOvelLink& link, const std::string& message)>;
    // The server wants a login: fill `authentication` (it holds the login
    // sent so far) and set `handled` to have it used.
    using TAuthorizationEvent = std::function<void(TOvelLink& link, TOvelAuthentication& authentication,
                                                   const std::string& url, bool& handled)>;
    using TCheckSizeEvent = std::function<void(TOvelSizeCheck& check, TOvelLink& link)>;
    using TWorkBeginEvent = std::function<void(TOvelPage& page, TOvelWorkMode mode, int64_t expectedSize)>;
    // The receiver owns `info`.
    using TWorkEvent = std::function<void(TOvelPage& page, TOvelWorkMode mode, TOvelLink& link,
                                          std::unique_ptr<TOvelConnectionInfo> info)>;
    using TWorkEndEvent = std::function<void(TOvelPage& page, TOvelWorkMode mode)>;
    using TAbortedEvent = std::function<void(TOvelConnection& connection, TOvelLink& link)>;

    // The read time-out used when none is set (0): a server that never
    // answers must not hold a worker for ever.
    static constexpr int32_t kDefaultTimeoutSeconds = 120;
    static constexpr std::chrono::milliseconds kDefaultRetryPause{2000};

    explicit TOvelConnection(TOvelPage& page);
    virtual ~TOvelConnection();
    TOvelConnection(const TOvelConnection&) = delete;
    TOvelConnection& operator=(const TOvelConnection&) = delete;

    // Seconds without a byte from the server (and at most that long to
    // connect) before an attempt fails; 0 or less: kDefaultTimeoutSeconds.
    void SetTimeout(int32_t seconds) { TimeoutSeconds_ = seconds; }
    // Seconds an attempt may take in all, however steadily bytes arrive (a
    // server that drips a byte now and then never trips the time-out); 0 or
    // less: no such bound. Set before Start.
    void SetDeadline(int32_t seconds) { DeadlineSeconds_ = seconds; }
    void SetUser(std::string user) { User_ = std::move(user); }
    void SetPassword(std::string password) { Password_ = std::move(password); }
    const std::string& User() const { return User_; }
    const std::string& Password() const { return Password_; }
    // The number of retries after a failed attempt (the project's RetriesOnFailed).
    void SetMaxRetries(int retries) { MaxRetries_ = retries; }
    int MaxRetries() const { return MaxRetries_; }
    // The pause before each retry; Abort ends it at once.
    void SetRetryPause(std::chrono::milliseconds pause) { RetryPause_ = pause; }
    void SetPriority(TThreadPriority priority);
    TOvelSocksInfo& Socks() { return Socks_; }
    // The engine's shared connection cache, DNS cache and cookie store; without
    // one the connection keeps its own for the one fetch.
    void SetShare(std::shared_ptr<TOvelTransferShare> share) { Share_ = std::move(share); }

    // Fetches the URL of the page's link on a new worker thread; ignored
    // while a fetch runs.
    void Start();
    // Stops the running fetch: ends the pause before a retry and the
    // transfer at once; the completion then reports the abort.
    void Abort();
    // From Start until the completion step has returned.
    bool Running() const { return Running_.load(std::memory_order_acquire); }
    // Waits for the worker thread (at once on the worker itself).
    void Wait();

    // The outcome of the last fetch, for the event handlers and after Wait.
    bool Failed() const { return Failed_; }
    bool Ignored() const { return Ignored_; }
    bool Aborted() const { return Aborted_.load(std::memory_order_acquire); }
    const std::string& ErrorMessage() const { return Message_; }
    // The attempts the last fetch made.
    int Attempts() const { return Attempts_; }
    // The body received or the page written in its place; the page's
    // completion takes it over.
    TBodyBuffer& Body() { return Body_; }
    // The folder of the files of large bodies (TBodyBuffer); set before Start.
    void SetBodyFolder(std::filesystem::path folder) { BodyFolder_ = std::move(folder); }

    TAuthorizationEvent OnAuthorization;
    TErrorEvent OnError;
    TStatusEvent OnStatus;
    TCheckSizeEvent CheckSize;
    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;
    TAbortedEvent OnAborted;

protected:
    // One attempt of the protocol: set up the handle (SetUpTransfer first),
    // perform, and settle the outcome through FailAttempt or SucceedAttempt.
    virtual void RunAttempt(TCurlTransfer& transfer) = 0;
    // The completion step, after the last attempt. The base's ReportFailure,
    // ReportAborted and HandOverIgnored cover the shared cases.
    virtual void Complete() = 0;
    // The last-modified time of the response whose body begins (days since
    // 1899-12-30; 0 when unknown).
    virtual double ResponseLastModified() { return 0; }
    // Called on the worker thread before the first attempt.
    virtual void BeforeAttempts(TCurlTransfer&) {}
    virtual void Connected() {}
    virtual void Disconnected() {}

    // Aborts the running fetch and joins its thread; derived destructors call it.
    void Shutdown();

    // The options every request sets: `url`, login, time-outs, proxy, and the
    // callbacks (body into the buffer, progress, abort, statuses). The handle
    // is set up anew for each request without a reset (which would drop the
    // cookie engine's state), so every option set anywhere is set each time.
    void SetUpTransfer(CURL* easy, const std::string& url);
    // The server ("host" or "host:port") to fetch `completedServer`'s URLs
    // from. A server whose "www." the identity rule may have added has two
    // forms: the one an earlier answer showed, else the completed one when
    // it resolves, else the bare one.
    std::string ServerToFetch(const std::string& completedServer) const;
    // An answer of `answering` for a URL of `completedServer` was seen: the
    // engine's later requests of that server go there.
    void RememberAnsweringServer(const std::string& completedServer, const std::string& answering);

    // The body of the response begins, `announced` bytes long (less than 0:
    // not announced): the size check. False when the size was refused.
    bool BeginBody(int64_t announced);
    bool BodyBegun() const { return BodyBegun_; }
    // Forgets the body of the previous request: buffer, size check, counts.
    void ResetBody();
    // The handle of the running transfer (worker thread, while it runs).
    CURL* CurrentEasy() const { return Transfer_->Easy(); }
    // Within a catch block of a callback: keeps the exception's text as the
    // failure of the transfer the callback then stops.
    void CallbackFailed();
    // Received bytes of the current body go to the buffer when true (the
    // default), are read and dropped when false (bodies of error responses).
    void SetStoreBody(bool store) { StoreBody_ = store; }
    // Ends a body transfer that went to its end: raises the end statuses.
    void EndBody();

    // Runs the transfer set up on the handle; a failed transfer (the
    // connection is then closed) raises the disconnected status.
    CURLcode PerformTransfer(TCurlTransfer& transfer);

    // Within RunAttempt. A failed attempt is tried again (within the retry
    // budget); a final failure ends the fetch at once.
    void FailAttempt(std::string message);
    void FailFinally(std::string message);
    // The next retry, if any, waits `wait` instead of the usual pause, but
    // never longer than the time-out.
    void DelayRetry(std::chrono::seconds wait);
    void SucceedAttempt();
    void SetRedirected() { Redirected_ = true; }
    bool Redirected() const { return Redirected_; }
    // The text of a libcurl failure of the last perform (or of the handler
    // exception that stopped it).
    std::string TransferError(CURLcode code) const;
    // Bytes the server announced for the body that began; 0 when none.
    int64_t ExpectedSize() const { return Expected_; }
    // Body bytes received on the wire (before any decoding).
    int64_t ReceivedSize(CURL* easy) const;

    void Status(TOvelConnectionStatus status, const std::string& text);
    TOvelPage& Page() const { return Page_; }
    TOvelLink& Link() const;
    const std::string& URL() const { return URL_; }
    // The host the transfer talks to, for the status texts.
    const std::string& Host() const { return Host_; }
    void SetHost(std::string host) { Host_ = std::move(host); }
    int32_t TimeoutSeconds() const { return TimeoutSeconds_ > 0 ? TimeoutSeconds_ : kDefaultTimeoutSeconds; }
    TOvelTransferShare* Share() const { return Share_.get(); }

    // Completion parts: the final failure (status, page state, OnError), the
    // abort (OnAborted, the page's aborted step), the replacement page of a
    // refused size handed to the page.
    void ReportFailure();
    void ReportAborted();
    void HandOverIgnored();

private:
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);
    static int SocketCallback(void* self, curl_socket_t, curlsocktype purpose);
    static int PrerequestCallback(void* self, char*, char*, int, int);
    static int ResolverStartCallback(void*, void*, void* self);

    void TransferLoop();
    void RunAttempts(TCurlTransfer& transfer);
    bool PauseBeforeRetry();
    size_t ReceiveBody(const char* data, size_t size);
    void Progress(int64_t received);
    // Whether `decoded` body bytes came from too few bytes on the wire to
    // be anything but a stream built to expand.
    bool ExpandsBeyondReason(int64_t decoded) const;
    // Whether the attempt has run longer than its deadline.
    bool PastDeadline() const;
    void Refuse(int64_t size);
    // The largest body to take: the size filter's bound when it gives one,
    // never more than a project file can hold.
    static int64_t BodyBound(std::optional<int64_t> filterBound);
    void RefuseAsTooLarge(TOvelSizeCheck& check);
    void SetUpProxy(CURL* easy) const;

    TOvelPage& Page_;
    std::shared_ptr<TOvelTransferShare> Share_;
    TOvelSocksInfo Socks_;
    std::string User_;
    std::string Password_;
    int32_t TimeoutSeconds_ = 0;
    int32_t DeadlineSeconds_ = 0;
    int MaxRetries_ = 3;
    std::chrono::milliseconds RetryPause_ = kDefaultRetryPause;
    TThreadPriority Priority_ = tpNormal;

    std::unique_ptr<TOvelConnectionThread> Thread_;
    std::atomic<bool> Running_{false};
    std::atomic<bool> Aborted_{false};
    std::mutex PauseMutex_;
    std::condition_variable PauseWake_;
    std::mutex TransferMutex_;                // guards Transfer_ against Abort
    std::unique_ptr<TCurlTransfer> Transfer_;  // while the worker runs

    // Worker state.
    std::string URL_;
    std::string Host_;
    std::filesystem::path BodyFolder_;
    TBodyBuffer Body_;
    std::string Message_;
    bool Failed_ = false;
    bool Ignored_ = false;
    bool Redirected_ = false;
    bool Final_ = false;  // the failure of the last attempt is not worth a retry
    std::optional<std::chrono::milliseconds> NextPause_;
    int Attempts_ = 0;
    std::chrono::steady_clock::time_point StartTime_;
    bool BodyBegun_ = false;
    bool StoreBody_ = true;
    int64_t Expected_ = 0;
    int64_t Received_ = 0;
    int64_t IgnoredSize_ = 0;
    int64_t MaxBody_ = 0;  // past it, the size check is asked again
    char ErrorText_[CURL_ERROR_SIZE] = {};
    struct TSlistFree {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, TSlistFree> FixedAddresses_;  // the share's, for CURLOPT_RESOLVE
    std::string CallbackError_;  // an exception of a handler called from a callback
};

}  // namespace tessarine
