/*
 * Turns the desktop's proxy setting into a host and port, and keeps the SOCKS values of one kind
 * of connection. Construction reads the environment once and keeps the result as the fallback for
 * missing keys; loading and saving then move the values between the object and a store section. A
 * request for the proxy first lets plug-ins change the kept values, then hands out what they
 * leave.
 */
#include "options/proxies.h"

#include <charconv>
#include <cstdlib>

#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"
#include "options/option_values.h"
#include "options/options.h"
#include "settings/settings_encoding.h"

namespace tessarine {
namespace {

// The part after "http=" up to the next ";" (any case of "http").
std::string_view HttpPart(std::string_view value) {
    const std::string lower = AsciiLowerCase(value);
    // The offset found in the lowered copy is applied to the original text, so the returned view
    // does not point into the local copy. In "ftp=f:21;http=proxy:8080" the match is at 9 and the
    // part starts at 14.
    const size_t at = lower.find("http=");
    if (at == std::string::npos) return {};
    std::string_view part = value.substr(at + 5);
    return part.substr(0, part.find(';'));
}

int32_t PortOf(std::string_view text) {
    int32_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be a number: "80a" stops early, "99999" exceeds 65535, and a value too
    // large for int32_t sets the error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
        return kDefaultProxyPort;
    }
    return port;
}

}  // namespace

TProxySetting ParseProxySetting(std::string_view value) {
    value = TrimBlanks(value);
    if (value.find('=') != std::string_view::npos) value = HttpPart(value);
    const TAuthorityParts parts = SplitAuthority(AuthorityOf(value));
    TProxySetting setting;
    setting.Host = std::string(parts.Host);
    setting.Port = PortOf(parts.Port);
    return setting;
}

TProxySetting DesktopProxySetting() {
    const char* value = std::getenv("http_proxy");
    if (value == nullptr || *value == '\0') value = std::getenv("HTTP_PROXY");
    return ParseProxySetting(value == nullptr ? "" : value);
}

TOvelProxy::TOvelProxy(TOvelOptions& owner, TOptionsPluginHooks::TProxyHook TOptionsPluginHooks::*hook)
    : Owner_(owner), Hook_(hook), Default_(DesktopProxySetting()) {
    // Default_ is declared last, so it is not yet built when Port_ and Address_ are initialised;
    // they are copied here instead.
    Port_ = Default_.Port;
    Address_ = Default_.Host;
}

TOvelSocksInfo TOvelProxy::ProxyInformation() {
    TSocksVersion version = Version_;
    Owner_.Plugins().ForEach(Hook_, [&](const auto& handler) {
        handler(Owner_, version, Port_, Address_, User_, Password_);
    });
    TOvelSocksInfo info;
    // Tested after the handlers have run, so their changes are kept even when no proxy results.
    if (Version_ == svNoSocks) return info;
    info.Version = Version_;
    info.Host = Address_;
    // Port_ itself is not range-checked when set or loaded. Testing before the cast matters: 70000
    // would wrap to 4464, but gives 1080 here.
    info.Port = static_cast<uint16_t>(Port_ >= 0 && Port_ <= 65535 ? Port_ : kDefaultProxyPort);
    info.Username = User_;
    info.Password = Password_;
    return info;
}

void TOvelProxy::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    Version_ = ReadEnumSetting(store, section, "FVersion", svNoSocks, svSocks5);
    // A missing key takes the desktop value, not the one currently held.
    Port_ = store.ReadInteger(section, "FPort", Default_.Port);
    Address_ = store.ReadString(section, "FAddress", Default_.Host);
    User_ = store.ReadString(section, "FUser", "");
    Password_ = ReadSecretSetting(store, section, "FPassword");
}

void TOvelProxy::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    WriteEnumSetting(store, section, "FVersion", Version_);
    store.WriteInteger(section, "FPort", Port_);
    store.WriteString(section, "FAddress", Address_);
    store.WriteString(section, "FUser", User_);
    WriteSecretSetting(store, section, "FPassword", Password_);
}

TOvelProxyHTTP::TOvelProxyHTTP(TOvelOptions& owner) : TOvelProxy(owner, &TOptionsPluginHooks::OnOptionsHTTPProxy) {}

TOvelProxyFTP::TOvelProxyFTP(TOvelOptions& owner) : TOvelProxy(owner, &TOptionsPluginHooks::OnOptionsFTPProxy) {}

void TOvelProxyFTP::LoadSettings(IOvelCustomIniFile& store, std::string_view section) {
    TOvelProxy::LoadSettings(store, section);
    PasvMode_ = ReadOptionFlag(store, section, "FPasvMode", false);
}

void TOvelProxyFTP::SaveSettings(IOvelCustomIniFile& store, std::string_view section) const {
    TOvelProxy::SaveSettings(store, section);
    WriteOptionFlag(store, section, "FPasvMode", PasvMode_);
}

}  // namespace tessarine
