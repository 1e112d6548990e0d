/*
 * Fetches one page over HTTP with libcurl and hands the result to the page object. RunAttempt
 * sends requests in a loop until one settles the attempt, repeating them for the server's other
 * form or for a login. While a request runs, libcurl calls HeaderCallback, and HeaderLine fills
 * the status line, content type and other response fields that RunAttempt reads afterwards;
 * EndOfHeaders decides whether the body is stored. Complete then reports a failure or passes the
 * body on, by content type. The response fields belong to the latest response, so Request clears
 * them before each transfer.
 */
#include "engine/http_connection.h"

#include <ctime>
#include <memory>

#include "engine/fetch_page.h"
#include "engine/fetch_recording.h"
#include "engine/redirection_page.h"
#include "engine/style_links.h"
#include "engine/transfer_share.h"
#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"

namespace tessarine {
namespace {

struct TSlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameTextNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

TOvelHTTPConnection::TOvelHTTPConnection(TOvelPage& page) : TOvelConnection(page) {}

// Shuts down while the members of this class still exist; the base destructor runs after they are
// gone.
TOvelHTTPConnection::~TOvelHTTPConnection() { Shutdown(); }

std::string TOvelHTTPConnection::RequestURL(const std::string& server) const {
    std::string url = URL();
    const std::string completed = ServerOf(url, true, false);
    if (server != completed) {
        const size_t slashes = url.find("//");
        const size_t rest = url.find_first_of("/?#", slashes == std::string::npos ? 0 : slashes + 2);
        url = url.substr(0, slashes + 2) + server + (rest == std::string::npos ? "/" : url.substr(rest));
    }
    return EncodeSpaces(url);
}

void TOvelHTTPConnection::BeforeAttempts(TCurlTransfer& transfer) {
    // The cookie engine, on the share's store when there is one. Set once:
    // libcurl keeps the name of every cookie file set until the handle goes.
    curl_easy_setopt(transfer.Easy(), CURLOPT_COOKIEFILE, "");
    if (!UseBrowserCookies_ || BrowserCookieFolder_.empty()) return;
    CURL* easy = transfer.Easy();
    for (const TOvelCookie& cookie : ReadBrowserCookies(BrowserCookieFolder_, HostNameOf(ServerOf(URL(), true, false)))) {
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, NetscapeCookieLine(cookie).c_str());
    }
}

void TOvelHTTPConnection::SetUpRequest(CURL* easy, const std::string& url) {
    SetUpTransfer(easy, url);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Redirects are handled in RunAttempt, which has to see the 3xx response itself.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // Keeps a proxy's reply to CONNECT away from HeaderCallback, where its status line would be
    // taken for the server's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_REFERER, Link().Page().empty() ? nullptr : Link().Page().c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgent_.empty() ? nullptr : UserAgent_.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
}

long TOvelHTTPConnection::Request(TCurlTransfer& transfer, const std::string& url, CURLcode& result) {
    CURL* easy = transfer.Easy();
    SetUpRequest(easy, url);
    std::unique_ptr<curl_slist, TSlistCleanup> headers(curl_slist_append(nullptr, kAcceptHeader));
    if (headers) curl_slist_append(headers.get(), "Connection: Keep-Alive");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    // Cleared before the transfer, since a request that fails before any header arrives must not
    // show the response of the one before.
    StatusLine_.clear();
    ContentType_.clear();
    HasLocation_ = false;
    LastModified_ = 0;
    RetryAfter_.reset();
    TFetchRecording recording(Recorder_, easy, url);
    result = PerformTransfer(transfer);
    recording.Finish(result);
    // The handle keeps a pointer to the list and outlives it, so the list is detached before
    // headers frees it.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

void TOvelHTTPConnection::RunAttempt(TCurlTransfer& transfer) {
    const std::string completed = ServerOf(URL(), true, false);
    std::string server = ServerToFetch(completed);
    std::string url = RequestURL(server);
    SetHost(HostNameOf(server));
    bool formSwitched = false;
    for (int logins = 0;; ++logins) {
        ResetBody();
        CURLcode result = CURLE_OK;
        const long status = Request(transfer, url, result);
        if (Aborted() || Ignored()) {
            FailAttempt({});  // settles as aborted or ignored
            return;
        }
        // A 3xx status without a Location is not treated as a redirect; a 302 of that kind is
        // stored like a page, the others fail.
        const bool redirect = status >= 300 && status < 400 && HasLocation_;
        if (redirect && !formSwitched) {
            // A server that sends its other form ("www." or not) elsewhere
            // lives there: this page and every later one is asked there.
            const std::string other = server == completed ? BareServer(completed) : completed;
            if (!other.empty() && RedirectsToServer(transfer.Easy(), RequestURL(other))) {
                RememberAnsweringServer(completed, other);
                server = other;
                url = RequestURL(server);
                SetHost(HostNameOf(server));
                formSwitched = true;
                // Cancels the ++logins of the loop, so the change of server does not use up a
                // login. formSwitched allows one change per attempt, so two forms that redirect to
                // each other cannot keep the loop going.
                --logins;
                continue;
            }
        }
        if (result == CURLE_OK && status != 0) RememberAnsweringServer(completed, server);
        if (redirect) {
            Redirect(transfer.Easy());
            return;
        }
        if (result == CURLE_OK && status == 401 && logins < kMaxLoginsPerAttempt && AskLogin()) continue;
        std::string failure;
        bool mayPass = true;
        if (result != CURLE_OK) {
            failure = TransferError(result);
            mayPass = TransferFailureMayPass(result);
        } else if (status != 200 && status != 302) {
            failure = StatusLine_;
            mayPass = HTTPStatusMayPass(status);
            if (mayPass && RetryAfter_) DelayRetry(*RetryAfter_);
        } else if (ReceivedSize(transfer.Easy()) < ExpectedSize()) {
            failure = StatusLine_;  // the connection broke off the body
        }
        if (failure.empty()) {
            EndBody();
            SucceedAttempt();
        } else {
            // A failed attempt forgets the login; a server that asks again
            // gets the one OnAuthorization then finds.
            SetUser({});
            SetPassword({});
            if (mayPass) {
                FailAttempt(std::move(failure));
            } else {
                FailFinally(std::move(failure));
            }
        }
        return;
    }
}

bool TOvelHTTPConnection::AskLogin() {
    if (!OnAuthorization) return false;
    TOvelAuthentication authentication{User(), Password()};
    bool handled = false;
    OnAuthorization(Link(), authentication, URL(), handled);
    if (!handled || authentication.User.empty()) return false;
    // The login just refused, offered again, would only be refused again.
    if (authentication.User == User() && authentication.Password == Password()) return false;
    SetUser(std::move(authentication.User));
    SetPassword(std::move(authentication.Password));
    return true;
}

// Compares the servers alone, so a redirect to the other form counts whatever its path. libcurl
// gives the target as an absolute URL because it was told not to follow it; the string belongs to
// the handle and is not freed here.
bool TOvelHTTPConnection::RedirectsToServer(CURL* easy, const std::string& url) {
    char* target = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
    if (target == nullptr) return false;
    const std::string server = ServerOf(url, false, false);
    return !server.empty() && SameTextNoCase(ServerOf(target, false, false), server);
}

void TOvelHTTPConnection::Redirect(CURL* easy) {
    char* target = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
    const std::string destination = BrowserSafeURL(target != nullptr ? target : "");
    if (destination.empty()) {
        FailAttempt(StatusLine_);
        return;
    }
    if (OnRedirect) OnRedirect(Page(), destination, Link());
    // The body becomes a generated page built from both URLs, so type and size are set for that
    // page and not for what the server sent.
    Body() = TBodyBuffer(RedirectionPage(URL(), destination));
    Page().SetPageState(epsRedirected);
    SetRedirected();
    Link().SetContentType(kOwnPageContentType);
    Link().SetSize(static_cast<int32_t>(Body().Size()));
    SucceedAttempt();
}

// Abort is tested first. A failure is reported unless the page was redirected or ignored, so those
// two get their own handling even if Failed() is set.
void TOvelHTTPConnection::Complete() {
    if (Aborted()) {
        ReportAborted();
    } else if (Failed() && !Redirected() && !Ignored()) {
        ReportFailure();
    } else if (Redirected()) {
        Page().SetPageState(epsRedirected);
        Page().Complete(std::move(Body()));
    } else if (Ignored()) {
        HandOverIgnored();
    } else {
        Link().SetContentType(ContentType_);
        // The size is handed on as a signed 32-bit number; a body of 3000000000 bytes is recorded
        // as 2147483647.
        Link().SetSize(static_cast<int32_t>(std::min<uint64_t>(Body().Size(), INT32_MAX)));
        Page().SetPageState(epsDone);
        // Searches instead of comparing, so parameters after the type do not matter: "text/html;
        // charset=utf-8" is analyzed.
        if (AsciiUpperCase(ContentType_).find("TEXT/HTML") != std::string::npos) {
            Page().Analyze(std::move(Body()));
        } else if (IsStyleSheetType(ContentType_)) {
            Page().Analyze(std::move(Body()), /*styleSheet=*/true);
        } else {
            Page().Complete(std::move(Body()));
        }
    }
}

void TOvelHTTPConnection::Connected() {
    if (OnConnected) OnConnected(*this);
}

void TOvelHTTPConnection::Disconnected() {
    if (OnDisconnected) OnDisconnected(*this);
}

// Returning a number other than length makes libcurl end the transfer. Exceptions are caught here
// because they must not pass through libcurl's C frames; CallbackFailed is called before the
// transfer is stopped.
size_t TOvelHTTPConnection::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    auto* connection = static_cast<TOvelHTTPConnection*>(self);
    const size_t length = size * count;
    if (connection->Aborted()) return 0;
    try {
        return connection->HeaderLine(std::string_view(data, length)) ? length : 0;
    } catch (...) {
        connection->CallbackFailed();
        return 0;
    }
}

bool TOvelHTTPConnection::HeaderLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // The blank line that ends a header block. Returning false for an ignored page stops the
    // transfer before its body.
    if (line.empty()) {
        EndOfHeaders();
        return !Ignored();
    }
    // A status line starts a new response, so after an interim 100 the fields begin empty for the
    // 200 that follows.
    if (StartsWithNoCase(line, "HTTP/")) {
        StatusLine_ = std::string(line);
        ContentType_.clear();
        HasLocation_ = false;
        LastModified_ = 0;
        RetryAfter_.reset();
        return true;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view name = TrimBlanks(line.substr(0, colon));
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (SameTextNoCase(name, "Content-Type")) {
        ContentType_ = std::string(value);
    } else if (SameTextNoCase(name, "Location")) {
        HasLocation_ = !value.empty();
    } else if (SameTextNoCase(name, "Last-Modified")) {
        // curl_getdate gives -1 for a date it cannot read, which leaves LastModified_ as it was.
        // One day after the Unix epoch is 86400 seconds, so the result is 1.0 + 25569.0 = 25570.0.
        const time_t when = curl_getdate(std::string(value).c_str(), nullptr);
        // Days since 1899-12-30, the program's date-time.
        if (when > 0) LastModified_ = static_cast<double>(when) / 86400.0 + 25569.0;
    } else if (SameTextNoCase(name, "Retry-After")) {
        RetryAfter_ = RetryAfterWait(value, time(nullptr));
    } else if (SameTextNoCase(name, "Set-Cookie")) {
        if (std::optional<TOvelCookie> cookie = ParseSetCookie(value, Host())) {
            if (OnNewCookie) OnNewCookie(*this, *cookie);
        }
    }
    return true;
}

void TOvelHTTPConnection::EndOfHeaders() {
    CURL* easy = CurrentEasy();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return;  // an interim response; the real one follows
    // Off unless the status is one whose body is wanted: the text of a redirect or an error page
    // is not stored.
    SetStoreBody(false);
    if (status >= 300 && status < 400 && HasLocation_) return;
    if (status != 200 && status != 302) return;
    SetStoreBody(true);
    // Stays -1 when the server announced no length, as with a chunked response.
    curl_off_t announced = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    BeginBody(announced);
}

}  // namespace tessarine
