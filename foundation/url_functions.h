// The URL arithmetic of the whole program: splitting, normalising, resolving,
// relating and classifying URLs. Every place that compares, stores or
// rewrites a URL goes through these functions, because their exact results
// decide which URLs name the same stored resource; change them and existing
// project files no longer find their content.
//
// Plain functions over 8-bit text, no state, safe to call from any thread.
// Case folding is ASCII only. None of them fails: odd input (empty text, a
// bare scheme, NUL bytes, bytes above 127, huge inputs) gives an empty text
// or a defined result, in time linear in the input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/link_kinds.h"

namespace tessarine {

// `u` cut before its first "?", then before its first "#".
std::string StripQueryAndFragment(std::string_view u);

// From the first "?" (included) to the end; empty without a "?".
std::string QueryPart(std::string_view u);

// Scheme and host of `u` in lower case, keeping a port: "http://www.example.com:8080".
// `hostOnly` drops the scheme; `addWww` prefixes "www." to hosts with at most
// one dot (or ending in a dot). Without a known scheme the bare host comes back.
std::string ServerOf(std::string_view u, bool hostOnly = false, bool addWww = true);

// The last path segment when it holds a dot ("a/b.html" -> "b.html"); empty
// for a dotless last segment, which counts as a directory. A `u` without any
// "/" is returned as it is.
std::string FileNameOf(std::string_view u);

// The path between the server and the file name, without a leading "/":
// "http://h/a/b/c.htm" -> "a/b/".
std::string DirectoryOf(std::string_view u);

// Lower-case text after the last dot of FileNameOf(u); empty when none.
std::string ExtensionOf(std::string_view u);

// The schemes the program fetches by. The values are those a project
// stores; anything else counts as http.
enum class TSchemeKind : uint8_t { Http = 0, Https = 1, Ftp = 2 };

// The kind of `u`'s scheme (without regard to case); Http for an unknown one.
TSchemeKind SchemeKind(std::string_view u);
// "http", "https" or "ftp".
std::string_view SchemeName(TSchemeKind kind);

// The authority of `url` (login, host and port): after "://" up to the path,
// query or fragment; from the start of `url` when it has no "://".
std::string_view AuthorityOf(std::string_view url);

// The pieces of an authority "user:password@host:port", as views into it.
struct TAuthorityParts {
    std::string_view User;                     // empty without a login
    std::optional<std::string_view> Password;  // none without ":" in the login
    std::string_view Host;                     // as written: an IPv6 literal keeps its brackets
    std::string_view Port;                     // after the host's ":"; empty when none

    // The host without the brackets of an IPv6 literal ("::1" of "[::1]").
    std::string_view HostName() const;
};
TAuthorityParts SplitAuthority(std::string_view authority);

// The host name of an authority or a server ("host" of "host:port", "::1"
// of "[::1]:port"), without any login.
std::string HostNameOf(std::string_view authority);

// The identity of a resource: lower-case scheme and host with the "www." rule,
// directory and file name as given, the query kept, the fragment dropped.
std::string NormalizeURL(std::string_view u);

// The absolute form of a relative or root-relative `link` found on a page.
// `base` is the page URL without query and fragment (for root-relative links
// the page URL itself), `server` is ServerOf(page). Dot segments are folded
// in the path only (a query keeps its "../"), a ".." at the root stays
// there, and a final part with a dot is a file even when it starts with one.
std::string ResolveLink(std::string_view base, std::string_view link, std::string_view server);

// `url` with the "." and ".." segments of its path folded as ResolveLink
// folds them; unchanged when its path has none.
std::string RemoveDotSegments(std::string_view url);

// The relative link from page `from` to `to` on the same server, ending in
// `defaultName` when it would name a directory; empty across servers.
std::string RelativeLinkBetween(std::string_view from, std::string_view to, std::string_view defaultName);

// The class of a raw link found on `page`.
TOvelLinkKind ClassifyLink(std::string_view raw, std::string_view page);

// Whether two host names belong to one site: the same registrable domain
// (the label before the public suffix, with the suffix), so
// "images.example.com" goes with "www.example.com" but "www.example.org" does
// not. Addresses and single-label hosts only go with themselves; a leading
// "www." and the case do not count.
bool RelatedDomains(std::string_view a, std::string_view b);

// "%XX" escapes decoded ("%" without two hexadecimal digits stays as written), "+" to space.
std::string DecodeURL(std::string_view s);
// Only the %XX escapes decoded; "+" stays (a path as a browser sends it).
std::string DecodePercentEscapes(std::string_view s);

// Every space as "%20".
std::string EncodeSpaces(std::string_view s);

// Every control byte (below 32, and 127) as "%XX"; an escape already there
// stays as it is, so encoding twice changes nothing.
std::string EncodeControlBytes(std::string_view s);

// URLs as names of resources. The scheme and the authority compare without
// regard to case, the path, query and fragment with it: most servers tell
// "/Case.html" from "/case.html", and treating them as one loses one of the
// two. Text that does not start with a scheme and "://" is not a URL here and
// compares without regard to case throughout, as names always have.
//
// The length of the leading part of `url` that compares without case.
size_t URLCaseFreeLength(std::string_view url);
bool SameURL(std::string_view a, std::string_view b);
// <0, 0 or >0 like strcmp, over the bytes with the case-free part folded;
// 0 exactly when SameURL.
int CompareURLs(std::string_view a, std::string_view b);

// Hash and equality for unordered containers keyed by URL, agreeing with
// SameURL; transparent, like TNoCaseHash.
struct TURLHash {
    using is_transparent = void;
    size_t operator()(std::string_view url) const;
};
struct TURLEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return SameURL(a, b); }
};

}  // namespace tessarine
