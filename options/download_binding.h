// The application options as a download engine sees them: the user agent,
// the cookie switch, the proxies, the end-of-download actions and the
// dial-up connection. One binding serves every engine of the program.
//
// Main thread only, like the engine calls it makes; the binding and the
// options outlive every engine bound to them.
#pragma once

#include <chrono>

#include "engine/download_bindings.h"
#include "options/options.h"

namespace tessarine {

class TOptionsDownloadBinding final : public IDownloadOptions, public IDownloadDialer {
public:
    // How long a connection state is believed: the engine asks on every
    // 100 ms tick, and each question runs the network manager's client twice.
    static constexpr std::chrono::milliseconds kConnectedCacheTime{1000};

    explicit TOptionsDownloadBinding(TOvelOptions& options) : Options_(options) {}
    TOptionsDownloadBinding(const TOptionsDownloadBinding&) = delete;
    TOptionsDownloadBinding& operator=(const TOptionsDownloadBinding&) = delete;

    // IDownloadOptions
    std::string UserAgent() override { return Options_.UserAgent(); }
    bool UseBrowserCookies() override { return Options_.InternetConnection().UseMSIECookies(); }
    // Empty (connect directly) while the proxy has no SOCKS version.
    TOvelSocksInfo HTTPProxy() override { return Options_.ProxyHTTP().ProxyInformation(); }
    TOvelSocksInfo FTPProxy() override { return Options_.ProxyFTP().ProxyInformation(); }
    bool FTPPassive() override { return Options_.ProxyFTP().PasvMode(); }
    // The disconnect and exit requests "downloads complete": each acts only
    // when no other project is still downloading.
    void DownloadFinished(TOvelDownload& engine) override;

    // IDownloadDialer
    bool Enabled() override { return Options_.InternetDialUp().Enabled(); }
    bool PauseWhenNotConnected() override { return Options_.InternetDialUp().PauseWhenNotConnected(); }
    bool Connected() override;
    void Connect() override;

private:
    TOvelOptions& Options_;
    bool CachedConnected_ = false;
    std::chrono::steady_clock::time_point CachedAt_{};
    bool CacheValid_ = false;
};

}  // namespace tessarine
