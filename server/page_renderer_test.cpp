/*
 * Checks link translation on a small stored page built in memory, and the offline page for
 * ordinary and script-like requests. StoredPage composes the page, ReadStoredPage parses it, and
 * RenderServedPage is run once for each rule with a set standing in for the project's downloads.
 * Expected texts are compared whole for rendered pages and by fragments for the offline page, so a
 * change of spacing or line ends in either can fail a test.
 */
#include "server/page_renderer.h"

#include <gtest/gtest.h>

#include <set>

#include "server/server_pages.h"

namespace tessarine {
namespace {

constexpr std::string_view kBase = "http://127.0.0.1:8080/";
constexpr std::string_view kPage = "http://www.example.com/x/p.htm";

// A stored page with one link of each sort; "a.htm" and the ftp file are
// downloaded. The last link, without a scheme, is not absolute: it is never
// translated.
std::string StoredPage() {
    std::string body;
    TStoredTextWriter writer(body);
    writer.AppendPage("<!-- saved -->\n");
    // The count must match the links array below: placeholder i stands for the link at index i.
    for (size_t i = 0; i < 5; ++i) {
        writer.AppendPage("<a href=\"");
        writer.AppendPlaceholder(i);
        writer.AppendPage("\">");
    }
    const std::string links[] = {"http://www.example.com/a.htm", "http://www.other.com/b.htm?x=1&y=2",
                                 "ftp://ftp.example.com/f.zip", "webmaster@example.com",
                                 "www.example.com/c.htm"};
    std::vector<TStoredLink> header;
    // The flag is true for the fourth link alone, the one expected to come out with mailto: in
    // front.
    for (const std::string& link : links) header.push_back({link, link.find('@') != std::string::npos});
    return ComposeStoredPage(header, kPage, body);
}

TEST(RenderServedPage, EachLinkIsTranslatedAsTheRuleSaysForItsCase) {
    // std::less<> lets count take a string_view without building a string.
    const std::set<std::string, std::less<>> downloaded = {"http://www.example.com/a.htm",
                                                           "ftp://ftp.example.com/f.zip"};
    auto isDownloaded = [&](std::string_view url) { return downloaded.count(url) != 0; };
    const std::string stored = StoredPage();
    const TStoredPage page = ReadStoredPage(stored);
    auto render = [&](TLinkTranslationRule rule) { return RenderServedPage(page, kPage, kBase, rule, isDownloaded); };
    // This line is not among the text StoredPage writes to the body. It names kPage, ends in a
    // lone CR and begins every expected page.
    const std::string saved = "<!-- saved from url=\"http://www.example.com/x/p.htm\" using Tessarine -->\r";
    // render passes no escape, so the default Attribute applies and the & in the second link's
    // query is expected as &amp;.
    const std::string online = saved +
        "<!-- saved -->\n<a href=\"http://www.example.com/a.htm\"><a href=\"http://www.other.com/b.htm?x=1&amp;y=2\">"
        "<a href=\"ftp://ftp.example.com/f.zip\"><a href=\"mailto:webmaster@example.com\">"
        "<a href=\"www.example.com/c.htm\">";
    const std::string server = "http://127.0.0.1:8080/";
    struct TCase {
        TLinkTranslationRule Rule;
        std::string Expected;
    };
    // Followed decides for the first and third links, which are in the set, and UnFollowed for the
    // second. So EltOffline with eltOnline prefixes links one and three, while eltNone with
    // EltOffline prefixes only link two. The last two cases give the same page for different
    // reasons: neither value is EltOffline, or the rule is disabled. The mail address and the link
    // without a scheme look the same in all five.
    const TCase cases[] = {
        {{true, EltOffline, EltOffline},
         saved + "<!-- saved -->\n<a href=\"" + server + "http://www.example.com/a.htm\"><a href=\"" + server +
             "http://www.other.com/b.htm?x=1&amp;y=2\"><a href=\"" + server +
             "ftp://ftp.example.com/f.zip\"><a href=\"mailto:webmaster@example.com\"><a href=\"www.example.com/"
             "c.htm\">"},
        {{true, EltOffline, eltOnline},
         saved + "<!-- saved -->\n<a href=\"" + server + "http://www.example.com/a.htm\"><a href=\"http://www.other.com/"
             "b.htm?x=1&amp;y=2\"><a href=\"" + server + "ftp://ftp.example.com/f.zip\"><a href=\"mailto:"
             "webmaster@example.com\"><a href=\"www.example.com/c.htm\">"},
        {{true, eltNone, EltOffline},
         saved + "<!-- saved -->\n<a href=\"http://www.example.com/a.htm\"><a href=\"" + server +
             "http://www.other.com/b.htm?x=1&amp;y=2\"><a href=\"ftp://ftp.example.com/f.zip\"><a href=\"mailto:"
             "webmaster@example.com\"><a href=\"www.example.com/c.htm\">"},
        {{true, eltOnline, eltNone}, online},
        {{false, EltOffline, EltOffline}, online},
    };
    for (const TCase& c : cases) {
        // The rule goes into the trace as three integers, so that a failure shows which case it
        // came from.
        SCOPED_TRACE(testing::PrintToString(std::vector<int>{c.Rule.Enabled, c.Rule.Followed, c.Rule.UnFollowed}));
        const std::string rendered = render(c.Rule);
        EXPECT_EQ(rendered, c.Expected);
    }
}

TEST(RenderServedPage, TextOutsideTheStoredFormComesBackUnchanged) {
    // The literal is split before the 0 because a hex escape takes in every hex digit that follows
    // it.
    const std::string html = "<html>\xA4\xA4" "0\xA4\xA4</html>";
    // The default rule sends downloaded links to the server and the lambda calls every link
    // downloaded, so a translation made by mistake would show as a difference.
    EXPECT_EQ(RenderServedPage(ReadStoredPage(html), kPage, kBase, {}, [](std::string_view) { return true; }), html);
}

TEST(OfflinePage, NamesAndLinksTheRequestEscapedAndNeverAsScript) {
    const std::string page = OfflinePage("http://www.example.com/a b.htm?x=1&y=\"2\"");
    // rfind with position 0 can match only at the start, which makes this a test of the prefix.
    EXPECT_EQ(page.rfind("<TESSARINE DOCUMENT CONTENT>\r\n<html>\r\n<head>\r\n", 0), 0u);
    EXPECT_NE(page.find("\r\n<title>Page not available offline</title>\r\n"), std::string::npos);
    EXPECT_NE(page.find("color=brown>Page not available offline\r\n"), std::string::npos);
    EXPECT_NE(page.find("\r\n             Tessarine was unable to serve\r\n      <STRONG>http://www.example.com/a "
                        "b.htm?x=1&amp;y=&quot;2&quot;</STRONG>  \r\n      in offline mode.&nbsp;<A href=\""
                        "http://www.example.com/a b.htm?x=1&amp;y=&quot;2&quot;\">Click here</A> to&nbsp; to browse"
                        "\r\n      online.&nbsp;\r\n"),
              std::string::npos);
    EXPECT_TRUE(page.ends_with("\r\n</table><!--/page content-->&nbsp;\r\n</body>\r\n</html>"));

    struct TCase {
        std::string Requested, Href;
    };
    for (const TCase& c : {TCase{"javascript:alert(1)", "http://javascript:alert(1)"},
                           TCase{"JavaScript:1/alert(1)", "http://JavaScript:1/alert(1)"},
                           TCase{"data:text/html,<b>", "http://data:text/html,&lt;b&gt;"},
                           TCase{"localhost:8080/a.htm", "http://localhost:8080/a.htm"},
                           TCase{"/img/a.gif", "/img/a.gif"}, TCase{"FTP://ftp.x.org/a", "FTP://ftp.x.org/a"},
                           TCase{"https://x.org/<script>", "https://x.org/&lt;script&gt;"}}) {
        SCOPED_TRACE(c.Requested);
        const std::string offline = OfflinePage(c.Requested);
        EXPECT_NE(offline.find("<A href=\"" + c.Href + "\">"), std::string::npos);
        // The page has no script element of its own, so a raw tag could only come from the
        // request, whether shown or linked.
        EXPECT_EQ(offline.find("<script>"), std::string::npos);
    }
}

}  // namespace
}  // namespace tessarine
