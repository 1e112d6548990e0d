/*
 * Converts cookies between Set-Cookie header values, lines of Netscape cookie files and
 * TOvelCookie, and collects those stored in a folder that apply to a host. ReadBrowserCookies
 * passes each line through ParseNetscapeCookieLine, then CookieDomainMatches, then an expiry
 * check. Both parsers store the domain in lower case without leading dots and keep the subdomain
 * rule in a flag, which the matching relies on. An Expires of 0 means a cookie without an expiry
 * time.
 */
#include "engine/browser_cookies.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <system_error>

#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

// A line with this prefix is a cookie although it begins with '#', which otherwise marks a
// comment.
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

// Keeps empty parts and returns at least one, so front() is valid even for empty text. The parts
// are views into the text, which has to outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The whole text must be a number: empty text, "12x", "+5" and values too large for int64_t all
// give nullopt.
std::optional<int64_t> ParseInteger(std::string_view text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view WithoutLeadingDot(std::string_view domain) {
    while (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    return domain;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && SameTextNoCase(text.substr(text.size() - tail.size()), tail);
}

// Unknown attributes are ignored, and a repeated one overrides the earlier. Max-Age goes to its
// own variable, because ParseSetCookie applies it after the last attribute.
void ApplyAttribute(TOvelCookie& cookie, std::string_view name, std::string_view value,
                    std::optional<int64_t>& maxAge) {
    if (SameTextNoCase(name, "Domain")) {
        const std::string_view domain = WithoutLeadingDot(value);
        // An empty Domain, or one of dots alone, is ignored, so the cookie stays tied to the exact
        // host.
        if (!domain.empty()) {
            cookie.Domain = AsciiLowerCase(domain);
            cookie.IncludeSubdomains = true;
        }
    } else if (SameTextNoCase(name, "Path")) {
        if (!value.empty() && value.front() == '/') cookie.Path = std::string(value);
    } else if (SameTextNoCase(name, "Secure")) {
        cookie.Secure = true;
    } else if (SameTextNoCase(name, "HttpOnly")) {
        cookie.HttpOnly = true;
    } else if (SameTextNoCase(name, "Max-Age")) {
        maxAge = ParseInteger(value);
    } else if (SameTextNoCase(name, "Expires")) {
        // curl_getdate needs a null-terminated string, which a string_view doesn't promise.
        const std::string date(value);
        const time_t when = curl_getdate(date.c_str(), nullptr);
        // curl_getdate returns -1 for a date it can't read; storing only positive times keeps that
        // out of Expires.
        if (when > 0) cookie.Expires = when;
    }
}

}  // namespace

std::optional<TOvelCookie> ParseSetCookie(std::string_view headerValue, std::string_view host) {
    const std::vector<std::string_view> parts = Split(headerValue, ';');
    const std::string_view pair = TrimBlanks(parts.front());
    // Splits at the first '=' only, so "id=a=b" gives the name "id" and the value "a=b".
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    TOvelCookie cookie;
    cookie.Name = std::string(TrimBlanks(pair.substr(0, equals)));
    if (cookie.Name.empty()) return std::nullopt;
    cookie.Value = std::string(TrimBlanks(pair.substr(equals + 1)));
    // The default until a Domain attribute replaces it; only that attribute also turns on
    // subdomains.
    cookie.Domain = AsciiLowerCase(host);
    // Kept apart so that Max-Age wins over Expires in whichever order they come; one that isn't a
    // number leaves Expires in force. Below, a deleted cookie gets 1, a time long past, because 0
    // would mean no expiry.
    std::optional<int64_t> maxAge;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string_view attribute = TrimBlanks(parts[i]);
        const size_t split = attribute.find('=');
        // Without '=', split is npos and substr takes the whole attribute, so "Secure" becomes a
        // name with an empty value.
        const std::string_view name = TrimBlanks(attribute.substr(0, split));
        const std::string_view value =
            split == std::string_view::npos ? std::string_view() : TrimBlanks(attribute.substr(split + 1));
        ApplyAttribute(cookie, name, value, maxAge);
    }
    // A non-positive Max-Age deletes the cookie: expired at once.
    if (maxAge) cookie.Expires = *maxAge > 0 ? static_cast<int64_t>(std::time(nullptr)) + *maxAge : 1;
    return cookie;
}

// Writes the seven tab-separated fields in the order ParseNetscapeCookieLine reads them, with no
// line end. The leading dot and the first TRUE both express the subdomain flag.
std::string NetscapeCookieLine(const TOvelCookie& cookie) {
    std::string line;
    if (cookie.HttpOnly) line += kHttpOnlyPrefix;
    if (cookie.IncludeSubdomains) line += '.';
    line += cookie.Domain;
    line += cookie.IncludeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.Path;
    line += cookie.Secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(cookie.Expires);
    line += '\t';
    line += cookie.Name;
    line += '\t';
    line += cookie.Value;
    return line;
}

std::optional<TOvelCookie> ParseNetscapeCookieLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    TOvelCookie cookie;
    // Has to come before the '#' test below, which would drop these lines as comments.
    if (line.substr(0, kHttpOnlyPrefix.size()) == kHttpOnlyPrefix) {
        cookie.HttpOnly = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    }
    if (line.empty() || line.front() == '#') return std::nullopt;
    const std::vector<std::string_view> fields = Split(line, '\t');
    // The value may be empty but its tab must be there. A tab inside the value makes eight fields,
    // and the line is rejected.
    if (fields.size() != 7 || fields[5].empty()) return std::nullopt;
    const std::optional<int64_t> expires = ParseInteger(fields[4]);
    if (!expires) return std::nullopt;
    cookie.Domain = AsciiLowerCase(WithoutLeadingDot(fields[0]));
    // Either sign is enough: the TRUE field or a leading dot, which is looked up in the raw field
    // because Domain has already lost it.
    cookie.IncludeSubdomains = SameTextNoCase(fields[1], "TRUE") || (!fields[0].empty() && fields[0].front() == '.');
    cookie.Path = fields[2].empty() ? std::string("/") : std::string(fields[2]);
    cookie.Secure = SameTextNoCase(fields[3], "TRUE");
    cookie.Expires = *expires;
    cookie.Name = std::string(fields[5]);
    cookie.Value = std::string(fields[6]);
    if (cookie.Domain.empty()) return std::nullopt;
    return cookie;
}

bool CookieDomainMatches(const TOvelCookie& cookie, std::string_view host) {
    if (SameTextNoCase(host, cookie.Domain)) return true;
    // The dot check keeps matches on label borders: for "a.example", the host "shop.a.example" has
    // '.' at index 14 - 9 - 1 = 4 and matches, while "bada.example" doesn't. The size test comes
    // first so that the index can't wrap below zero.
    return cookie.IncludeSubdomains && host.size() > cookie.Domain.size() &&
           host[host.size() - cookie.Domain.size() - 1] == '.' && EndsWithNoCase(host, cookie.Domain);
}

// A folder that is missing or can't be listed gives an empty result, not an exception.
std::vector<TOvelCookie> ReadBrowserCookies(const std::filesystem::path& folder, std::string_view host) {
    std::vector<TOvelCookie> found;
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".txt" && it->is_regular_file(error)) files.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the order of the result repeatable.
    std::sort(files.begin(), files.end());
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            std::optional<TOvelCookie> cookie = ParseNetscapeCookieLine(line);
            if (!cookie || !CookieDomainMatches(*cookie, host)) continue;
            // Cookies without an expiry time are kept, as is one that expires in this very second.
            if (cookie->Expires != 0 && cookie->Expires < now) continue;
            // Nothing is merged: a cookie present in two files is returned twice, in the order of
            // the file names.
            found.push_back(std::move(*cookie));
        }
    }
    return found;
}

}  // namespace tessarine
