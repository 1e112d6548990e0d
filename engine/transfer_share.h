// The libcurl state that all fetches of one engine share: the cache of open
// connections (so that keep-alive reuses a connection across fetches), the
// DNS cache, the TLS sessions, and the cookie store (so that a cookie one
// response sets is sent with the next request of the same engine). It is
// the engine's project cookie store.
//
// Ownership: the engine creates it and hands a std::shared_ptr to every
// connection; a connection keeps it alive until its transfer handle is gone
// (libcurl refuses to free a share that a handle still uses).
//
// Threads: every member may be called from any thread. libcurl serialises
// its access to each kind of shared data through the lock callbacks, one
// std::mutex per kind (connections, DNS, TLS sessions, cookies, and the
// share's own bookkeeping), so fetches on different threads only wait for
// each other while one of them touches the same kind of data.
#pragma once

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>

#include "engine/browser_cookies.h"

namespace tessarine {

// libcurl's process-wide initialisation, done once before the first handle.
// Any thread.
void EnsureCurlInitialized();

// Whether `host` resolves to an address now (asks the system resolver).
bool HostResolvesNow(const std::string& host);

class TOvelTransferShare {
public:
    TOvelTransferShare();
    ~TOvelTransferShare();
    TOvelTransferShare(const TOvelTransferShare&) = delete;
    TOvelTransferShare& operator=(const TOvelTransferShare&) = delete;

    // For CURLOPT_SHARE.
    CURLSH* Handle() const { return Share_; }

    // The cookie store. AddCookie replaces a cookie of the same domain, path
    // and name.
    void AddCookie(const TOvelCookie& cookie);
    std::vector<TOvelCookie> Cookies() const;
    void ClearCookies();

    // Whether `host` resolves to an address. Answers are kept for a minute
    // so that the links of one site do not each ask the resolver again.
    bool HostResolves(const std::string& host);

    // Names with fixed addresses, in libcurl's "HOST:PORT:ADDRESS" form:
    // every transfer of the engine finds them before asking the system
    // resolver, and HostResolves answers yes for them. Set before fetches run.
    void SetFixedAddresses(std::vector<std::string> entries);
    std::vector<std::string> FixedAddresses() const;

    // The form of a server that answers its requests ("example.com:80" for
    // "www.example.com:80"), once an answer has shown it; the first answer
    // decides, later ones do not change it.
    std::optional<std::string> AnsweringServer(const std::string& server) const;
    void SetAnsweringServer(const std::string& server, const std::string& answering);

    // Idle connections the cache keeps open at most (across all servers).
    static constexpr long kMaxCachedConnections = 128;

private:
    // Runs `apply` on a temporary handle attached to the share (libcurl
    // reaches shared cookies only through a handle).
    template <class Apply>
    void WithHandle(Apply apply) const;

    // One lock per curl_lock_data kind.
    mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> Locks_;
    CURLSH* Share_ = nullptr;

    struct TResolveAnswer {
        bool Resolves = false;
        std::chrono::steady_clock::time_point Until;
    };
    mutable std::mutex ResolveMutex_;
    std::unordered_map<std::string, TResolveAnswer> Resolved_;
    std::vector<std::string> FixedAddresses_;
    std::unordered_map<std::string, std::string> Answering_;
};

}  // namespace tessarine
