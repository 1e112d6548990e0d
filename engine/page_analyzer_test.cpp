/*
 * Feeds HTML and CSS text to TOvelHTMLElements and checks the stored form it returns: a header
 * that lists the links, then the body with a numbered placeholder where each of those links stood.
 * A table of small inputs covers the parsing rules; one loop reads each result back through
 * ReadStoredPage and compares links, body and link count. The remaining tests pin the exact header
 * bytes, the data kept with a link, style sheet input, and a second analysis into the same list.
 * SetPage comes before Analyze throughout, because relative links resolve against the page's URL.
 */
#include "engine/page_analyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/stored_page.h"

namespace tessarine {
namespace {

constexpr std::string_view kPage = "http://www.example.com/dir/page.htm";
// Expected start of the body of an HTML page. It repeats the URL of kPage, so the two must change
// together, and it ends in a bare carriage return.
const std::string kSaved = "<!-- saved from url=\"http://www.example.com/dir/page.htm\" using Tessarine -->\r";

// `text` with every "{n}" turned into the placeholder of link n.
std::string WithPlaceholders(std::string_view text) {
    // Lets the table show placeholders as readable numbers while the comparison still uses the
    // real bytes from MakePlaceholder.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An opening brace with no closing one after it is copied as ordinary text. A closed pair
        // must hold a number, as std::stoul throws on anything else; this is why a row cannot
        // contain CSS rule braces.
        const size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            out += text[i];
            continue;
        }
        // For "{12}" at i, close is i + 3, so the substring starts at i + 1, has length 2 and
        // reads "12".
        out += MakePlaceholder(std::stoul(std::string(text.substr(i + 1, close - i - 1))));
        // Leaves i on the closing brace; the loop's own increment then steps past it.
        i = close;
    }
    return out;
}

// One row of the table. Links is in numbering order, so its element n is the URL that {n} stands
// for in Body. The views point at string literals and therefore stay valid for the whole run.
struct TCase {
    std::string_view Name;
    std::string_view Input;
    std::string_view Body;                // stored body after the "saved from" line; {n} = placeholder n
    std::vector<std::string> Links;       // the header's link lines without their angle brackets
};

// Must stay above kCases, whose rows copy it during initialization: objects in one source file are
// initialized in the order they are defined.
const std::vector<std::string> kNone;
// A macro and not a constant, so that the compiler joins it with the literal that follows: DIR
// "a.htm" is a single string.
#define DIR "http://www.example.com/dir/"

// Numbers follow the order in which links are registered, which can differ from their order in the
// text. In the applet row src gets 0, code 1 and codebase 2, although codebase is written first. A
// repeated URL reuses its number, as "a.htm" and "./a.htm" do. A plain URL attribute that changes
// comes back in double quotes, however it was quoted before, so src=A.HTM is expected as
// src="{1}"; an attribute that yields no link must keep its original bytes.
const TCase kCases[] = {
    {"fragment kept after the placeholder", "<a href=\"page2.htm#sec\">x</a>", "<a href=\"{0}#sec\">x</a>",
     {DIR "page2.htm"}},
    {"one entry per URL, a name in another case being another URL",
     "<a href=\"a.htm\">1</a><a href='./a.htm'>2</a><img src=A.HTM>",
     "<a href=\"{0}\">1</a><a href=\"{0}\">2</a><img src=\"{1}\">", {DIR "a.htm", DIR "A.HTM"}},
    {"mail address", "<a href=\"mailto:joe@example.com\">joe</a>", "<a href=\"{0}\">joe</a>",
     {"mailto:joe@example.com"}},
    {"javascript link scanned", "<a href=\"javascript:openWin('detail.htm')\">d</a>",
     "<a href=\"javascript:openWin('{0}')\">d</a>", {DIR "detail.htm"}},
    {"javascript link without a file name stays", "<a href=\"javascript:void(0)\" >v</a>",
     "<a href=\"javascript:void(0)\" >v</a>", kNone},
    {"event attribute scanned", "<a onclick=\"location.href='next.htm'\">n</a>",
     "<a onclick=\"location.href='{0}'\">n</a>", {DIR "next.htm"}},
    {"event attribute without a quoted name is not decoded", "<a onclick=\"i++; f(a+b, '%41')\">n</a>",
     "<a onclick=\"i++; f(a+b, '%41')\">n</a>", kNone},
    {"only the registered piece of an event attribute changes",
     "<b onclick=\"x('a%2Eb.htm#p%41', 'c.d', 'e.htm#a%20b'); i++\">",
     "<b onclick=\"x('{0}#p%41', '{1}', 'e.htm#a%20b'); i++\">",
     {DIR "a.b.htm", DIR "c.d"}},
    {"line breaks and escaped fragment marks in an event attribute",
     "<a onclick=\"go('a.\nhtm#x'); go('b.htm%23y')\">", "<a onclick=\"go('{0}#x'); go('{1}%23y')\">",
     {DIR "a.htm", DIR "b.htm"}},
    {"several quoted names", "<body onload=\"preload('a.gif','b.gif')\">",
     "<body onload=\"preload('{0}','{1}')\">", {DIR "a.gif", DIR "b.gif"}},
    {"quoted text that is no file name", "<a onclick=\"alert('Hello world.'); t='document.title'\">",
     "<a onclick=\"alert('Hello world.'); t='document.title'\">", kNone},
    {"onblur and onchange are not scanned", "<a onblur=\"go('x.htm')\" onchange=\"go('y.htm')\">",
     "<a onblur=\"go('x.htm')\" onchange=\"go('y.htm')\">", kNone},
    {"events of a tag outside the table", "<div onClick=\"go('x.htm')\">",
     "<div onClick=\"go('{0}')\">", {DIR "x.htm"}},
    {"anchor on the page stays", "<a href=\"#top\">t</a>", "<a href=\"#top\">t</a>", kNone},
    {"local file stays", "<a href=\"file://c:/x.htm\">f</a><a onclick=\"go('FILE://c:/y.htm')\">",
     "<a href=\"file://c:/x.htm\">f</a><a onclick=\"go('FILE://c:/y.htm')\">", kNone},
    {"movie parameter", "<param name=\"Movie\" value=\"intro.swf\"><param name=quality value=high.x>",
     "<param name=\"Movie\" value=\"{0}\"><param name=quality value=high.x>", {DIR "intro.swf"}},
    {"charset declaration written as it is",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", kNone},
    {"meta url attribute", "<meta http-equiv=refresh url=\"other.htm\">",
     "<meta http-equiv=refresh url=\"{0}\">", {DIR "other.htm"}},
    {"line breaks inside a URL are joined", "<img src=\"pics/\r\nbig.gif\" alt=\"a\nb\">",
     "<img src=\"{0}\" alt=\"a\nb\">", {DIR "pics/big.gif"}},
    {"double spaces and outer blanks", "<a href=\"  my  page.htm \">", "<a href=\"{0}\">",
     {DIR "my page.htm"}},
    {"character references decoded", "<a href=\"a.php?x=1&amp;y=2\">", "<a href=\"{0}\">",
     {DIR "a.php?x=1&y=2"}},
    {"first of duplicate attributes", "<a href=a.htm href=b.htm>", "<a href=\"{0}\" href=b.htm>",
     {DIR "a.htm"}},
    {"input img before src", "<input type=image src=\"b.gif\" img=\"a.gif\">",
     "<input type=image src=\"{1}\" img=\"{0}\">", {DIR "a.gif", DIR "b.gif"}},
    {"applet attributes in order", "<applet codebase=\"cls/\" code=\"A.class\" src=\"s.jar\">",
     "<applet codebase=\"{2}\" code=\"{1}\" src=\"{0}\">", {DIR "s.jar", DIR "A.class", DIR "cls/"}},
    {"links without a URL get an entry each", "<a href='\"\"'>1</a><a href='\"\"'>2</a>",
     "<a href=\"{0}\">1</a><a href=\"{1}\">2</a>", {"", ""}},
    {"absolute and root-relative", "<a href=\"/top.htm\"><a href=\"http://Other.example.org/x\">",
     "<a href=\"{0}\"><a href=\"{1}\">", {"http://www.example.com/top.htm", "http://Other.example.org/x"}},
    {"empty and valueless attributes stay", "<a href=\"\"><a href><img src=\"  \">",
     "<a href=\"\"><a href><img src=\"  \">", kNone},
    {"end tags and script content untouched", "<script src=s.js>var u='x.htm';</script></a href='y.htm'>",
     "<script src=\"{0}\">var u='x.htm';</script></a href='y.htm'>", {DIR "s.js"}},
    {"schemes that name no fetchable resource stay",
     "<img src=\"data:image/png;base64,iVBORw0KGgo=\"><a href=\"tel:+123\">t</a><a href=\"about:blank\">a</a>",
     "<img src=\"data:image/png;base64,iVBORw0KGgo=\"><a href=\"tel:+123\">t</a><a href=\"about:blank\">a</a>",
     kNone},
    {"scheme-relative link takes the page's scheme", "<script src=\"//cdn.example.net/lib.js\"></script>",
     "<script src=\"{0}\"></script>", {"http://cdn.example.net/lib.js"}},
    {"links after a base resolve against it", "<a href=x.htm><base href=\"http://www.example.com/other/\"><a href=x.htm>",
     "<a href=\"{0}\"><base href=\"{1}\"><a href=\"{2}\">",
     {DIR "x.htm", "http://www.example.com/other/", "http://www.example.com/other/x.htm"}},
    {"every candidate of a srcset", "<img src=\"a.png\" srcset=\"a.png 1x, b.png 2x,c.png#p 3x\">",
     "<img src=\"{0}\" srcset=\"{0} 1x, {1} 2x,{2}#p 3x\">", {DIR "a.png", DIR "b.png", DIR "c.png"}},
    {"srcset URLs with commas and width descriptors", "<source srcset=\" s,1.jpg 100w,t.jpg, data:x 2w\">",
     "<source srcset=\" {0} 100w,{1}, data:x 2w\">", {DIR "s,1.jpg", DIR "t.jpg"}},
    {"imagesrcset of a preload", "<link rel=preload as=image imagesrcset=\"p.png 1x, q.png 2x\">",
     "<link rel=preload as=image imagesrcset=\"{0} 1x, {1} 2x\">", {DIR "p.png", DIR "q.png"}},
    {"video poster and source", "<video poster=v.jpg><source src=v.mp4></video>",
     "<video poster=\"{0}\"><source src=\"{1}\"></video>", {DIR "v.jpg", DIR "v.mp4"}},
    {"object data", "<object data=\"movie.svg\" type=image/svg+xml>", "<object data=\"{0}\" type=image/svg+xml>",
     {DIR "movie.svg"}},
    {"pictures of an SVG drawing", "<svg><image href=\"i.png\"/><image xlink:href='j.png' /></svg>",
     "<svg><image href=\"{0}\"/><image xlink:href=\"{1}\" /></svg>", {DIR "i.png", DIR "j.png"}},
    {"style attribute", "<div style=\"background: url('bg.png') no-repeat; x: url(&quot;f.svg#i&quot;)\">",
     "<div style=\"background: url('{0}') no-repeat; x: url(&quot;{1}#i&quot;)\">", {DIR "bg.png", DIR "f.svg"}},
    // (The rules' braces are left out: they would read as placeholders here.)
    {"style element", "<style>@import \"more.css\"; /* url(no.png) */ b:url( b.gif ); p:url(\"a&b.png\")</style>",
     "<style>@import \"{0}\"; /* url(no.png) */ b:url( {1} ); p:url(\"a&b.png\")</style>",
     {DIR "more.css", DIR "b.gif"}},
    {"bytes that look like a placeholder", "\xA4\xA4" "0\xA4\xA4<img src='\xA4\xA4.gif'>",
     "\xA4\xFF\xA4" "0\xA4\xFF\xA4<img src=\"{0}\">", {DIR "\xA4\xA4.gif"}},
};

TEST(PageAnalyzer, EdgeCases) {
    for (const TCase& test : kCases) {
        SCOPED_TRACE(test.Name);
        // A new analyzer for each row, since links stay in the list from one analysis to the next
        // and would shift the numbers of the following row.
        TOvelHTMLElements analyzer;
        analyzer.SetPage(std::string(kPage));
        const std::string& stored = analyzer.Analyze(test.Input);
        const TStoredPage page = ReadStoredPage(stored);
        // A failed ASSERT leaves the whole test, so the rows after it are not run; the EXPECT
        // checks let the loop go on.
        ASSERT_TRUE(page.HasHeader);
        EXPECT_EQ(page.Links, test.Links);
        // Has to be an ASSERT: the next check cuts the body at kSaved.size(), and substr throws if
        // the body is shorter than that.
        ASSERT_EQ(page.Body.substr(0, kSaved.size()), kSaved);
        EXPECT_EQ(page.Body.substr(kSaved.size()), WithPlaceholders(test.Body));
        // The list in memory must agree with the header, also for links without a URL: the row
        // with two of them expects two empty header lines and a count of 2.
        EXPECT_EQ(analyzer.Links().Count(), static_cast<int>(test.Links.size()));
    }
}

// Compares the raw bytes and does not go through ReadStoredPage. A change made alike in the writer
// and the reader would pass the table above but fails here. The input also shows that the query of
// a mail address is dropped from its link, that header lines end in a carriage return, and that
// the page's own line feed survives.
TEST(PageAnalyzer, WritesTheHeaderAsTheStoredFormHasIt) {
    TOvelHTMLElements analyzer;
    analyzer.SetPage(std::string(kPage));
    EXPECT_EQ(analyzer.Analyze("<a href=\"x.htm\">x</a>\n<a href=mailto:me@example.com?subject=hi>"),
              "<TESSARINE DOCUMENT LINKS>\r<" DIR "x.htm>\r<mailto:me@example.com>\r<TESSARINE DOCUMENT CONTENT>\r" +
                  kSaved + "<a href=\"" + MakePlaceholder(0) + "\">x</a>\n<a href=\"" + MakePlaceholder(1) + "\">");
}

// Uses one link per tag with a different name each, so no two merge and link i belongs to the i-th
// tag. The base link itself, number 3, still carries the original page; the new base applies from
// number 4 on.
TEST(PageAnalyzer, GivesLinksTheirTagKindPageAndLevel) {
    TOvelHTMLElements analyzer;
    analyzer.SetPage(std::string(kPage));
    analyzer.SetLevel(3);
    analyzer.Analyze(
        "<a href=a><applet src=b><area href=c><base href=d><bgsound src=e><body background=f><embed src=g>"
        "<form action=h><frame src=i><iframe src=j><img src=k><input src=l><link href=m><meta url=n>"
        "<object codebase=o><param name=src value=p><script src=q></script><table background=r><td background=s>"
        "<th background=t><tr onclick=\"go('u.x')\"><span onclick=\"go('v.x')\"><a href=\"javascript:go('w.x')\">");
    // In the order of the tags above. The form, meta and span tags are expected as eptUnknown, a
    // param that names a source counts as eptEmbed, and an anchor with a javascript link is still
    // eptAnchor.
    const TOvelPublishedTagsKind expected[] = {
        eptAnchor, eptApplet, eptArea,   eptBase,  eptBgSound, eptBody, eptEmbed, eptUnknown,
        eptFrame,  eptIFrame, eptImage,  eptInput, eptLink,    eptUnknown, eptObject, eptEmbed,
        eptScript, eptTable,  eptTD,     eptTH,    eptTR,      eptUnknown, eptAnchor,
    };
    // Stops here on a wrong count, because the loop below uses the same index for `expected` and
    // would read past its end if there were more links.
    ASSERT_EQ(analyzer.Links().Count(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < analyzer.Links().Count(); ++i) {
        const TOvelLink& link = *analyzer.Links().Get(i);
        SCOPED_TRACE(link.RawLink());
        EXPECT_EQ(link.TagKind(), expected[i]);
        // Links after the <base href=d> resolve against that base.
        EXPECT_EQ(link.Page(), i <= 3 ? std::string(kPage) : std::string(DIR "d/"));
        EXPECT_EQ(link.Level(), 3);
    }
    // A level set after the analysis must also show in the links that are already in the list.
    analyzer.SetLevel(5);
    EXPECT_EQ(analyzer.Links().Get(0)->Level(), 5);
}

// The sheet has six url() texts but only three links. The one in the comment, the data: URL and
// the one inside the content string must be left alone.
TEST(PageAnalyzer, StyleSheetLinksBecomePlaceholders) {
    const std::string sheet =
        "@charset \"utf-8\";\n@import url(\"base.css\") screen;\n/* url(no.png) */\n"
        "body{background:url(../img/bg.png)}\n"
        "@font-face{src:url(f.woff2?v=1&x=2) format(\"woff2\"), url('data:font/woff;base64,AA')}\n"
        "a::after{content:\"url(x.png)\"}\n";
    TOvelHTMLElements analyzer;
    analyzer.SetPage("http://www.example.com/css/site.css");
    // Set before Analyze, so that the input is read as CSS and no "saved from" line is put in
    // front.
    analyzer.SetStyleSheet(true);
    const std::string& stored = analyzer.Analyze(sheet);
    const TStoredPage page = ReadStoredPage(stored);
    ASSERT_TRUE(page.HasHeader);
    EXPECT_EQ(page.Links, (std::vector<std::string>{"http://www.example.com/css/base.css",
                                                    "http://www.example.com/img/bg.png",
                                                    "http://www.example.com/css/f.woff2?v=1&x=2"}));
    // No line before the sheet's own bytes, which come back as they were.
    const std::vector<std::string> raw = {"base.css", "../img/bg.png", "f.woff2?v=1&x=2"};
    // Putting the original link texts back in place of their placeholders must give the input byte
    // for byte, so quotes, spacing and the skipped url() texts are all covered by one comparison.
    // The & in the third text must come back as it is.
    EXPECT_EQ(page.Render([&](size_t i) -> std::string_view { return raw[i]; }, TPlaceholderEscape::None), sheet);
}

// Links already in the list keep their places: a later analysis numbers its
// new links after them and finds theirs again.
TEST(PageAnalyzer, CountsLinksAlreadyInTheList) {
    TOvelHTMLElements analyzer;
    analyzer.SetPage(std::string(kPage));
    analyzer.Analyze("<a href=a.htm>");
    // Changes the base for the links to come; the link found by the first analysis stays in the
    // list as number 0.
    analyzer.SetPage("http://www.example.com/other/");
    // From /other/, b.htm is new and gets number 1, while ../dir/a.htm resolves to the URL of
    // number 0. The body therefore holds placeholder 1 before placeholder 0.
    const TStoredPage page = ReadStoredPage(analyzer.Analyze("<a href=b.htm><a href=../dir/a.htm>"));
    EXPECT_EQ(page.Links, (std::vector<std::string>{DIR "a.htm", "http://www.example.com/other/b.htm"}));
    EXPECT_NE(page.Body.find("<a href=\"" + MakePlaceholder(1) + "\"><a href=\"" + MakePlaceholder(0) + "\">"),
              std::string_view::npos);
}

}  // namespace
}  // namespace tessarine
