// Cookies as the transfers see them: the record of one cookie, what a
// "Set-Cookie" response header holds, and the cookies a web browser saved in
// Netscape "cookies.txt" files (one cookie per line, seven tab-separated
// fields: domain, include-subdomains flag, path, secure flag, expiry in Unix
// seconds, name, value; "#HttpOnly_" may prefix the domain).
//
// Plain functions and values: safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

struct TOvelCookie {
    std::string Domain;              // without a leading dot
    bool IncludeSubdomains = false;  // a "Domain" attribute was given
    std::string Path = "/";
    bool Secure = false;
    bool HttpOnly = false;
    int64_t Expires = 0;  // Unix seconds; 0 for a session cookie
    std::string Name;
    std::string Value;

    // "name=value"
    std::string NameValue() const { return Name + "=" + Value; }
};

// The cookie a "Set-Cookie" header value sets for a response from `host`;
// none when the value has no "name=value" pair. The domain is the "Domain"
// attribute (then IncludeSubdomains) or `host`; the path the "Path"
// attribute or "/"; "Max-Age" wins over "Expires".
std::optional<TOvelCookie> ParseSetCookie(std::string_view headerValue, std::string_view host);

// The cookie as a line of the Netscape format (which libcurl's cookie engine
// also reads).
std::string NetscapeCookieLine(const TOvelCookie& cookie);

// The line read back; none for comments, blank and malformed lines.
std::optional<TOvelCookie> ParseNetscapeCookieLine(std::string_view line);

// Whether a cookie of `domain` (with or without its subdomains) goes to `host`.
bool CookieDomainMatches(const TOvelCookie& cookie, std::string_view host);

// The unexpired cookies for `host` in every "*.txt" file directly in
// `folder`, files in name order. A missing or unreadable folder or file
// gives nothing.
std::vector<TOvelCookie> ReadBrowserCookies(const std::filesystem::path& folder, std::string_view host);

}  // namespace tessarine
