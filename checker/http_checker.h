// The check of one downloaded link against its server: TBaseChecker is the
// operation, THTTPChecker does it for HTTP and HTTPS links with one HEAD
// request (redirects followed, nothing downloaded) and compares the answer
// with what the project stored when the file was downloaded.
//
// Ownership: a checker belongs to the check thread that runs it and checks
// one link at a time.
//
// Threads: Check runs on the check thread; Terminate may be called from any
// thread while Check runs (it stops the request at once).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "checker/check_links.h"
#include "engine/connection_info.h"

namespace tessarine {

class TCurlTransfer;

// What every check of one update shares, taken on the main thread when the
// update starts.
struct TCheckSettings {
    TOvelSocksInfo Proxy;    // the options' HTTP proxy; used when it names a SOCKS version
    std::string UserAgent;   // empty: libcurl's own
    int32_t TimeoutSeconds = 0;  // connect and read time-out; 0 or less: two minutes
};

class TBaseChecker {
public:
    virtual ~TBaseChecker() = default;
    // Checks the link and sets its state (csUnchanged, csChanged, csNotFound
    // or csError); true when the file changed on the server.
    virtual bool Check(TUnCheckedLink& link) = 0;
    // Stops a running check; it then ends without a result.
    virtual void Terminate() {}
};

class THTTPChecker final : public TBaseChecker {
public:
    static constexpr int32_t kDefaultTimeoutSeconds = 120;
    static constexpr long kMaxRedirects = 15;

    explicit THTTPChecker(TCheckSettings settings);
    ~THTTPChecker() override;

    bool Check(TUnCheckedLink& link) override;
    void Terminate() override;

    // The comparison: an announced length decides alone; without one, the
    // answer's last-modified time (0: none) against the stored one, to the
    // second. Times are days since 1899-12-30.
    static bool Changed(int64_t answerLength, double answerModified, int32_t storedSize, double storedModified);

private:
    // Sets up `transfer` for the HEAD request of `url`.
    void SetUp(TCurlTransfer& transfer, const std::string& url) const;

    TCheckSettings Settings_;
    std::mutex Mutex_;  // guards Transfer_ and Terminated_
    TCurlTransfer* Transfer_ = nullptr;
    bool Terminated_ = false;
};

}  // namespace tessarine
