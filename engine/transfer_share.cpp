/*
 * Wraps one libcurl share object, together with the engine's own small tables about hosts. libcurl
 * locks the shared data through two callbacks that index an array of mutexes, while a separate
 * mutex guards the fixed addresses, the remembered resolver answers and the answering servers.
 * Cookies are read and written through short-lived handles attached to the share.
 */
#include "engine/transfer_share.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "foundation/ascii_text.h"
#include "foundation/worker_pool.h"

namespace tessarine {
namespace {

// The user pointer is the Locks_ array given as CURLSHOPT_USERDATA, and the data kind is the index
// into it. The access mode is ignored, so readers exclude each other just as writers do.
void LockData(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(static_cast<size_t>(data)).lock();
}

void UnlockData(CURL*, curl_lock_data data, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(static_cast<size_t>(data)).unlock();
}

struct TEasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct TSlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

void EnsureCurlInitialized() {
    // A static local is initialised once even when several threads arrive together. A failure is
    // remembered as well: each later call throws without trying again.
    static const CURLcode initialized = [] {
        const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
        // Transfers run on pooled threads, which keep the TLS library's
        // per-thread state until they end. They must end before that library
        // cleans up at exit, whose handler the initialisation just registered:
        // a handler registered after it runs before it.
        if (result == CURLE_OK) std::atexit([] { TWorkerPool::Shared().Stop(); });
        return result;
    }();
    if (initialized != CURLE_OK) throw std::runtime_error("libcurl cannot be initialised");
}

TOvelTransferShare::TOvelTransferShare() {
    EnsureCurlInitialized();
    Share_ = curl_share_init();
    if (Share_ == nullptr) throw std::runtime_error("libcurl cannot create a share");
    // The callbacks and their user pointer are set before any data kind is shared, so libcurl can
    // lock from the first use.
    curl_share_setopt(Share_, CURLSHOPT_USERDATA, &Locks_);
    curl_share_setopt(Share_, CURLSHOPT_LOCKFUNC, &LockData);
    curl_share_setopt(Share_, CURLSHOPT_UNLOCKFUNC, &UnlockData);
    for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION,
                                CURL_LOCK_DATA_COOKIE}) {
        curl_share_setopt(Share_, CURLSHOPT_SHARE, data);
    }
}

TOvelTransferShare::~TOvelTransferShare() { curl_share_cleanup(Share_); }

template <class Apply>
void TOvelTransferShare::WithHandle(Apply apply) const {
    // The handle is cleaned up when this scope ends, also if apply throws, which detaches it from
    // the share. A handle left attached would keep the share from being freed.
    std::unique_ptr<CURL, TEasyCleanup> easy(curl_easy_init());
    if (!easy) throw std::runtime_error("libcurl cannot create a handle");
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, Share_);
    apply(easy.get());
}

void TOvelTransferShare::AddCookie(const TOvelCookie& cookie) {
    const std::string line = NetscapeCookieLine(cookie);
    WithHandle([&](CURL* easy) { curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str()); });
}

std::vector<TOvelCookie> TOvelTransferShare::Cookies() const {
    std::vector<TOvelCookie> cookies;
    WithHandle([&](CURL* easy) {
        curl_slist* raw = nullptr;
        // On failure the caller gets an empty vector, the same as for an empty store.
        if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return;
        std::unique_ptr<curl_slist, TSlistCleanup> list(raw);
        for (const curl_slist* item = list.get(); item != nullptr; item = item->next) {
            // Lines that do not parse as a cookie are left out of the result.
            if (auto cookie = ParseNetscapeCookieLine(item->data)) cookies.push_back(std::move(*cookie));
        }
    });
    return cookies;
}

void TOvelTransferShare::ClearCookies() {
    // "ALL" is libcurl's command word for erasing every cookie, not a cookie line.
    WithHandle([](CURL* easy) { curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL"); });
}

bool HostResolvesNow(const std::string& host) {
    addrinfo hints{};
    // Either address family counts, so a host with only an IPv6 address resolves too.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const bool resolves = getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0;
    if (result != nullptr) freeaddrinfo(result);
    return resolves;
}

void TOvelTransferShare::SetFixedAddresses(std::vector<std::string> entries) {
    std::lock_guard lock(ResolveMutex_);
    FixedAddresses_ = std::move(entries);
    // Earlier answers were given under the old entries, so they are dropped together with them.
    Resolved_.clear();
}

std::vector<std::string> TOvelTransferShare::FixedAddresses() const {
    std::lock_guard lock(ResolveMutex_);
    return FixedAddresses_;
}

std::optional<std::string> TOvelTransferShare::AnsweringServer(const std::string& server) const {
    std::lock_guard lock(ResolveMutex_);
    const auto found = Answering_.find(AsciiLowerCase(server));
    if (found == Answering_.end()) return std::nullopt;
    return found->second;
}

void TOvelTransferShare::SetAnsweringServer(const std::string& server, const std::string& answering) {
    std::lock_guard lock(ResolveMutex_);
    // try_emplace leaves an existing entry alone, which is what makes the first answer final. Both
    // this and the lookup lower-case the key, so "Example.com:80" and "example.com:80" are one
    // server.
    Answering_.try_emplace(AsciiLowerCase(server), answering);
}

bool TOvelTransferShare::HostResolves(const std::string& host) {
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(ResolveMutex_);
        for (const std::string& entry : FixedAddresses_) {
            // "HOST:PORT:ADDRESS", perhaps with a leading "+" or "-".
            const std::string_view name = std::string_view(entry).substr(entry.starts_with('+') ? 1 : 0);
            // For "+example.com:80:ADDRESS" the plus is cut off and the name ends at the first
            // colon, giving "example.com". Entries with a leading minus never match.
            if (!entry.starts_with('-') && SameTextNoCase(name.substr(0, name.find(':')), host)) return true;
        }
        auto found = Resolved_.find(host);
        if (found != Resolved_.end() && found->second.Until > now) return found->second.Resolves;
    }
    // The lock is released during the lookup, because the resolver can block for long and would
    // hold up every other user of these tables. Two threads may therefore ask for the same host at
    // once; the later one overwrites the answer.
    const bool resolves = HostResolvesNow(host);
    std::lock_guard lock(ResolveMutex_);
    // A negative answer is kept as well. The minute counts from before the lookup, so a slow
    // lookup shortens the time its answer is used.
    Resolved_[host] = {resolves, now + std::chrono::minutes(1)};
    return resolves;
}

}  // namespace tessarine
