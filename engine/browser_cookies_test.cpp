/*
 * Checks cookie handling at three points: the parsing of a header value, the reading of saved
 * cookie files in a folder, and the cookie store of a transfer share. The first two run on literal
 * input, with files written to a temporary folder; the last adds cookies to a share and reads them
 * back. Expiry checks compare with the current clock, so times that must lie ahead are computed at
 * run time.
 */
#include "engine/browser_cookies.h"

#include <gtest/gtest.h>

#include <ctime>

#include "engine/transfer_share.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

// The accepted rows all come down to the pair sid=42, so the loop can test one constant while the
// table varies the attributes. The second row has blanks around the name, the value and the
// semicolons, which must not survive parsing.
TEST(Cookies, SetCookieHeaders) {
    struct Case {
        const char* Header;
        bool Parsed;
        const char* Domain;
        bool Subdomains;
        const char* Path;
        bool Secure;
    } cases[] = {
        {"sid=42", true, "www.site.org", false, "/", false},
        {" sid = 42 ; Path=/shop; Secure; HttpOnly", true, "www.site.org", false, "/shop", true},
        {"sid=42; Domain=.Site.org", true, "site.org", true, "/", false},
        {"novalue", false, "", false, "", false},
        {"=nameless", false, "", false, "", false},
    };
    for (const auto& c : cases) {
        auto cookie = ParseSetCookie(c.Header, "www.site.org");
        ASSERT_EQ(cookie.has_value(), c.Parsed) << c.Header;
        // A rejected value has no cookie to look at, and the remaining columns of its row are not
        // compared.
        if (!cookie) continue;
        EXPECT_EQ(cookie->NameValue(), "sid=42") << c.Header;
        EXPECT_EQ(cookie->Domain, c.Domain) << c.Header;
        EXPECT_EQ(cookie->IncludeSubdomains, c.Subdomains) << c.Header;
        EXPECT_EQ(cookie->Path, c.Path) << c.Header;
        EXPECT_EQ(cookie->Secure, c.Secure) << c.Header;
    }
    // 10:18:14 GMT on 9 June 2021 is 1623233894 in Unix seconds.
    EXPECT_EQ(ParseSetCookie("a=b; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "h")->Expires, 1623233894);
    // The Expires date has passed, so a result later than now can come only from Max-Age.
    EXPECT_GT(ParseSetCookie("a=b; Max-Age=60; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "h")->Expires,
              static_cast<int64_t>(std::time(nullptr)));
}

TEST(Cookies, BrowserCookieFilesForAHost) {
    testing::TTempDir folder;
    // One hour ahead, so the cookie cannot expire while the test runs.
    const int64_t future = static_cast<int64_t>(std::time(nullptr)) + 3600;
    testing::WriteFileBytes(folder / "a.txt",
                            "# Netscape HTTP Cookie File\n"
                            ".site.org\tTRUE\t/\tFALSE\t0\twide\t1\n"
                            "www.site.org\tFALSE\t/x\tTRUE\t" + std::to_string(future) + "\texact\t2\r\n"
                            "#HttpOnly_www.site.org\tFALSE\t/\tFALSE\t0\thidden\t3\n"
                            "www.site.org\tFALSE\t/\tFALSE\t1000\texpired\t4\n"
                            "other.org\tFALSE\t/\tFALSE\t0\tother\t5\n"
                            "broken line\n");
    // A well-formed line for the right host; the file's extension alone must keep it out.
    testing::WriteFileBytes(folder / "b.dat", "www.site.org\tFALSE\t/\tFALSE\t0\tnot_txt\t6\n");
    std::vector<std::string> names;
    for (const auto& cookie : ReadBrowserCookies(folder.Path(), "www.site.org")) names.push_back(cookie.NameValue());
    // The order is that of the lines in a.txt. The domain cookie reaches its subdomain, and the
    // line ended by CR LF yields the value 2 without the CR.
    EXPECT_EQ(names, (std::vector<std::string>{"wide=1", "exact=2", "hidden=3"}));
    EXPECT_TRUE(ReadBrowserCookies(folder / "missing", "www.site.org").empty());
    // notsite.org ends with the letters of site.org but not after a dot, so a plain suffix
    // comparison would wrongly let the cookie named wide through.
    EXPECT_TRUE(ReadBrowserCookies(folder.Path(), "notsite.org").empty());
}

TEST(Cookies, TheShareIsTheEngineCookieStore) {
    TOvelTransferShare share;
    TOvelCookie cookie;
    cookie.Domain = "site.org";
    cookie.Name = "k";
    cookie.Value = "v1";
    share.AddCookie(cookie);
    cookie.Value = "v2";
    // Domain, path and name equal those of the first cookie and only the value differs, so the
    // count stays at one.
    share.AddCookie(cookie);  // replaces
    auto cookies = share.Cookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].NameValue(), "k=v2");
    EXPECT_EQ(cookies[0].Domain, "site.org");
    share.ClearCookies();
    EXPECT_TRUE(share.Cookies().empty());
}

}  // namespace
}  // namespace tessarine
