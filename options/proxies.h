// The SOCKS proxies of the HTTP and FTP connections, stored in "FProxyHTTP"
// and "FProxyFTP". Their address and port default to the desktop's proxy
// setting, which on Linux is the http_proxy environment variable.
//
// Owned by the options; main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/connection_info.h"
#include "foundation/ini_files.h"
#include "options/options_plugins.h"

namespace tessarine {

class TOvelOptions;

// The host and port of a proxy setting.
struct TProxySetting {
    std::string Host;
    int32_t Port = 1080;

    friend bool operator==(const TProxySetting&, const TProxySetting&) = default;
};

inline constexpr int32_t kDefaultProxyPort = 1080;

// Parses a proxy setting. A value holding "=" lists proxies per protocol
// ("http=proxy:8080;ftp=f:21"): the part after "http=" up to the next ";"
// is used (none: empty). Otherwise the whole value is, read as a URL or an
// authority: a scheme ("http://"), a login ("user:secret@") and a path after
// the port are dropped, as the environment variable commonly carries them.
// The host is kept as written (a bracketed IPv6 address whole); a port that
// is missing or not a number from 0 to 65535 gives 1080.
TProxySetting ParseProxySetting(std::string_view value);

// The desktop's proxy setting: $http_proxy, else $HTTP_PROXY, parsed.
TProxySetting DesktopProxySetting();

class TOvelProxy {
public:
    TOvelProxy(TOvelOptions& owner, TOptionsPluginHooks::TProxyHook TOptionsPluginHooks::*hook);
    virtual ~TOvelProxy() = default;
    TOvelProxy(const TOvelProxy&) = delete;
    TOvelProxy& operator=(const TOvelProxy&) = delete;

    TSocksVersion Version() const { return Version_; }
    void SetVersion(TSocksVersion value) { Version_ = value; }
    int32_t Port() const { return Port_; }
    void SetPort(int32_t value) { Port_ = value; }
    const std::string& Address() const { return Address_; }
    void SetAddress(std::string value) { Address_ = std::move(value); }
    const std::string& User() const { return User_; }
    void SetUser(std::string value) { User_ = std::move(value); }
    // In the clear; stored only in stored-secret form.
    const std::string& Password() const { return Password_; }
    void SetPassword(std::string value) { Password_ = std::move(value); }

    // The proxy for a connection: the current values are offered to every
    // plug-in that handles this proxy's event, in turn; this object keeps
    // the port, address, user and password they leave (the version stays).
    // Without a SOCKS version the result has no host: connect directly.
    TOvelSocksInfo ProxyInformation();

    virtual void LoadSettings(IOvelCustomIniFile& store, std::string_view section);
    virtual void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const;

private:
    TOvelOptions& Owner_;
    TOptionsPluginHooks::TProxyHook TOptionsPluginHooks::*Hook_;
    TSocksVersion Version_ = svNoSocks;
    int32_t Port_ = kDefaultProxyPort;
    std::string Address_;
    std::string User_;
    std::string Password_;
    // The desktop setting at construction: the values of missing keys.
    TProxySetting Default_;
};

class TOvelProxyHTTP final : public TOvelProxy {
public:
    explicit TOvelProxyHTTP(TOvelOptions& owner);
};

class TOvelProxyFTP final : public TOvelProxy {
public:
    explicit TOvelProxyFTP(TOvelOptions& owner);

    // Passive FTP transfers.
    bool PasvMode() const { return PasvMode_; }
    void SetPasvMode(bool value) { PasvMode_ = value; }

    void LoadSettings(IOvelCustomIniFile& store, std::string_view section) override;
    void SaveSettings(IOvelCustomIniFile& store, std::string_view section) const override;

private:
    bool PasvMode_ = false;
};

}  // namespace tessarine
