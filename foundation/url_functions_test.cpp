/*
 * Pins the exact text and verdicts that the URL functions give, mostly as tables of input and
 * expected result that a loop walks through. Most loops stream the row's input into the assertion,
 * since a failure would otherwise point at a line shared by the whole table. The tests share no
 * state and can run in any order. Several go beyond single results and check rules between calls:
 * normalising or encoding twice changes nothing, relations hold in both directions, and equality,
 * order and hash agree. The last test feeds odd and very large input to most of the functions,
 * chiefly to see that they return.
 */
#include "foundation/url_functions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessarine {
namespace {

// Both sides are std::string rather than const char* because some rows carry NUL bytes, which a
// plain C string would cut short. Tests that need more than one argument declare their own row
// type.
struct TextCase {
    std::string Input;
    std::string Expected;
};

TEST(UrlFunctions, StripQueryAndFragmentAndQueryPart) {
    EXPECT_EQ(StripQueryAndFragment("http://h/a.htm?x=1#y"), "http://h/a.htm");
    EXPECT_EQ(StripQueryAndFragment("http://h/a.htm#y?x=1"), "http://h/a.htm");
    EXPECT_EQ(StripQueryAndFragment(""), "");
    // QueryPart does not look at fragments. It keeps one that follows the query, and in the next
    // check it takes "?x=1" out of the fragment itself, so a caller that wants the query alone has
    // to drop the fragment first.
    EXPECT_EQ(QueryPart("http://h/a.htm?x=1#y"), "?x=1#y");
    EXPECT_EQ(QueryPart("http://h/a.htm#y?x=1"), "?x=1");
    EXPECT_EQ(QueryPart("http://h/a.htm"), "");
}

TEST(UrlFunctions, ServerOf) {
    struct Case {
        std::string Url;
        bool HostOnly;
        bool AddWww;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {"HTTP://Example.COM:8080/x", false, true, "http://www.example.com:8080"},
        {"HTTP://Example.COM:8080/x", true, true, "www.example.com:8080"},
        {"http://example.com", false, false, "http://example.com"},
        {"http://a.b.c/x", false, true, "http://a.b.c"},
        {"http://localhost/", false, true, "http://www.localhost"},
        {"http://www.localhost/", false, true, "http://www.localhost"},
        {"http://WWW.example/x", true, true, "www.example"},
        {"http://[::1]:8080/x", false, true, "http://[::1]:8080"},
        {"https://example.com./", false, true, "https://www.example.com."},
        {"Ftp://ftp.example.org/pub/", false, true, "ftp://ftp.example.org"},
        {"'http://example.com/'", true, true, "www.example.com"},
        {"example.com/a/b.htm", false, true, "www.example.com"},
        {"gopher://a.b.c/x", false, true, "www.gopher:"},  // unknown scheme: its word is the host
        {"http://a.b.c?x=/y", false, true, "http://a.b.c"},
        {"http://a.b.c#/y", false, true, "http://a.b.c"},
        {"?http://a.b.c/", false, true, ""},
        {"", true, true, ""},
        {"HTTP://", false, true, "http://www."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerOf(c.Url, c.HostOnly, c.AddWww), c.Expected) << c.Url;
    }
    EXPECT_EQ(ServerOf("http://Example.com/x"), "http://www.example.com");
}

TEST(UrlFunctions, FileNameOf) {
    // The dot has to be in the last path segment: "a.b/c" gives nothing although its directory has
    // a dot, and the dots of a bare host do not make it a file name. Dots in the query or fragment
    // are ignored too, as in "b.html?x=1.2#y.z".
    const std::vector<TextCase> cases = {
        {"http://www.example.com/a/b.html?x=1.2#y.z", "b.html"},
        {"http://www.example.com/a.b/c", ""},
        {"http://www.example.com/docs", ""},
        {"http://www.example.com/", ""},
        {"http://www.example.com", ""},
        {"HTTP://WWW.EXAMPLE.COM", ""},
        {"http://www.example.com/a/.htaccess", ".htaccess"},
        {"http://www.example.com/a/b.c/?x=1", ""},
        {"/img/i.gif", "i.gif"},
        {"page.htm?x=1", "page.htm?x=1"},  // no "/": the text itself
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.Input), c.Expected) << c.Input;
}

TEST(UrlFunctions, DirectoryOf) {
    // A dotless last segment belongs to the directory but comes back without a closing slash:
    // "a.b/c" stays "a.b/c", while "docs/" keeps the slash it had. Code that joins a file name to
    // this result must add the slash when it is missing. Slashes inside a query do not count, so
    // "a/b.html?x=/y/z.htm" gives "a/".
    const std::vector<TextCase> cases = {
        {"http://www.example.com/a/b/p.htm", "a/b/"},
        {"http://www.example.com/a.b/c", "a.b/c"},
        {"http://www.example.com/docs/", "docs/"},
        {"http://www.example.com/p.htm", ""},
        {"http://www.example.com/", ""},
        {"http://www.example.com", ""},
        {"http://example.com/a/b.html?x=/y/z.htm", "a/"},
        {"HTTP://EXAMPLE.COM:8080/Dir/F.htm", "Dir/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DirectoryOf(c.Input), c.Expected) << c.Input;
}

TEST(UrlFunctions, ExtensionAndSchemeKind) {
    EXPECT_EQ(ExtensionOf("http://www.example.com/a/B.HTML?x=1"), "html");
    EXPECT_EQ(ExtensionOf("http://www.example.com/archive.tar.GZ"), "gz");
    EXPECT_EQ(ExtensionOf("http://www.example.com/a/"), "");
    // Without a "/" the file name is the text itself, here "README", and the extension is empty
    // because that text has no dot.
    EXPECT_EQ(ExtensionOf("README"), "");
    EXPECT_EQ(SchemeKind("HTTPS://x"), TSchemeKind::Https);
    EXPECT_EQ(SchemeKind("ftp://x"), TSchemeKind::Ftp);
    EXPECT_EQ(SchemeKind("http://x"), TSchemeKind::Http);
    EXPECT_EQ(SchemeKind("gopher://x"), TSchemeKind::Http);
    // The scheme word alone is not enough. Without "://" after it, "https:x" counts as an unknown
    // scheme and falls back to Http.
    EXPECT_EQ(SchemeKind("https:x"), TSchemeKind::Http);
    EXPECT_EQ(SchemeName(SchemeKind("FTP://x")), "ftp");
}

TEST(UrlFunctions, AuthorityAndItsPieces) {
    struct Case {
        std::string Url;
        std::string Authority;
        std::string User;
        std::optional<std::string> Password;
        std::string Host;
        std::string Port;
        std::string HostName;
    };
    // The last "@" ends the login and the first ":" inside it starts the password, so
    // "ann:p@ss@host:8443" gives the password "p@ss". "ann:@" has an empty password while "ann@"
    // has none, which is why the field is optional. The colons inside an IPv6 literal do not start
    // a port, and with the closing bracket missing the whole rest is the host.
    const Case cases[] = {
        {"http://Example.com/a?q", "Example.com", "", {}, "Example.com", "", "Example.com"},
        {"https://ann:p@ss@host:8443#top", "ann:p@ss@host:8443", "ann", "p@ss", "host", "8443", "host"},
        {"ftp://ann:@host/", "ann:@host", "ann", "", "host", "", "host"},
        {"ftp://ann@host:21/", "ann@host:21", "ann", {}, "host", "21", "host"},
        {"http://[::1]:8080/x", "[::1]:8080", "", {}, "[::1]", "8080", "::1"},
        {"http://[fe80::1/", "[fe80::1", "", {}, "[fe80::1", "", "fe80::1"},
        {"proxy:3128", "proxy:3128", "", {}, "proxy", "3128", "proxy"},
        {"host:", "host:", "", {}, "host", "", "host"},
        {"http:///path", "", "", {}, "", "", ""},
        {"", "", "", {}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        // The authority and its parts are views into c.Url, which outlives this loop body. Passing
        // a temporary string here would leave them dangling.
        const std::string_view authority = AuthorityOf(c.Url);
        EXPECT_EQ(authority, c.Authority);
        const TAuthorityParts parts = SplitAuthority(authority);
        EXPECT_EQ(parts.User, c.User);
        EXPECT_EQ(parts.Password, c.Password);
        EXPECT_EQ(parts.Host, c.Host);
        EXPECT_EQ(parts.Port, c.Port);
        EXPECT_EQ(parts.HostName(), c.HostName);
        EXPECT_EQ(HostNameOf(authority), c.HostName);
    }
}

TEST(UrlFunctions, NormalizeURL) {
    // A dotless last segment gets its closing slash before the query, so "/x?y=1" becomes
    // "/x/?y=1". That makes "/docs" and "/docs/" one resource. Trailing spaces go but inner ones
    // stay, and the case of the path is kept while scheme and host are folded. A text that is only
    // a fragment becomes empty, not a lone server.
    const std::vector<TextCase> cases = {
        {"http://example.com", "http://www.example.com/"},
        {"http://example.com/docs", "http://www.example.com/docs/"},
        {"http://example.com/a/b.html?x=1#top", "http://www.example.com/a/b.html?x=1"},
        {"http://www.example.com/a.b/c", "http://www.example.com/a.b/c/"},
        {"HTTP://Example.COM/Dir/File.HTM", "http://www.example.com/Dir/File.HTM"},
        {"HTTP://EXAMPLE.COM", "http://www.example.com/"},
        {"http://example.com:8080/x?y=1", "http://www.example.com:8080/x/?y=1"},
        {"https://example.com/p.htm#frag", "https://www.example.com/p.htm"},
        {"http://www.example.com/a b.htm  ", "http://www.example.com/a b.htm"},
        {"ftp://ftp.example.org/pub/file.zip", "ftp://ftp.example.org/pub/file.zip"},
        {"", ""},
        {"#x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeURL(c.Input), c.Expected) << c.Input;
    // Normalising is idempotent on its own results.
    for (const auto& c : cases) EXPECT_EQ(NormalizeURL(c.Expected), c.Expected) << c.Expected;
}

TEST(UrlFunctions, ResolveLink) {
    const std::string server = "http://www.example.com";
    struct Case {
        std::string Base;
        std::string Link;
        std::string Expected;
    };
    // In the first row the base directory is "a/b/"; ".." drops "b/" and "x.htm" lands in "a/". A
    // dotless last segment of the base counts as a directory, so "c.htm" on "/a/b" gives
    // "/a/b/c.htm", where a browser would replace "b". The same rule closes a dotless result with
    // a slash: "about" becomes "/a/about/".
    const std::vector<Case> cases = {
        {"http://www.example.com/a/b/p.htm", "../x.htm", "http://www.example.com/a/x.htm"},
        // Climbing above the root stops at the root.
        {"http://www.example.com/a/p.htm", "../../../x.htm", "http://www.example.com/x.htm"},
        {"http://www.example.com/a/p.htm", "/../../x.htm", "http://www.example.com/x.htm"},
        {"http://www.example.com/a/p.htm", "../../x.htm", "http://www.example.com/x.htm"},
        {"http://www.example.com/a/p.htm", "/img/i.gif", "http://www.example.com/img/i.gif"},
        {"http://www.example.com/a/p.htm", "about", "http://www.example.com/a/about/"},
        {"http://www.example.com/a/p.htm", "x.htm?q=1/2", "http://www.example.com/a/x.htm?q=1/2"},
        // A query alone names the page itself.
        {"http://www.example.com/a/p.htm", "?q=1", "http://www.example.com/a/p.htm?q=1"},
        {"http://www.example.com/a/", "?q=1", "http://www.example.com/a/?q=1"},
        // Dot segments are folded in the path only, never in the query or fragment.
        {"http://www.example.com/a/p.htm", "x.html?p=../../y", "http://www.example.com/a/x.html?p=../../y"},
        {"http://www.example.com/a/p.htm", "x.html#../y", "http://www.example.com/a/x.html#../y"},
        {"http://www.example.com/a/p.htm", "./x/./y.htm", "http://www.example.com/a/x/y.htm"},
        {"http://www.example.com/a/p.htm", "/rel/k40/../../etc/passwd", "http://www.example.com/etc/passwd/"},
        // A final part with dots is a file, whatever it starts with.
        {"http://www.example.com/a/p.htm", ".hidden.html", "http://www.example.com/a/.hidden.html"},
        {"http://www.example.com/a/p.htm", "..b.html", "http://www.example.com/a/..b.html"},
        {"http://www.example.com/a/p.htm", "a/.b.html", "http://www.example.com/a/a/.b.html"},
        {"http://www.example.com/a/p.htm", "sub/d.ir/", "http://www.example.com/a/sub/d.ir/"},
        {"http://www.example.com/a/b/p.htm", "../", "http://www.example.com/a/"},
        // A final "." or ".." names a directory.
        {"http://www.example.com/a/b/p.htm", "..", "http://www.example.com/a/"},
        {"http://www.example.com/a/b/p.htm", ".", "http://www.example.com/a/b/"},
        {"http://www.example.com/a/b", "c.htm", "http://www.example.com/a/b/c.htm"},
        {"http://www.example.com/", "c.htm", "http://www.example.com/c.htm"},
        {"http://www.example.com", "c.htm", "http://www.example.com/c.htm"},
        {"http://www.example.com/a/p.htm", "sub/dir/", "http://www.example.com/a/sub/dir/"},
        {"http://www.example.com/a/p.htm", "x/../y.htm", "http://www.example.com/a/y.htm"},
        // A page written without the "www." that its server carries.
        {"http://example.com/docs/p.htm", "x.htm", "http://www.example.com/docs/x.htm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveLink(c.Base, c.Link, server), c.Expected) << c.Base << " + " << c.Link;
    }
}

TEST(UrlFunctions, RemoveDotSegments) {
    // In the first row "k40" and then "rel" are folded away, and the rebuilt path ends in a slash
    // because "passwd" has no dot. "/a/b" has nothing to fold and gets no such slash, so this
    // function does not replace NormalizeURL. A login in the authority survives the folding.
    const std::vector<TextCase> cases = {
        {"http://h.example.com/rel/k40/../../etc/passwd", "http://h.example.com/etc/passwd/"},
        {"http://h.example.com/a/./b.html?x=../y", "http://h.example.com/a/b.html?x=../y"},
        {"http://h.example.com/../x.htm", "http://h.example.com/x.htm"},
        {"ftp://u:p@h.example.com/pub/../f.zip", "ftp://u:p@h.example.com/f.zip"},
        // Without dot segments the text stays as written.
        {"http://h.example.com/a/b", "http://h.example.com/a/b"},
        {"http://h.example.com/a/..b.html?../", "http://h.example.com/a/..b.html?../"},
        {"HTTP://H.example.com", "HTTP://H.example.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoveDotSegments(c.Input), c.Expected) << c.Input;
}

TEST(UrlFunctions, EncodeControlBytes) {
    // The explicit length 3 keeps the NUL, at which the constructor would otherwise stop. In the
    // second row "\x7f" has to end its literal, since a hexadecimal escape swallows any
    // hexadecimal digits after it. A space is byte 32, just above the control range, and stays.
    const std::vector<TextCase> cases = {
        {std::string("a\0b", 3), "a%00b"},
        {"tab\there\x7f", "tab%09here%7F"},
        {"a%00b c", "a%00b c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeControlBytes(c.Input), c.Expected);
        EXPECT_EQ(EncodeControlBytes(c.Expected), c.Expected) << "encoded once";
    }
}

TEST(UrlFunctions, RelativeLinkBetween) {
    const std::string from = "http://www.example.com/a/b/p.htm";
    struct Case {
        std::string From;
        std::string To;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {from, "http://www.example.com/a/c/", "../c/index.htm"},
        {from, "http://www.example.com/a/b/", "index.htm"},
        {from, "http://www.example.com/a/b/q.htm", "q.htm"},
        {from, "http://www.example.com/a/b/c/q.htm", "c/q.htm"},
        {from, "http://www.example.com/", "../../index.htm"},
        {from, "http://other.example.org/a/b/q.htm", ""},
        {"http://www.example.com/p.htm", "http://www.example.com/a/x.gif", "a/x.gif"},
        {"http://example.com/a/p.htm", "HTTP://WWW.EXAMPLE.COM/b/x.htm", "../b/x.htm"},
        // A directory written without its slash.
        {"http://www.example.com/a/p.htm", "http://www.example.com/docs", "../docs/index.htm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelativeLinkBetween(c.From, c.To, "index.htm"), c.Expected) << c.From << " -> " << c.To;
    }
}

TEST(UrlFunctions, ClassifyLink) {
    const std::string page = "http://www.example.com/a/p.htm";
    struct Case {
        std::string Raw;
        std::string Page;
        TOvelLinkKind Expected;
    };
    const std::vector<Case> cases = {
        {"", page, lkEmpty},
        {"\"", page, lkEmpty},
        {"\"\"", page, lkEmpty},
        {"#top", page, lkAnchor},
        {"\"#top\"", page, lkAnchor},
        {"mailto:someone@example.com", page, lkMail},
        {"MAILTO:x", page, lkMail},
        {"javascript:void(0)", page, lkScript},
        {"ftp.example.org/pub/x.zip", page, lkFTP},
        {"FTP://ftp.example.org/", page, lkFTP},
        {"HTTPS://anything", page, lkAbsolute},
        {"http://other.example.org/", page, lkAbsolute},
        {"WWW.EXAMPLE.COM/x.htm", "www.example.com/a/p.htm", lkAbsolute},
        {"www.example.com/x.htm", page, lkRelative},
        {"/img/a.gif", page, lkRootRelative},
        {"pics/a.gif", page, lkRelative},
        {"pics/a.gif", "", lkRelative},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyLink(c.Raw, c.Page), c.Expected) << c.Raw << " on " << c.Page;
    }
}

TEST(UrlFunctions, RelatedDomains) {
    struct Case {
        std::string A;
        std::string B;
        bool Expected;
    };
    // Each pair is asked both ways.
    const std::vector<Case> cases = {
        {"www.example.com", "www.example.com", true},
        {"www.example.com", "www.example.org", false},
        {"www.example.com", "images.example.net", false},  // another suffix, another owner
        {"www.example.com", "images.example.com", true},
        {"http://www.example.com", "https://static.example.com:8443", true},
        {"http://www.alpha.com", "http://www.beta.com", false},
        {"www.example.co.uk", "shop.example.co.uk", true},
        {"www.example.co.uk", "www.other.co.uk", false},  // "co.uk" is a suffix, not a site
        {"alice.github.io", "bob.github.io", false},
        {"www.ex.com", "www.example.com", false},  // a label inside a label is another name
        {"WWW.Example.COM", "example.com.", true},
        {"www.localhost", "localhost", true},
        {"intranet", "wiki", false},
        {"127.0.0.1", "10.0.0.1", false},
        {"http://127.0.0.1:8080", "http://127.0.0.1:9090", true},
        {"www.a..com", "www.b.org", false},
        {"", "www.b.org", false},
    };
    // The arguments may be bare hosts or whole servers with scheme and port, and neither of those
    // affects the answer. A trailing dot on the host is ignored as well.
    for (const auto& c : cases) {
        EXPECT_EQ(RelatedDomains(c.A, c.B), c.Expected) << c.A << " ~ " << c.B;
        EXPECT_EQ(RelatedDomains(c.B, c.A), c.Expected) << c.B << " ~ " << c.A;
    }
}

TEST(UrlFunctions, RelatedDomainsOfHugeHostsStaysLinear) {
    std::string a = "www.";
    // Adds 50,000 different labels, about 339,000 bytes, so comparing labels pairwise or searching
    // one host inside the other would become very slow. No time is measured here; slowness would
    // show only as a test that does not finish.
    for (int i = 0; i < 50000; ++i) a += "x" + std::to_string(i) + ".";
    a += "com";
    std::string b = "www." + std::string(400000, 'y') + ".org";
    EXPECT_FALSE(RelatedDomains(a, b));
    // Of all those labels only the last one before "com" decides: the registrable domain of the
    // long host is "x49999.com".
    EXPECT_TRUE(RelatedDomains(a, "www.x49999.com"));
    EXPECT_FALSE(RelatedDomains(a, "www.yx12y.org"));
}

TEST(UrlFunctions, DecodeAndEncode) {
    // Hexadecimal digits count in either case, so "%6a" is "j" and "%2F" is "/". An escape cut off
    // by the end of the text, as in "100%" or "%4", is kept and must not be read past the end.
    // "%00" puts a real NUL into the result, so callers cannot treat it as a C string.
    const std::vector<TextCase> decode = {
        {"a%20b+c", "a b c"},
        {"%41%6a%2F", "Aj/"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%4g", "%zz%4g"},  // not escapes: kept as written
        {"%00", std::string(1, '\0')},
    };
    for (const auto& c : decode) EXPECT_EQ(DecodeURL(c.Input), c.Expected) << c.Input;
    EXPECT_EQ(DecodePercentEscapes("a%20b+c%zz"), "a b+c%zz");
    EXPECT_EQ(EncodeSpaces("a b  c"), "a%20b%20%20c");
    EXPECT_EQ(EncodeSpaces(""), "");
}

// Odd and hostile input: every function returns, in linear time (a quadratic
// path on these quarter-megabyte inputs would not finish within the test's
// time-out).
// Scheme and server compare without case, the rest with it; text that is
// not a URL compares without case throughout. Hash and order agree.
TEST(UrlFunctions, SameURLAndItsOrder) {
    const struct {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"http://www.example.com/a.htm", "HTTP://WWW.Example.COM/a.htm", true},
        {"http://www.example.com/Case.html", "http://www.example.com/case.html", false},
        {"http://www.example.com/p?q=A", "http://www.example.com/p?q=a", false},
        {"http://www.example.com?Q", "HTTP://WWW.EXAMPLE.COM?Q", true},
        {"http://www.example.com?Q", "http://www.example.com?q", false},
        {"https://User@Host:81/x", "https://user@host:81/x", true},
        {"http://h/a", "http://h/ab", false},
        {"http://host/a", "http://hos/ta", false},
        {"someone@Example.com", "SOMEONE@example.com", true},
        {"/Rel/path", "/rel/PATH", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameURL(c.A, c.B), c.Same) << c.A << " / " << c.B;
        EXPECT_EQ(CompareURLs(c.A, c.B) == 0, c.Same) << c.A << " / " << c.B;
        // Stricter than the sign alone: swapping the arguments must give the exact negative, so
        // the size of the result has to be symmetric as well.
        EXPECT_EQ(CompareURLs(c.A, c.B), -CompareURLs(c.B, c.A)) << c.A << " / " << c.B;
        // Equal URLs must hash alike or an unordered container would miss them. Different URLs may
        // share a hash, so nothing is checked for them.
        if (c.Same) {
            EXPECT_EQ(TURLHash{}(c.A), TURLHash{}(c.B)) << c.A;
        }
    }
    EXPECT_EQ(URLCaseFreeLength("http://Host/Path"), 11u);
    EXPECT_EQ(URLCaseFreeLength("mailto:X@Y"), 10u);
}

TEST(UrlFunctions, OddInputAlwaysGivesAResult) {
    // 262,144 bytes. The loops below stop at the first length that reaches it: "../" repeated
    // 87,382 times, and about 131,000 "d/" directories after the server.
    constexpr size_t kBig = 1 << 18;
    const std::string slashes(kBig, '/');
    std::string dotdots;
    while (dotdots.size() < kBig) dotdots += "../";
    std::string deep = "http://www.example.com/";
    while (deep.size() < kBig) deep += "d/";
    // The row with an explicit length of 11 mixes NUL bytes and bytes above 127; its last byte is
    // the literal's own terminating NUL.
    const std::vector<std::string> inputs = {
        "",
        "http://",
        "'",
        "\"",
        "?",
        "#",
        "/",
        std::string("h\0t/\xff.\x80?\0#", 11),
        slashes,
        dotdots,
        deep,
        std::string(kBig, '.'),
        "http://" + std::string(kBig, 'a'),
    };
    for (const auto& u : inputs) {
        (void)StripQueryAndFragment(u);
        (void)QueryPart(u);
        (void)ServerOf(u, true, true);
        (void)FileNameOf(u);
        (void)DirectoryOf(u);
        (void)ExtensionOf(u);
        (void)SchemeKind(u);
        (void)NormalizeURL(u);
        (void)RemoveDotSegments(u);
        (void)ClassifyLink(u, u);
        (void)RelatedDomains(u, u + "x");
        (void)DecodeURL(u);
        (void)EncodeSpaces(u);
        (void)EncodeControlBytes(u);
        // Each odd text serves once as the page and once as the link or target, against a short
        // URL and a very deep one, because the two arguments are handled differently.
        for (const auto& other : {std::string("http://www.example.com/a/p.htm"), deep}) {
            (void)ResolveLink(other, u, "http://www.example.com");
            (void)ResolveLink(u, other, "http://www.example.com");
            (void)RelativeLinkBetween(u, other, "index.htm");
            (void)RelativeLinkBetween(other, u, "index.htm");
        }
    }
    // The first "../" leaves "a/", and the remaining 87,381 have nothing left to climb and stay at
    // the root.
    EXPECT_EQ(ResolveLink("http://www.example.com/a/p.htm", dotdots, "http://www.example.com"),
              "http://www.example.com/");
    // The base ends in a slash, so its whole path is the directory and must come back unchanged,
    // with no level lost or cut at this depth.
    const std::string resolved = ResolveLink(deep, "x.htm", "http://www.example.com");
    EXPECT_EQ(resolved, deep + "x.htm");
}

}  // namespace
}  // namespace tessarine
