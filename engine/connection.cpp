/*
 * Fetches one page on a thread of its own through libcurl, with retries, size limits and abort.
 * Start resets the state and launches TransferLoop, which creates the transfer, runs the attempts
 * and then calls Complete. During an attempt libcurl calls back into the connection for status,
 * progress and body data, and the flags set there decide whether another attempt follows. Abort
 * may come from another thread: it sets an atomic flag, wakes a retry pause and interrupts the
 * transfer under a mutex.
 */
#include "engine/connection.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <vector>

#include "engine/fetch_page.h"
#include "engine/link_acceptance.h"
#include "engine/transfer_share.h"
#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"
#include "archive/lha_header.h"
#include "foundation/log_sink.h"

namespace tessarine {
namespace {

// The largest body a project file can hold as one member. A larger one is
// refused like a body over the size filter's bound: kept, it would make
// every later save of the project fail.
constexpr int64_t kLargestStoredBody = static_cast<int64_t>(lha::kMaxMemberSize);

// Fits a size into the 32 bits a link holds: -1 becomes 0 and 3000000000 becomes 2147483647.
int32_t ClampSize(int64_t size) {
    return static_cast<int32_t>(std::clamp<int64_t>(size, 0, std::numeric_limits<int32_t>::max()));
}

// Rethrows the exception to reach its type; one not derived from std::exception has no text and
// gets a fixed one.
std::string ExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// A callback body that must not let an exception into libcurl: an exception
// fails the attempt and `failure` tells libcurl to stop.
template <class Body, class Result>
Result Guarded(Body body, Result failure, std::string& message) {
    try {
        return body();
    } catch (...) {
        message = ExceptionText(std::current_exception());
        return failure;
    }
}

}  // namespace

// Connection, time-out and protocol stream failures may go away on another try. Unlisted codes
// count as lasting, among them those libcurl reports when a callback stops the transfer.
bool TransferFailureMayPass(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_QUIC_CONNECT_ERROR:
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_FTP_CANT_GET_HOST:
            return true;
        default:
            return false;
    }
}

// Not every 5xx status is listed: 501, for instance, counts as a lasting answer.
bool HTTPStatusMayPass(long status) {
    switch (status) {
        case 408: case 429: case 500: case 502: case 503: case 504:
            return true;
        default:
            return false;
    }
}

// Accepts both forms of the header, seconds or a date. "120" gives 120 seconds, a date 30 seconds
// after `now` gives 30, and text that is neither gives nullopt.
std::optional<std::chrono::seconds> RetryAfterWait(std::string_view value, time_t now) {
    value = TrimBlanks(value);
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More digits than a day has seconds' worth are a day all the same;
        // the caller bounds the wait anyway.
        if (value.size() > 6) return std::chrono::seconds(86400);
        // At most six digits get here, so the number fits a long and stol cannot throw.
        return std::chrono::seconds(std::stol(std::string(value)));
    }
    const time_t when = curl_getdate(std::string(value).c_str(), nullptr);
    if (when <= 0) return std::nullopt;
    // A date already past means no wait, not a negative one.
    return std::chrono::seconds(when > now ? when - now : 0);
}

TOvelConnection::TOvelConnection(TOvelPage& page) : Page_(page) {}

// The thread works on this object's members, so it has to be joined before they are destroyed.
TOvelConnection::~TOvelConnection() { Shutdown(); }

TOvelLink& TOvelConnection::Link() const { return Page_.Link(); }

// The value is kept for threads started later and also applied to the present one.
void TOvelConnection::SetPriority(TThreadPriority priority) {
    Priority_ = priority;
    if (Thread_) Thread_->SetPriority(priority);
}

// Does nothing while a fetch is running. The old thread is joined before the fields are reset,
// since it clears Running_ just before it ends and may still be on its way out.
void TOvelConnection::Start() {
    if (Running()) return;
    Thread_.reset();  // joins the thread of the previous fetch
    URL_ = Page_.Link().URL();
    Failed_ = false;
    Ignored_ = false;
    Redirected_ = false;
    Final_ = false;
    NextPause_.reset();
    Message_.clear();
    Attempts_ = 0;
    Aborted_.store(false, std::memory_order_release);
    // Set before the thread exists: a quick fetch could otherwise store false first and have it
    // overwritten with true.
    Running_.store(true, std::memory_order_release);
    Thread_ = std::make_unique<TOvelConnectionThread>([this] { TransferLoop(); }, Priority_);
}

void TOvelConnection::Abort() {
    {
        // The flag changes under the mutex of the pause; otherwise PauseBeforeRetry could test it,
        // miss the notification and sleep the whole pause.
        std::lock_guard lock(PauseMutex_);
        Aborted_.store(true, std::memory_order_release);
    }
    PauseWake_.notify_all();
    // Keeps TransferLoop from taking the transfer away while it is being interrupted.
    std::lock_guard lock(TransferMutex_);
    if (Transfer_) Transfer_->Interrupt();
}

void TOvelConnection::Wait() {
    if (Thread_) Thread_->Join();
}

// Can be called in any state: without a running fetch there is nothing to abort, and without a
// thread Wait returns at once.
void TOvelConnection::Shutdown() {
    if (Running()) Abort();
    Wait();
}

void TOvelConnection::TransferLoop() {
    try {
        {
            FixedAddresses_.reset();
            for (const std::string& entry : Share_ ? Share_->FixedAddresses() : std::vector<std::string>{}) {
                // Returns the head of the list, or null on failure, in which case the old list is
                // intact and still owned by FixedAddresses_.
                curl_slist* list = curl_slist_append(FixedAddresses_.get(), entry.c_str());
                if (list == nullptr) throw std::bad_alloc();
                // After the first entry the returned head is the pointer already owned, so a reset
                // without this release would free the list it is about to keep.
                static_cast<void>(FixedAddresses_.release());  // `list` holds it
                FixedAddresses_.reset(list);
            }
            auto transfer = std::make_unique<TCurlTransfer>(Share_ ? Share_->Handle() : nullptr);
            transfer->SetMaxConnections(TOvelTransferShare::kMaxCachedConnections);
            std::lock_guard lock(TransferMutex_);
            Transfer_ = std::move(transfer);
            // An Abort that came before the transfer was stored found nothing to interrupt, so its
            // flag is looked at here.
            if (Aborted()) Transfer_->Interrupt();
        }
        // Runs without TransferMutex_, so that Abort can take it during a transfer.
        RunAttempts(*Transfer_);
    } catch (...) {
        Failed_ = true;
        Message_ = ExceptionText(std::current_exception());
    }
    {
        // Declared before the lock and therefore destroyed after it: the transfer is torn down
        // with the mutex already released.
        std::unique_ptr<TCurlTransfer> done;
        std::lock_guard lock(TransferMutex_);
        done = std::move(Transfer_);
    }
    try {
        Complete();
    } catch (...) {
        LogCaught("engine: connection thread");
        // Nothing crosses the thread's boundary; the page has been told
        // what could be told.
    }
    // The last step, with release order, so a thread that sees false through an acquiring read
    // also sees the results written before it.
    Running_.store(false, std::memory_order_release);
}

// Repeats until an attempt succeeds or ends the fetch for another reason. With MaxRetries_ at 2
// the third failure exceeds the limit, which makes three attempts at most. An exception from
// BeforeAttempts is not retried; it goes to TransferLoop and fails the fetch.
void TOvelConnection::RunAttempts(TCurlTransfer& transfer) {
    int failures = 0;
    BeforeAttempts(transfer);
    for (;;) {
        StartTime_ = std::chrono::steady_clock::now();
        ResetBody();
        // Still tells of the previous attempt; Start cleared it for the first one.
        if (Failed_) {
            Status(ecsRetry, kStatusRetrying);
            if (!PauseBeforeRetry()) return;
        }
        ++Attempts_;
        try {
            RunAttempt(transfer);
        } catch (...) {
            FailAttempt(ExceptionText(std::current_exception()));
        }
        if (Failed_) ++failures;
        if (!Failed_ || Final_ || Ignored_ || Aborted() || Redirected_ || failures > MaxRetries_) return;
    }
}

// Drops what a failed attempt left behind. With BodyBegun_ false, the next data goes through the
// size check of BeginBody again.
void TOvelConnection::ResetBody() {
    Body_.Clear();
    Body_.SetFolder(BodyFolder_);
    BodyBegun_ = false;
    StoreBody_ = true;
    Expected_ = 0;
    Received_ = 0;
    MaxBody_ = 0;
}

// For use inside a catch block, as it reads the exception being handled.
void TOvelConnection::CallbackFailed() { CallbackError_ = ExceptionText(std::current_exception()); }

// Returns true when the pause has run out and false when Abort ended it. A wait set by DelayRetry
// replaces the usual pause once and is then forgotten.
bool TOvelConnection::PauseBeforeRetry() {
    const std::chrono::milliseconds pause = NextPause_.value_or(RetryPause_);
    NextPause_.reset();
    std::unique_lock lock(PauseMutex_);
    return !PauseWake_.wait_for(lock, pause, [this] { return Aborted(); });
}

// Bounds the wait by the time-out: 120 seconds asked with a time-out of 30 gives 30.
void TOvelConnection::DelayRetry(std::chrono::seconds wait) {
    NextPause_ = std::min<std::chrono::milliseconds>(wait, std::chrono::seconds(TimeoutSeconds()));
}

void TOvelConnection::FailAttempt(std::string message) {
    if (Ignored_ || Aborted()) {
        // A transfer cut by the size check or by Abort ends as such, whatever
        // the transfer reported after the cut.
        Failed_ = false;
        return;
    }
    Failed_ = true;
    Final_ = false;
    Message_ = std::move(message);
}

// Final_ copies Failed_ because FailAttempt may have turned the failure into an ignored or aborted
// end, which must not count as a final failure.
void TOvelConnection::FailFinally(std::string message) {
    FailAttempt(std::move(message));
    Final_ = Failed_;
}

// Also removes the message of an earlier failed attempt.
void TOvelConnection::SucceedAttempt() {
    Failed_ = false;
    Message_.clear();
}

// Reports the disconnection just for a failed transfer; after CURLE_OK that is left to the caller.
CURLcode TOvelConnection::PerformTransfer(TCurlTransfer& transfer) {
    const CURLcode result = transfer.Perform();
    if (result != CURLE_OK) {
        Status(ecsDisconnected, "Disconnected.");
        Disconnected();
    }
    return result;
}

// Goes from the most specific text to the least. The callback's own message comes first because
// libcurl knows merely that a callback stopped the transfer.
std::string TOvelConnection::TransferError(CURLcode code) const {
    if (!CallbackError_.empty()) return CallbackError_;
    if (ErrorText_[0] != '\0') return ErrorText_;
    return curl_easy_strerror(code);
}

int64_t TOvelConnection::ReceivedSize(CURL* easy) const {
    curl_off_t received = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    return received;
}

std::string BareServer(const std::string& server) {
    if (server.size() <= 4 || !SameTextNoCase(std::string_view(server).substr(0, 4), "www.")) return {};
    const std::string host = HostNameOf(server.substr(4));
    if (host.empty() || std::count(host.begin(), host.end(), '.') > 1) return {};
    return server.substr(4);
}

std::string TOvelConnection::ServerToFetch(const std::string& completedServer) const {
    const std::string bare = BareServer(completedServer);
    if (bare.empty()) return completedServer;
    if (Share_) {
        if (std::optional<std::string> known = Share_->AnsweringServer(completedServer)) return *known;
    }
    const std::string host = HostNameOf(completedServer);
    const bool resolves = Share_ ? Share_->HostResolves(host) : HostResolvesNow(host);
    return resolves ? completedServer : bare;
}

void TOvelConnection::RememberAnsweringServer(const std::string& completedServer, const std::string& answering) {
    if (!Share_) return;
    if (!BareServer(completedServer).empty()) {
        Share_->SetAnsweringServer(completedServer, answering);
    } else if (BareServer("www." + completedServer) == completedServer) {
        // A URL kept as written without "www." (a start URL): its answer
        // tells where the links that gained "www." are to be asked.
        Share_->SetAnsweringServer("www." + completedServer, answering);
    }
}

// The error buffer, the address list and `this` are passed as pointers that libcurl does not copy,
// so they must outlive the transfer.
void TOvelConnection::SetUpTransfer(CURL* easy, const std::string& url) {
    ErrorText_[0] = '\0';
    CallbackError_.clear();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals, which act on the whole process and do not suit transfers
    // on several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, ErrorText_);
    curl_easy_setopt(easy, CURLOPT_RESOLVE, FixedAddresses_.get());
    const long timeout = TimeoutSeconds();
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeout);
    // The read time-out: less than one byte a second for that long fails.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    // Null clears a login, so an empty user sends none even if the handle had one.
    curl_easy_setopt(easy, CURLOPT_USERNAME, User_.empty() ? nullptr : User_.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, User_.empty() ? nullptr : Password_.c_str());
    SetUpProxy(easy);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Without this libcurl does not call the progress function, which is where the deadline is
    // checked.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &SocketCallback);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &PrerequestCallback);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, &ResolverStartCallback);
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, this);
}

void TOvelConnection::SetUpProxy(CURL* easy) const { SetUpCurlProxy(easy, Socks_); }

void SetUpCurlProxy(CURL* easy, const TOvelSocksInfo& socks) {
    if (socks.Host.empty()) {
        // An empty string turns proxies off altogether; null would let libcurl take one from the
        // environment.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return;
    }
    // Stays in force for svNoSocks: a host without a SOCKS version is used as an HTTP proxy.
    long type = CURLPROXY_HTTP;
    switch (socks.Version) {
        case svSocks4: type = CURLPROXY_SOCKS4; break;
        case svSocks4A: type = CURLPROXY_SOCKS4A; break;
        // The host name is sent to the proxy and resolved there, as with SOCKS4A.
        case svSocks5: type = CURLPROXY_SOCKS5_HOSTNAME; break;
        case svNoSocks: break;
    }
    curl_easy_setopt(easy, CURLOPT_PROXY, socks.Host.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(socks.Port));
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, type);
    const bool login = !socks.Username.empty();
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, login ? socks.Username.c_str() : nullptr);
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, login ? socks.Password.c_str() : nullptr);
}

// Runs once per attempt, before the first bytes are stored. Returns false when the body is
// refused, and Refuse has then already set the state.
bool TOvelConnection::BeginBody(int64_t announced) {
    BodyBegun_ = true;
    TOvelSizeCheck check;
    // libcurl gives -1 for an unknown length; the check then sees size 0 with Announced false.
    check.Announced = announced >= 0;
    check.Size = check.Announced ? announced : 0;
    if (check.Announced) Link().SetSize(ClampSize(announced));
    if (CheckSize) CheckSize(check, Link());
    // Applies even when the filter accepted the size, or when there is no filter.
    if (check.Accept && check.Size > kLargestStoredBody) RefuseAsTooLarge(check);
    if (!check.Accept) {
        Refuse(check.Size);
        return false;
    }
    // An announced length is no bound: a compressed body grows as it is decoded.
    MaxBody_ = BodyBound(check.Announced ? std::nullopt : check.MaxSize);
    Expected_ = check.Size;
    Received_ = 0;
    if (OnWorkBegin) OnWorkBegin(Page_, wmRead, Expected_);
    Link().SetLastModified(ResponseLastModified());
    return true;
}

bool TOvelConnection::ExpandsBeyondReason(int64_t decoded) const {
    // Real content compresses a few times, seldom a hundred; a thousand times
    // is a stream built to expand (a "compression bomb"). Past the first
    // megabyte the ratio so far decides; small, very regular bodies are kept.
    constexpr int64_t kFreeBytes = int64_t{1} << 20;
    constexpr int64_t kMaxRatio = 1000;
    if (decoded <= kFreeBytes) return false;
    curl_off_t wire = 0;
    curl_easy_getinfo(Transfer_->Easy(), CURLINFO_SIZE_DOWNLOAD_T, &wire);
    // With 4000 bytes received, 5 MiB decoded (5242880) exceeds 4000000 and is refused; with 6000
    // received it is kept. A count of zero gives no ratio to judge by.
    return wire > 0 && decoded > kMaxRatio * static_cast<int64_t>(wire);
}

// A missing filter bound means the storage limit, and a larger one is cut down to it.
int64_t TOvelConnection::BodyBound(std::optional<int64_t> filterBound) {
    return std::min(filterBound.value_or(kLargestStoredBody), kLargestStoredBody);
}

// Marks the check and gives the link its reason; the caller must still call Refuse to end the
// body.
void TOvelConnection::RefuseAsTooLarge(TOvelSizeCheck& check) {
    check.Accept = false;
    Link().SetReason(std::string(kReasonSize));
}

// Ends the attempt as ignored, not failed, so no retry follows. The link gets the size of the
// notice that HandOverIgnored later delivers, not that of the refused body, which IgnoredSize_
// keeps for the notice's text.
void TOvelConnection::Refuse(int64_t size) {
    Ignored_ = true;
    Failed_ = false;
    IgnoredSize_ = size;
    Link().SetSize(ClampSize(static_cast<int64_t>(IgnoredPageText(size, URL_).size())));
    Link().SetContentType(kOwnPageContentType);
    Page_.SetPageState(epsIgnored);
}

// Stays silent for a body that did not begin, was refused or was aborted, so completion is not
// reported for partial data.
void TOvelConnection::EndBody() {
    if (!BodyBegun_ || Ignored_ || Aborted()) return;
    Status(ecsTransferComplete, kStatusTransferComplete);
    if (OnWorkEnd) OnWorkEnd(Page_, wmRead);
}

// The result steers libcurl: the full size means go on, and 0 for a non-empty block makes it stop
// with a write error.
size_t TOvelConnection::ReceiveBody(const char* data, size_t size) {
    if (Aborted()) return 0;
    // Claims the data as handled but drops it, so the transfer runs on to its end.
    if (!StoreBody_) return size;
    if (!BodyBegun_) {
        curl_off_t announced = -1;
        curl_easy_getinfo(Transfer_->Easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (!BeginBody(announced)) return 0;
    }
    if (Ignored_) return 0;
    Body_.Append(std::string_view(data, size));
    const int64_t stored = static_cast<int64_t>(Body_.Size());
    if (ExpandsBeyondReason(stored)) {
        TOvelSizeCheck check;
        check.Size = stored;
        RefuseAsTooLarge(check);
        Refuse(stored);
        return 0;
    }
    if (stored > MaxBody_) {
        // The body has grown past the bound: ask again.
        TOvelSizeCheck check;
        check.Announced = false;
        check.Size = stored;
        if (stored > kLargestStoredBody) {
            RefuseAsTooLarge(check);
        } else if (CheckSize) {
            CheckSize(check, Link());
        }
        if (!check.Accept) {
            Refuse(stored);
            return 0;
        }
        // A bound not above what is stored would bring the question back with every block, so it
        // gives way to the storage limit. With 5000 bytes stored, a bound of 8000 is taken and one
        // of 4000 is not.
        MaxBody_ = BodyBound(check.MaxSize && *check.MaxSize > stored ? check.MaxSize : std::nullopt);
    }
    return size;
}

void TOvelConnection::Progress(int64_t received) {
    // libcurl calls the progress function even when no data came, so an unchanged count is not
    // reported again.
    if (!BodyBegun_ || !StoreBody_ || Ignored_ || received == Received_) return;
    Received_ = received;
    Status(ecsTransferring, kStatusTransferringFrom + Host_);
    if (OnWork) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - StartTime_);
        OnWork(Page_, wmRead, Link(), std::make_unique<TOvelConnectionInfo>(Expected_, elapsed.count(), Received_));
    }
}

// Zero or a negative number of seconds means no deadline.
bool TOvelConnection::PastDeadline() const {
    return DeadlineSeconds_ > 0 &&
           std::chrono::steady_clock::now() - StartTime_ >= std::chrono::seconds(DeadlineSeconds_);
}

void TOvelConnection::Status(TOvelConnectionStatus status, const std::string& text) {
    if (OnStatus) OnStatus(Page_, status, Link(), text);
}

void TOvelConnection::ReportFailure() {
    Status(ecsError, kStatusErrorPrefix + Message_);
    // Set before OnError runs, so the handler finds the page already marked as failed.
    Page_.SetPageState(epsFailed);
    if (OnError) OnError(Page_, 0, Link(), Message_);
}

// The handler runs first; an exception from it is logged and does not keep the abort from the
// page.
void TOvelConnection::ReportAborted() {
    try {
        if (OnAborted) OnAborted(*this, Link());
    } catch (...) {
        LogCaught("engine: aborting a connection");
        // The page must still learn of the abort.
    }
    Page_.NotifyAborted(Body_);
}

// Replaces whatever part of the refused body was stored with the notice. The size is read before
// the body is moved to the page.
void TOvelConnection::HandOverIgnored() {
    Body_ = TBodyBuffer(IgnoredPageText(IgnoredSize_, URL_));
    Link().SetContentType(kOwnPageContentType);
    Link().SetSize(ClampSize(static_cast<int64_t>(Body_.Size())));
    Page_.Complete(std::move(Body_));
}

size_t TOvelConnection::WriteCallback(char* data, size_t size, size_t count, void* self) {
    auto* connection = static_cast<TOvelConnection*>(self);
    return Guarded([&] { return connection->ReceiveBody(data, size * count); }, size_t{0}, connection->CallbackError_);
}

int TOvelConnection::ProgressCallback(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    auto* connection = static_cast<TOvelConnection*>(self);
    // Any result other than 0 makes libcurl abort the transfer.
    if (connection->Aborted()) return 1;
    if (connection->PastDeadline()) {
        // Leaves the reason for TransferError, which would otherwise report just a stopped
        // callback.
        connection->CallbackError_ = RequestDeadlineText(connection->DeadlineSeconds_);
        return 1;
    }
    return Guarded([&] { connection->Progress(now); return 0; }, 1, connection->CallbackError_);
}

int TOvelConnection::SocketCallback(void* self, curl_socket_t, curlsocktype purpose) {
    auto* connection = static_cast<TOvelConnection*>(self);
    // Sockets made for another purpose, such as one accepted for an FTP data connection, are not
    // announced as connecting.
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
    return Guarded([&] {
        connection->Status(ecsConnecting, "Connecting to " + connection->Host_ + ".");
        return static_cast<int>(CURL_SOCKOPT_OK);
    }, static_cast<int>(CURL_SOCKOPT_ERROR), connection->CallbackError_);
}

// libcurl calls this once the connection stands and before the request is sent, for a reused
// connection too, so the connected status does not depend on a new socket.
int TOvelConnection::PrerequestCallback(void* self, char*, char*, int, int) {
    auto* connection = static_cast<TOvelConnection*>(self);
    return Guarded([&] {
        connection->Status(ecsConnected, kStatusConnected);
        connection->Connected();
        return static_cast<int>(CURL_PREREQFUNC_OK);
    }, static_cast<int>(CURL_PREREQFUNC_ABORT), connection->CallbackError_);
}

int TOvelConnection::ResolverStartCallback(void*, void*, void* self) {
    auto* connection = static_cast<TOvelConnection*>(self);
    // An exception here returns 1, which makes libcurl give up the resolve and fail the transfer.
    return Guarded([&] {
        connection->Status(ecsResolving, "Resolving hostname " + HostNameOf(connection->Host_) + ".");
        return 0;
    }, 1, connection->CallbackError_);
}

}  // namespace tessarine
