// TOvelHTTPConnection: fetches one HTTP or HTTPS URL into a body buffer (see
// TOvelConnection for the retry loop, the size check, threads and
// ownership). Redirects are not followed: a 3xx response with a Location
// raises OnRedirect with the destination resolved against the URL, and the
// redirection page is stored instead. A redirect from one form of a server
// to its other form ("www." added by the URL identity rule, or not) is the
// exception: it is followed at once and remembered for the engine's later
// requests. A 401 asks OnAuthorization for a login and repeats the request
// with it within the same attempt. Only failures that can pass are tried
// again (no answer, a broken connection, 408, 429, the 5xx answers of a busy
// server), after the pause a Retry-After asks for when there is one. Basic
// authentication is sent with the first request when a user is set. Bodies
// compressed with gzip or deflate are decoded. Every "Set-Cookie" of a
// response raises OnNewCookie; the cookies themselves live in the transfer
// share (the engine's cookie store), so later fetches of the engine send them.
//
// Completion: a final failure raises OnStatus(ecsError) and OnError; a
// redirection page or "Page Ignored" page goes to the page's completion; an
// HTML body (type containing "text/html") or a style sheet (text/css) goes
// to the page's analysis (which keeps a body too large to analyse as it is)
// with the server's content type kept on the link;
// anything else goes to the page's completion as it is; an abort raises
// OnAborted and completes the page as aborted.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/browser_cookies.h"
#include "engine/connection.h"
#include "engine/download_bindings.h"

namespace tessarine {

class TOvelHTTPConnection final : public TOvelConnection {
public:
    using TConnectionEvent = std::function<void(TOvelHTTPConnection& connection)>;
    // `destination` is absolute; the transfer never follows it itself.
    using TRedirectEvent = std::function<void(TOvelPage& page, const std::string& destination, TOvelLink& link)>;
    using TNewCookieEvent = std::function<void(TOvelHTTPConnection& connection, const TOvelCookie& cookie)>;

    // The Accept header of every request.
    static constexpr const char* kAcceptHeader =
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
        "application/msword, application/x-shockwave-flash, application/vnd.ms-powerpoint, */*";
    // Logins asked of OnAuthorization within one attempt at most.
    static constexpr int kMaxLoginsPerAttempt = 3;

    explicit TOvelHTTPConnection(TOvelPage& page);
    ~TOvelHTTPConnection() override;

    void SetUserAgent(std::string agent) { UserAgent_ = std::move(agent); }
    // Before each fetch, add the cookies a browser saved for the URL's host
    // (Netscape cookies.txt files in the folder) to the cookie store.
    void SetUseBrowserCookies(bool use) { UseBrowserCookies_ = use; }
    void SetBrowserCookieFolder(std::filesystem::path folder) { BrowserCookieFolder_ = std::move(folder); }
    // Hands every completed request and response, as sent and received, to
    // `recorder` (null: nobody); set before Start.
    void SetRecorder(IFetchRecorder* recorder) { Recorder_ = recorder; }

    // The last response's status line ("HTTP/1.1 404 Not Found") and content type.
    const std::string& ResponseText() const { return StatusLine_; }
    const std::string& ResponseContentType() const { return ContentType_; }

    TConnectionEvent OnConnected;
    TConnectionEvent OnDisconnected;
    TRedirectEvent OnRedirect;
    TNewCookieEvent OnNewCookie;

protected:
    void RunAttempt(TCurlTransfer& transfer) override;
    void Complete() override;
    double ResponseLastModified() override { return LastModified_; }
    void BeforeAttempts(TCurlTransfer& transfer) override;
    void Connected() override;
    void Disconnected() override;

private:
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);

    // The URL to request: the link's URL on `server` (a form of its own
    // server), spaces as "%20".
    std::string RequestURL(const std::string& server) const;
    // Whether the redirect just received goes to the scheme and server of `url`.
    static bool RedirectsToServer(CURL* easy, const std::string& url);
    void SetUpRequest(CURL* easy, const std::string& url);
    // One request and its response; the HTTP status.
    long Request(TCurlTransfer& transfer, const std::string& url, CURLcode& result);
    // False stops the transfer (the size check refused the body).
    bool HeaderLine(std::string_view line);
    void EndOfHeaders();
    // Asks OnAuthorization for a login after a 401; true when a new one is set.
    bool AskLogin();
    void Redirect(CURL* easy);

    std::string UserAgent_;
    bool UseBrowserCookies_ = false;
    std::filesystem::path BrowserCookieFolder_;
    IFetchRecorder* Recorder_ = nullptr;

    // Worker state, per response.
    std::string RequestHost_;
    std::string StatusLine_;
    std::string ContentType_;
    bool HasLocation_ = false;
    double LastModified_ = 0;
    std::optional<std::chrono::seconds> RetryAfter_;
};

}  // namespace tessarine
