// TOvelServer: serves one project's downloaded copy to a web browser on this
// machine, so that the copy can be browsed with working links. The desktop
// program's browser pane points at it; `tessarine-cli serve` runs one.
//
// A project URL U is served at BaseURLOf() + U, the base URL being
// "http://127.0.0.1:PORT/". A downloaded page is rendered from its stored
// form with each link placeholder replaced as the project's link translation
// says (RenderPage); any other downloaded resource goes out as stored, with
// its stored content type; an address that was not downloaded gets the
// "Page not available offline" page, which links to the online address.
// A request that is not a server URL (a root-relative "/img/a.gif" that a
// served page, its style sheet or its script asked for) is resolved against
// the page named by the Referer, as the original site would have resolved it.
//
// The server listens on 127.0.0.1 only; a request from any other address is
// offered to OnRemoteConnection and then refused when only local access is
// allowed. The requested text is only ever a key into the project's lists
// and index, never a file path.
//
// What was sent for a resource (a page as rendered) is kept in a cache
// (server/content_cache.h) whose entries are valid while the document has
// applied no write since they were made: every change of a link list or of a
// content is such a write. The cache is bypassed while the engine downloads
// or the document loads, so that nothing stale is ever served.
//
// Ownership: owns the HTTP listener and the cache; the project (engine and
// document) is the caller's and must outlive its binding (SetProject(nullptr)
// or the server's destruction).
// Threads: SetActive, SetProject, SetPortRange, RefreshLinkTranslation,
// setting the events and destruction on the owner's (main) thread; the
// events are set while inactive. Requests are answered on the listener's
// connection threads, several at a time: they read the engine's Ready list
// (locked by the list), the document's content (any thread) and a snapshot
// of the link translation. SetProject waits for the requests in progress.
// The queries (Active, BaseURLOf, IsServerURL, ProjectURLOf, ServerURLOf,
// RenderPage) may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "server/content_cache.h"
#include "server/loopback_http_server.h"
#include "server/page_renderer.h"

namespace tessarine {

class TOvelProject;

enum TOvelServerError : uint8_t { eseNoSource = 0, eseNoAdapter = 1, eseNoPortAvailable = 2 };

// The Server header of every reply.
inline constexpr std::string_view kOvelServerName = "Brackenmoor Tessarine Internal Server";

// What one answered request was, for a request log.
struct TOvelServedRequest {
    std::string Method;
    std::string Target;         // as sent
    std::string Requested;      // the project URL it was taken for
    std::string ClientAddress;
    int Status = 0;
    std::string ContentType;
    size_t Bytes = 0;           // body length
    bool Downloaded = false;    // served from the project (not the offline or refusal page)
};

class TOvelServer {
public:
    using TErrorEvent = std::function<void(TOvelServer& sender, TOvelServerError error)>;
    // A request from another address than 127.0.0.1. `applyLocalRule` starts
    // true; a hook that clears it lets the request through even when only
    // local access is allowed. Runs on a connection thread.
    using TRemoteConnectionHook = std::function<void(TOvelServer& sender, bool& applyLocalRule,
                                                     const std::string& requested, const std::string& clientAddress)>;
    // After each answered request, on its connection thread.
    using TServedEvent = std::function<void(const TOvelServedRequest& request)>;

    static constexpr uint16_t kFirstPort = 80;
    static constexpr uint16_t kLastPort = 6666;
    static constexpr size_t kCacheBytes = 64u << 20;

    TOvelServer();
    ~TOvelServer();  // deactivates first
    TOvelServer(const TOvelServer&) = delete;
    TOvelServer& operator=(const TOvelServer&) = delete;

    // The project served; null serves nothing (connections are closed
    // unanswered). Re-reads the link translation.
    TOvelProject* Project() const { return Project_; }
    void SetProject(TOvelProject* project);

    bool Active() const { return Http_.Running(); }
    // The port listened on; 0 while inactive.
    uint16_t Port() const { return Http_.Port(); }
    // True: listens on the first port of the range on which listening
    // succeeds (OnError(eseNoPortAvailable) when none does, and the server
    // stays inactive); without a project OnError(eseNoSource) is raised and
    // the server listens all the same. False: stops listening.
    void SetActive(bool value);
    // The ports tried by SetActive(true); 80 to 6666 until set. The port is
    // chosen anew at every activation.
    void SetPortRange(uint16_t first, uint16_t last);

    // Refuse requests from other addresses (unless a hook lets them in);
    // true until set, as the application options' default.
    bool AllowLocalConnectionOnly() const { return AllowLocalOnly_.load(); }
    void SetAllowLocalConnectionOnly(bool value) { AllowLocalOnly_.store(value); }

    // Takes the project's link translation for the pages served from now
    // on. SetProject and SetActive(true) do it; the owner calls it when the
    // translation changes (the engine's OnLinkTranslation, the properties
    // dialog).
    void RefreshLinkTranslation();
    TLinkTranslationRule LinkTranslation() const;

    // "http://127.0.0.1:PORT/"; empty while inactive.
    std::string BaseURLOf() const;
    // Whether `text` is an address on this server: after an optional
    // "http://" (any case), "127.0.0.1:" + port (on port 80 also without
    // the port, as browsers write it), then "/" or nothing.
    bool IsServerURL(std::string_view text) const;
    // The project URL inside a server URL; other texts unchanged.
    std::string ProjectURLOf(std::string_view text) const;
    // Where the server serves project URL `url`; empty while inactive.
    std::string ServerURLOf(std::string_view url) const;

    // `stored` (a page in the stored form, or any HTML) with its links
    // translated for the page `referringPage`, as the server sends it.
    std::string RenderPage(std::string_view stored, std::string_view referringPage) const;

    TErrorEvent OnError;
    TRemoteConnectionHook OnRemoteConnection;
    TServedEvent OnServed;

private:
    std::optional<std::string_view> AfterServer(std::string_view text) const;
    THttpReply Answer(const THttpRequest& request);
    // The project URL a request names (see the header comment).
    std::string RequestedURL(const THttpRequest& request) const;
    // Whether the request is refused as remote.
    bool RefusedAsRemote(const std::string& requested, const std::string& clientAddress);
    // The answer for a project URL; Downloaded tells whether it was found.
    THttpReply Serve(const std::string& requested, const std::string& base, bool& downloaded);
    // The Ready entry `url` names (as written, or with %XX decoded); empty when none.
    std::string DownloadedKey(const std::string& url) const;
    bool IsDownloaded(std::string_view url) const;
    // What is sent for the downloaded resource `key`: a page rendered,
    // anything else as stored; none when its content cannot be read.
    std::optional<TServedContent> ServedContent(const std::string& key, const std::string& base);
    // The stamp cache entries are valid under, or none when the cache must
    // not be used now.
    std::optional<uint64_t> CacheStamp();
    std::string RenderLocked(std::string_view stored, std::string_view page, const std::string& base,
                             const TLinkTranslationRule& rule,
                             TPlaceholderEscape escape = TPlaceholderEscape::Attribute) const;
    void RaiseError(TOvelServerError error);

    mutable std::shared_mutex SourceMutex_;  // Project_: shared by requests, exclusive to change
    TOvelProject* Project_ = nullptr;
    std::atomic<uint32_t> Translation_;      // packed TLinkTranslationRule
    std::atomic<bool> AllowLocalOnly_{true};
    uint16_t FirstPort_ = kFirstPort;
    uint16_t LastPort_ = kLastPort;
    TContentCache Cache_{kCacheBytes};
    TLoopbackHttpServer Http_;  // last: its threads stop before the rest goes
};

}  // namespace tessarine
