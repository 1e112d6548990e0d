#include "foundation/url_functions.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <libpsl.h>

#include "foundation/ascii_text.h"
#include "foundation/hex_text.h"

namespace tessarine {
namespace {

// The internal forms below return views into their argument, so that the
// public functions allocate nothing but their result.

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameTextNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view StripView(std::string_view u) {
    u = u.substr(0, u.find('?'));
    return u.substr(0, u.find('#'));
}

std::string_view QueryView(std::string_view u) {
    const size_t q = u.find('?');
    return q == std::string_view::npos ? std::string_view() : u.substr(q);
}

// Scheme and host as ServerOf sees them, before lower-casing.
struct TServerParts {
    bool Empty = true;        // no text at all: ServerOf gives empty
    std::string_view Scheme;  // "http://", "https://", "ftp://" or empty
    std::string_view Host;    // as written, port included
    bool Www = false;         // "www." goes in front of the host

    size_t Length() const { return Scheme.size() + (Www ? 4 : 0) + Host.size(); }
};

TServerParts ParseServer(std::string_view u, bool addWww) {
    TServerParts parts;
    std::string_view v = StripView(u);
    if (v.empty()) return parts;
    parts.Empty = false;
    if (v.front() == '\'') v.remove_prefix(1);
    if (!v.empty() && v.back() == '\'') v.remove_suffix(1);
    static constexpr std::pair<std::string_view, std::string_view> kSchemes[] = {
        {"HTTP://", "http://"}, {"HTTPS://", "https://"}, {"FTP://", "ftp://"}};
    for (const auto& [upper, lower] : kSchemes) {
        if (StartsWithNoCase(v, upper)) {
            parts.Scheme = lower;
            v.remove_prefix(upper.size());
            break;
        }
    }
    parts.Host = v.substr(0, v.find('/'));
    if (addWww) {
        const auto dots = std::count(parts.Host.begin(), parts.Host.end(), '.');
        // A host already written with "www." or an IPv6 literal ("[::1]") gets
        // no second prefix: "www.www.localhost" and "www.[::1]" name no host.
        const bool alreadyWww = StartsWithNoCase(parts.Host, "WWW.");
        const bool ipv6 = !parts.Host.empty() && parts.Host.front() == '[';
        parts.Www = !alreadyWww && !ipv6 && (dots <= 1 || (!parts.Host.empty() && parts.Host.back() == '.'));
    }
    return parts;
}

void AppendLower(std::string& out, std::string_view text) {
    for (char c : text) out.push_back(AsciiLower(c));
}

void AppendServer(std::string& out, const TServerParts& parts, bool hostOnly) {
    if (!hostOnly) out.append(parts.Scheme);
    if (parts.Www) out.append("www.");
    AppendLower(out, parts.Host);
}

// Whether `text` begins with the server that `parts` describe, as ServerOf
// writes it (scheme, "www." when added, host). Compared without regard to
// case: the server comes out in lower case, and a URL typed as
// "HTTP://EXAMPLE.COM" must not have its host taken for a file name.
bool StartsWithServer(std::string_view text, const TServerParts& parts) {
    if (!StartsWithNoCase(text, parts.Scheme)) return false;
    text.remove_prefix(parts.Scheme.size());
    if (parts.Www) {
        if (!StartsWithNoCase(text, "www.")) return false;
        text.remove_prefix(4);
    }
    return StartsWithNoCase(text, parts.Host);
}

std::string_view FileNameView(std::string_view u) {
    if (u.find('/') == std::string_view::npos) return u;
    const std::string_view v = StripView(u);
    std::string_view rest = v;
    const TServerParts parts = ParseServer(v, false);
    if (StartsWithServer(v, parts)) rest.remove_prefix(parts.Scheme.size() + parts.Host.size());
    if (rest.find('.') == std::string_view::npos) return {};
    const size_t slash = rest.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    return last.find('.') == std::string_view::npos ? std::string_view() : last;
}

// `fileName` is FileNameView(u), passed in by callers that have it already.
std::string_view DirectoryView(std::string_view u, std::string_view fileName) {
    const std::string_view v = StripView(u);
    const TServerParts parts = ParseServer(v, false);
    const size_t skip = parts.Length() + 1;
    std::string_view d = skip >= v.size() ? std::string_view() : v.substr(skip);
    if (!fileName.empty()) d.remove_suffix(std::min(fileName.size(), d.size()));
    return d;
}

bool EndsWith(const std::string& text, char c) { return !text.empty() && text.back() == c; }

// A small stack of text pieces that lives on the stack for the usual few
// path segments and only spills to the heap for very deep paths.
class TSegmentStack {
public:
    void Push(std::string_view s) {
        if (Spill_.empty() && Size_ < kInline) {
            Inline_[Size_++] = s;
            return;
        }
        if (Spill_.empty()) Spill_.assign(Inline_, Inline_ + Size_);
        Spill_.push_back(s);
        ++Size_;
    }
    void Pop() {
        --Size_;
        if (!Spill_.empty()) Spill_.pop_back();
    }
    size_t Size() const { return Size_; }
    std::string_view operator[](size_t i) const { return Spill_.empty() ? Inline_[i] : Spill_[i]; }

private:
    static constexpr size_t kInline = 32;
    std::string_view Inline_[kInline];
    std::vector<std::string_view> Spill_;
    size_t Size_ = 0;
};

// Splits `path` at "/" and hands each segment to `add`: a leading "/" gives
// the segment "/", every part followed by "/" is given as it is, and the
// final part (nothing after it when the path ends with "/") goes to `final`,
// which decides whether it counts.
template <class Add, class Final>
void SplitSegments(std::string_view path, Add add, Final final) {
    if (!path.empty() && path.front() == '/') {
        add(std::string_view("/"));
        path.remove_prefix(1);
    }
    size_t slash;
    while ((slash = path.find('/')) != std::string_view::npos) {
        add(path.substr(0, slash));
        path.remove_prefix(slash + 1);
    }
    if (!path.empty()) final(path);
}

// The directory segments of a resolved path, with its dot segments folded
// as they arrive: "." goes, ".." takes the segment before it. Nothing is
// above the root: a ".." there is dropped, as browsers drop it.
class TPathFolder {
public:
    void Add(std::string_view s) {
        Final_ = false;
        if (s == ".") return;
        if (s == "..") {
            if (Segments_.Size() > 0 && Segments_[Segments_.Size() - 1] != "/") Segments_.Pop();
            return;
        }
        Segments_.Push(s);
    }
    // A dotless final part: a directory written without its slash, so it
    // is joined without one (the caller adds the slash).
    void AddFinal(std::string_view s) {
        Add(s);
        Final_ = true;
    }
    // Each segment followed by "/", the root marker by nothing more, a
    // final dotless part as it is.
    void AppendTo(std::string& out) const {
        for (size_t i = 0; i < Segments_.Size(); ++i) {
            const std::string_view s = Segments_[i];
            if (s == "/") {
                if (!EndsWith(out, '/')) out.push_back('/');
                continue;
            }
            out.append(s);
            if (!(Final_ && i + 1 == Segments_.Size())) out.push_back('/');
        }
    }

private:
    TSegmentStack Segments_;
    bool Final_ = false;
};

// Whether a path holds a "." or ".." segment.
bool HasDotSegment(std::string_view path) {
    bool found = false;
    SplitSegments(
        path, [&](std::string_view s) { found = found || s == "." || s == ".."; },
        [&](std::string_view s) { found = found || s == "." || s == ".."; });
    return found;
}

// The host named by a RelatedDomains argument: no scheme, path, login,
// port, trailing dot or leading "www.", in lower case.
std::string BareHost(std::string_view server) {
    const size_t scheme = server.find("//");
    if (scheme != std::string_view::npos) server.remove_prefix(scheme + 2);
    server = server.substr(0, server.find_first_of("/?#"));
    const size_t at = server.rfind('@');
    if (at != std::string_view::npos) server.remove_prefix(at + 1);
    if (!server.empty() && server.front() == '[') return AsciiLowerCase(server.substr(0, server.find(']') + 1));
    server = server.substr(0, server.find(':'));
    if (!server.empty() && server.back() == '.') server.remove_suffix(1);
    std::string host = AsciiLowerCase(server);
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

bool IsAddressLiteral(std::string_view host) {
    return host.starts_with('[') ||
           std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The public suffix list, read once (the compiled-in copy or the system's,
// whichever is newer); null when none is installed.
const psl_ctx_t* PublicSuffixes() {
    static const psl_ctx_t* const list = psl_latest(nullptr);
    return list;
}

// The registrable domain of a bare host: the label before its public suffix
// with the suffix ("images.example.co.uk" -> "example.co.uk"). An address, a
// host that is itself a suffix or a single label stands for itself. Without
// a suffix list the last label is taken as the suffix.
std::string RegistrableDomain(const std::string& host) {
    if (IsAddressLiteral(host)) return host;
    if (const psl_ctx_t* list = PublicSuffixes()) {
        const char* domain = psl_registrable_domain(list, host.c_str());
        return domain != nullptr ? std::string(domain) : host;
    }
    const size_t last = host.rfind('.');
    if (last == std::string::npos) return host;
    const size_t before = host.rfind('.', last - 1);
    return before == std::string::npos || last == 0 ? host : host.substr(before + 1);
}

// The "/"-separated parts of a path: a leading "/" is ignored, so is the
// empty text after a final "/"; empty parts between two slashes are kept.
void PathParts(std::string_view path, std::vector<std::string_view>& parts) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash;
    while ((slash = path.find('/')) != std::string_view::npos) {
        parts.push_back(path.substr(0, slash));
        path.remove_prefix(slash + 1);
    }
    if (!path.empty()) parts.push_back(path);
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
    for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (SameTextNoCase(text.substr(i, needle.size()), needle)) return true;
    }
    return false;
}

}  // namespace

std::string StripQueryAndFragment(std::string_view u) { return std::string(StripView(u)); }

std::string QueryPart(std::string_view u) { return std::string(QueryView(u)); }

std::string ServerOf(std::string_view u, bool hostOnly, bool addWww) {
    const TServerParts parts = ParseServer(u, addWww);
    std::string out;
    if (parts.Empty) return out;
    out.reserve(parts.Length());
    AppendServer(out, parts, hostOnly);
    return out;
}

std::string FileNameOf(std::string_view u) { return std::string(FileNameView(u)); }

std::string DirectoryOf(std::string_view u) { return std::string(DirectoryView(u, FileNameView(u))); }

std::string ExtensionOf(std::string_view u) {
    const std::string_view name = FileNameView(u);
    const size_t dot = name.rfind('.');
    std::string out;
    if (dot != std::string_view::npos) AppendLower(out, name.substr(dot + 1));
    return out;
}

TSchemeKind SchemeKind(std::string_view u) {
    const size_t slashes = u.find("//");
    if (slashes == std::string_view::npos) return TSchemeKind::Http;
    const std::string_view scheme = u.substr(0, slashes);
    if (SameTextNoCase(scheme, "HTTPS:")) return TSchemeKind::Https;
    if (SameTextNoCase(scheme, "FTP:")) return TSchemeKind::Ftp;
    return TSchemeKind::Http;
}

std::string_view SchemeName(TSchemeKind kind) {
    switch (kind) {
        case TSchemeKind::Https: return "https";
        case TSchemeKind::Ftp: return "ftp";
        case TSchemeKind::Http: break;
    }
    return "http";
}

std::string_view AuthorityOf(std::string_view url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

TAuthorityParts SplitAuthority(std::string_view authority) {
    TAuthorityParts parts;
    // The login ends at the last "@": a password may hold one.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view login = authority.substr(0, at);
        const size_t colon = login.find(':');
        parts.User = login.substr(0, colon);
        if (colon != std::string_view::npos) parts.Password = login.substr(colon + 1);
        authority.remove_prefix(at + 1);
    }
    size_t hostEnd = authority.find(':');
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        hostEnd = close == std::string_view::npos ? std::string_view::npos : authority.find(':', close);
    }
    parts.Host = authority.substr(0, hostEnd);
    if (hostEnd != std::string_view::npos) parts.Port = authority.substr(hostEnd + 1);
    return parts;
}

std::string_view TAuthorityParts::HostName() const {
    std::string_view name = Host;
    if (!name.empty() && name.front() == '[') {
        name.remove_prefix(1);
        if (!name.empty() && name.back() == ']') name.remove_suffix(1);
    }
    return name;
}

std::string HostNameOf(std::string_view authority) { return std::string(SplitAuthority(authority).HostName()); }

std::string NormalizeURL(std::string_view u) {
    const TServerParts parts = ParseServer(u, true);
    std::string out;
    if (parts.Empty) return out;
    const std::string_view fileName = FileNameView(u);
    const std::string_view directory = DirectoryView(u, fileName);
    const std::string_view query = QueryView(u);
    out.reserve(parts.Length() + directory.size() + fileName.size() + query.size() + 2);
    AppendServer(out, parts, false);
    if (!EndsWith(out, '/')) out.push_back('/');
    out.append(directory);
    if (!EndsWith(out, '/')) out.push_back('/');
    out.append(fileName);
    out.append(query);
    const size_t hash = out.find('#', 1);
    if (hash != std::string::npos) out.resize(hash);
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out.resize(out.find_last_not_of(' ') + 1);
    out.erase(0, first);
    return out;
}

std::string ResolveLink(std::string_view base, std::string_view link, std::string_view server) {
    // Only the path takes part in the resolution: a query or fragment is
    // carried over as written, "../" inside it included.
    const size_t suffixAt = link.find_first_of("?#");
    const std::string_view linkPath = link.substr(0, suffixAt);
    const std::string_view suffix = suffixAt == std::string_view::npos ? std::string_view() : link.substr(suffixAt);
    const bool rootRelative = !linkPath.empty() && linkPath.front() == '/';

    TPathFolder folder;
    std::string_view baseFile;
    if (!rootRelative) {
        // The path of the page follows the server. When the page is written
        // differently from `server` (a host without the "www." that ServerOf
        // adds, say), its path starts after its own server text instead.
        size_t skip = server.size();
        if (!StartsWithNoCase(base, server)) {
            const TServerParts own = ParseServer(base, false);
            skip = StartsWithServer(base, own) ? own.Scheme.size() + own.Host.size() : server.size();
        }
        const std::string_view basePath = skip >= base.size() ? std::string_view() : base.substr(skip);
        // The page's final part is its file name, unless it has no dot (then
        // it is a directory written without the slash).
        size_t baseSegments = 0;
        SplitSegments(
            basePath,
            [&](std::string_view s) {
                ++baseSegments;
                folder.Add(s);
            },
            [&](std::string_view last) {
                if (last.find('.') != std::string_view::npos) {
                    baseFile = last;
                } else if (baseSegments > 0) {
                    folder.Add(last);
                }
            });
    }
    // A link that is only a query names the page itself.
    std::string_view file = linkPath.empty() && !suffix.empty() && suffix.front() == '?' ? baseFile : std::string_view();
    SplitSegments(linkPath, [&](std::string_view s) { folder.Add(s); },
                  [&](std::string_view last) {
                      // "." and ".." at the end name a directory; a dotless
                      // name counts as one too, and gets its slash below.
                      if (last == "." || last == "..") {
                          folder.Add(last);
                      } else if (last.find('.') == std::string_view::npos) {
                          folder.AddFinal(last);
                      } else {
                          file = last;
                      }
                  });

    std::string out;
    out.reserve(server.size() + 1 + base.size() + link.size() + 1);
    out.append(server).push_back('/');
    folder.AppendTo(out);
    out.append(file);
    // A result without a file name is a directory: it gets its slash.
    const bool mail = ContainsNoCase(out, "MAILTO:");
    if (!mail && suffix.empty() && FileNameView(out).empty() && !EndsWith(out, '/')) out.push_back('/');
    out.append(suffix);
    return out;
}

std::string RemoveDotSegments(std::string_view url) {
    const std::string_view authority = AuthorityOf(url);
    const size_t pathAt = static_cast<size_t>(authority.data() + authority.size() - url.data());
    const std::string_view rest = url.substr(pathAt);
    if (!HasDotSegment(rest.substr(0, rest.find_first_of("?#")))) return std::string(url);
    return ResolveLink({}, rest, url.substr(0, pathAt));
}

std::string RelativeLinkBetween(std::string_view from, std::string_view to, std::string_view defaultName) {
    std::string out;
    if (ServerOf(from) != ServerOf(to)) return out;
    const std::string_view toName = FileNameView(to);
    std::string target(DirectoryView(to, toName));
    target.push_back('/');
    target.append(toName);
    std::vector<std::string_view> a;
    std::vector<std::string_view> b;
    PathParts(DirectoryView(from, FileNameView(from)), a);
    PathParts(target, b);

    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    for (size_t i = common; i < a.size(); ++i) out.append("../");
    for (size_t i = common; i < b.size(); ++i) {
        if (!out.empty() && !EndsWith(out, '/')) out.push_back('/');
        out.append(b[i]);
    }
    // A link to a directory names its default page; a directory written
    // without its slash gets one first rather than having the name glued on.
    if (FileNameView(out).empty()) {
        if (!out.empty() && !EndsWith(out, '/')) out.push_back('/');
        out.append(defaultName);
    }
    return out;
}

TOvelLinkKind ClassifyLink(std::string_view raw, std::string_view page) {
    if (raw.empty()) return lkEmpty;
    if (raw.front() == '"') raw.remove_prefix(1);
    if (raw.empty()) return lkEmpty;
    if (raw.back() == '"') raw.remove_suffix(1);
    if (raw.empty()) return lkEmpty;
    if (raw.front() == '#') return lkAnchor;
    if (StartsWithNoCase(raw, "MAILTO:")) return lkMail;
    if (StartsWithNoCase(raw, "JAVASCRIPT:")) return lkScript;
    if (StartsWithNoCase(raw, "FTP://") || StartsWithNoCase(raw, "FTP.")) return lkFTP;
    if (StartsWithNoCase(raw, "HTTP://") || StartsWithNoCase(raw, "HTTPS://")) return lkAbsolute;
    // The page's own server. A page without a server matches nothing here,
    // rather than every link as an empty prefix would.
    const TServerParts server = ParseServer(page, true);
    if (!server.Empty && StartsWithServer(raw, server)) return lkAbsolute;
    if (raw.front() == '/') return lkRootRelative;
    return lkRelative;
}

bool RelatedDomains(std::string_view a, std::string_view b) {
    if (a == b) return true;
    try {
        const std::string hostA = BareHost(a);
        const std::string hostB = BareHost(b);
        if (hostA.empty() || hostB.empty()) return false;
        return hostA == hostB || RegistrableDomain(hostA) == RegistrableDomain(hostB);
    } catch (...) {
        return false;
    }
}

namespace {

std::string DecodeEscapes(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%' && i + 2 < s.size()) {
            const int high = HexDigitValue(s[i + 1]);
            const int low = HexDigitValue(s[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
            // Not an escape: kept as written rather than turned into a NUL
            // byte, which would cut the text short wherever it is used as a
            // file name.
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

}  // namespace

std::string DecodeURL(std::string_view s) { return DecodeEscapes(s, /*plusIsSpace=*/true); }

std::string DecodePercentEscapes(std::string_view s) { return DecodeEscapes(s, /*plusIsSpace=*/false); }

std::string EncodeSpaces(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2 * static_cast<size_t>(std::count(s.begin(), s.end(), ' ')));
    for (char c : s) {
        if (c == ' ') {
            out.append("%20");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string EncodeControlBytes(std::string_view s) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out.push_back('%');
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

size_t URLCaseFreeLength(std::string_view url) {
    size_t at = 0;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isSchemeChar = [&](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    if (url.empty() || !isLetter(url[0])) return url.size();
    while (at < url.size() && isSchemeChar(url[at])) ++at;
    if (url.substr(at, 3) != "://") return url.size();
    const size_t pathStart = url.find_first_of("/?#", at + 3);
    return pathStart == std::string_view::npos ? url.size() : pathStart;
}

bool SameURL(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const size_t folded = URLCaseFreeLength(a);
    // Equal case-free parts have equal lengths: the byte that ends one ends
    // the other, so one length serves both.
    return SameTextNoCase(a.substr(0, folded), b.substr(0, folded)) && a.substr(folded) == b.substr(folded);
}

int CompareURLs(std::string_view a, std::string_view b) {
    const size_t foldedA = URLCaseFreeLength(a);
    const size_t foldedB = URLCaseFreeLength(b);
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(i < foldedA ? AsciiUpper(a[i]) : a[i]);
        const auto cb = static_cast<unsigned char>(i < foldedB ? AsciiUpper(b[i]) : b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

size_t TURLHash::operator()(std::string_view url) const {
    const size_t folded = URLCaseFreeLength(url);
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (size_t i = 0; i < url.size(); ++i) {
        hash ^= static_cast<unsigned char>(i < folded ? AsciiUpper(url[i]) : url[i]);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

}  // namespace tessarine
