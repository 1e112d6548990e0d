/*
 * Page bytes and numbered placeholders are encoded into a body, composed with a list of links,
 * read back and rendered, and the outcome is compared with text built without the encoder. The
 * byte 0xA4 is at the centre: doubled, it opens and closes a placeholder, so a page's own 0xA4
 * followed by 0xA4 or 0xFF gets an extra 0xFF that rendering takes out again. Other cases hand the
 * reader ready-made text, including text with no header and placeholders that must stay as they
 * are.
 */
#include "engine/stored_page.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "engine/html_references.h"
#include "engine/html_writer.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

// Pasted into literal text where a test bypasses TStoredTextWriter, whose AppendPage would escape
// the 0xA4 pairs.
const std::string kPH0 = MakePlaceholder(0);
const std::string kPH1 = MakePlaceholder(1);

std::string Encode(std::string_view page) {
    std::string body;
    TStoredTextWriter(body).AppendPage(page);
    return body;
}

TEST(StoredPage, WritesTheFormAndReadsItBack) {
    std::string body;
    TStoredTextWriter out(body);
    out.AppendPage("<html><a href=\"");
    out.AppendPlaceholder(0);
    out.AppendPage("#sec\">x</a><a href='");
    out.AppendPlaceholder(1);
    out.AppendPage("'>m</a><img src=\"");
    out.AppendPlaceholder(0);
    out.AppendPage("\"></html>\r\n");
    // The body uses links 0 and 1; the other three try out the link lines. CR and LF become %0D
    // and %0A so that a link stays on one line, and the "<" inside the last link becomes %3C,
    // which breaks up the text that looks like the content marker.
    const TStoredLink links[] = {
        {"http://www.example.com/page2.htm", false},
        {"info@example.com", true},
        {"", false},
        {"http://www.example.com/b\r\nc", false},
        {"http://www.example.com/<tessarine DOCUMENT CONTENT>", false},
    };
    // The page address goes into the saved-from comment, which belongs to the body, so its 0xA4
    // pair is escaped like page bytes.
    const std::string stored = ComposeStoredPage(links, "http://www.example.com/\xA4\xA4.htm", body);
    EXPECT_EQ(stored,
              "<TESSARINE DOCUMENT LINKS>\r"
              "<http://www.example.com/page2.htm>\r"
              "<mailto:info@example.com>\r"
              "<>\r"
              "<http://www.example.com/b%0D%0Ac>\r"
              "<http://www.example.com/%3Ctessarine DOCUMENT CONTENT>>\r"
              "<TESSARINE DOCUMENT CONTENT>\r"
              "<!-- saved from url=\"http://www.example.com/\xA4\xFF\xA4.htm\" using Tessarine -->\r" +
                  body);

    // Body is a view into the text that was read, so `stored` has to outlive `page`.
    const TStoredPage page = ReadStoredPage(stored);
    EXPECT_TRUE(page.HasHeader);
    // Reading strips one outer pair of brackets and leaves %0D, %0A and %3C encoded.
    EXPECT_EQ(page.Links, (std::vector<std::string>{"http://www.example.com/page2.htm", "mailto:info@example.com", "",
                                                    "http://www.example.com/b%0D%0Ac",
                                                    "http://www.example.com/%3Ctessarine DOCUMENT CONTENT>"}));
    EXPECT_EQ(page.RenderWithLinks(),
              "<!-- saved from url=\"http://www.example.com/\xA4\xA4.htm\" using Tessarine -->\r"
              "<html><a href=\"http://www.example.com/page2.htm#sec\">x</a><a href='mailto:info@example.com'>m</a>"
              "<img src=\"http://www.example.com/page2.htm\"></html>\r\n");
    std::vector<size_t> asked;
    const std::string local = page.Render([&](size_t index) -> std::string_view {
        asked.push_back(index);
        return index == 0 ? "page2.htm" : "";
    });
    // The callback runs once per placeholder in body order, not once per link, so link 0 is asked
    // for twice. An empty answer removes the placeholder, as href='' shows.
    EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 0}));
    EXPECT_NE(local.find("<a href=\"page2.htm#sec\">x</a><a href=''>m</a><img src=\"page2.htm\">"), std::string::npos);
}

TEST(StoredPage, SubstitutedTextIsEscapedForTheAttributeUnlessAskedNot) {
    // The value holds ampersands and both kinds of quote; left unescaped, the double quote after
    // y= would end the href early.
    const TStoredLink links[] = {{"a.php?x=1&y=\"2\"&z='3'", false}};
    const std::string stored = ComposeStoredPage(links, "http://h/", "<a href=\"" + kPH0 + "\">");
    const TStoredPage page = ReadStoredPage(stored);
    const std::string attribute = page.RenderWithLinks();
    EXPECT_NE(attribute.find("<a href=\"a.php?x=1&amp;y=&quot;2&quot;&amp;z=&#39;3&#39;\">"), std::string::npos);
    const std::string raw = page.RenderWithLinks(TPlaceholderEscape::None);
    EXPECT_NE(raw.find("<a href=\"a.php?x=1&y=\"2\"&z='3'\">"), std::string::npos);

    // The tokenizer reads the attribute back as the link.
    THtmlTokenizer tokenizer(attribute);
    std::string scratch;
    while (tokenizer.Next()) {
        if (tokenizer.Token().Tag == THtmlTag::A) {
            EXPECT_EQ(DecodeHtmlAttribute(tokenizer.Token().Find("href")->Value, scratch), links[0].URL);
        }
    }
}

// A body piece: page bytes or the number of a placeholder.
using TPiece = std::variant<std::string_view, size_t>;

TEST(StoredPage, PageBytesThatLookLikePlaceholdersSurvive) {
    // Some literals are split before a digit or a "b" because a hex escape takes in every hex
    // digit that follows: \xA4 and 0 written together would be the single escape \xA40.
    const std::vector<std::vector<TPiece>> cases = {
        {"\xA4"},
        {"\xA4\xA4"},
        {"\xA4\xA4\xA4"},
        {"\xA4\xA4\xA4\xA4\xA4"},
        {"\xA4\xFF"},
        {"\xA4\xFF\xFF\xA4"},
        {"\xFF\xA4\xFF"},
        {"x\xA4\xA4" "12\xA4\xA4y"},
        {"\xA4\xA4" "0"},
        {"\xA4", size_t{0}, "\xA4"},
        {"\xA4\xA4", size_t{3}, "\xA4\xA4\xA4"},
        {"\xA4\xFF", size_t{1}, "\xFF\xA4"},
        {size_t{0}, size_t{1}, size_t{0}},
        {size_t{2}, "5"},
        {"7", size_t{2}, "\xA4"},
        {"a\xA4", "\xA4" "b"},   // a pair split across two writes
        {"a\xA4", "\xFF", "\xA4"},
        {"\xE0\xA4\xA4\xE0\xA4\xA4", size_t{1}, "\xE0\xA4\xA4"},
    };
    for (const auto& pieces : cases) {
        std::string body;
        // One writer takes all pieces of a case, since an 0xA4 that ends one write and an 0xA4 or
        // 0xFF that starts the next still need a 0xFF between them.
        TStoredTextWriter out(body);
        std::string expected;
        for (const TPiece& piece : pieces) {
            if (const auto* text = std::get_if<std::string_view>(&piece)) {
                out.AppendPage(*text);
                expected += *text;
            } else {
                out.AppendPlaceholder(std::get<size_t>(piece));
                expected += "[" + std::to_string(std::get<size_t>(piece)) + "]";
            }
        }
        // Four texts cover the highest number in the cases, 3. The bracketed number shows which
        // placeholder was replaced.
        std::vector<std::string> texts;
        for (size_t i = 0; i < 4; ++i) texts.push_back("[" + std::to_string(i) + "]");
        const std::string rendered = RenderStoredBody(
            body, texts.size(), [&](size_t index) -> std::string_view { return texts[index]; },
            TPlaceholderEscape::None);
        EXPECT_EQ(rendered, expected) << ::testing::PrintToString(body);
    }
    // The 0xFF goes in after an 0xA4 whose next byte is 0xA4 or 0xFF: three 0xA4 have two such
    // positions and grow to five bytes, while an 0xA4 before x stays as it is.
    EXPECT_EQ(Encode("\xA4\xA4"), "\xA4\xFF\xA4");
    EXPECT_EQ(Encode("\xA4\xA4\xA4"), "\xA4\xFF\xA4\xFF\xA4");
    EXPECT_EQ(Encode("\xA4\xFF"), "\xA4\xFF\xFF");
    EXPECT_EQ(Encode("\xA4x\xA4"), "\xA4x\xA4");
}

TEST(StoredPage, HindiPageFullOfA4RoundTripsCheaply) {
    const std::string page = testing::ReadFileBytes(testing::TestDataDir() / "html" / "hindi_utf8.html");
    size_t a4 = 0;
    size_t escapes = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] != '\xA4') continue;
        ++a4;
        // Counts the bytes the encoder must add, by its own rule; an 0xA4 at the very end has no
        // next byte and counts for none.
        if (i + 1 < page.size() && (page[i + 1] == '\xA4' || page[i + 1] == '\xFF')) ++escapes;
    }
    // Without plenty of 0xA4 in the file the ratio checked below would prove little.
    ASSERT_GT(a4, 1000u);
    const std::string encoded = Encode(page);
    EXPECT_EQ(encoded.size(), page.size() + escapes);
    EXPECT_LT(escapes * 2, a4);  // well under one byte per 0xA4

    // Links of the page through placeholders, then back.
    std::string body;
    TStoredTextWriter out(body);
    THtmlWriter writer(page, out);
    THtmlTokenizer tokenizer(page);
    std::vector<std::string> urls;
    std::vector<TStoredLink> links;
    std::string expected = "<!-- saved from url=\"http://www.example.com/\" using Tessarine -->\r";
    size_t copied = 0;
    THtmlAttributeValue value;
    while (tokenizer.Next()) {
        const THtmlToken& token = tokenizer.Token();
        if (token.Kind != THtmlTokenKind::StartTag || token.Tag != THtmlTag::A) continue;
        const THtmlAttribute* href = token.Find("href");
        // The placeholder number is the URL's position in `urls`, so the links composed later must
        // keep this order.
        urls.push_back("http://www.example.com/" + std::string(href->Value));
        value.Clear();
        value.AppendPlaceholder(urls.size() - 1);
        // The edit names the attribute by its index in the token, so `href` must point into
        // token.Attributes.
        const THtmlAttributeEdit edit{static_cast<size_t>(href - token.Attributes.data()), &value};
        writer.WriteTag(token, {&edit, 1});
        // `expected` is spliced from the original page: the bytes since the last value, then the
        // new URL, with `copied` moved past the old value. Any byte the writer changes outside an
        // edited value shows up as a difference.
        expected.append(page, copied, href->ValueBegin - copied);
        expected += urls.back();
        copied = href->ValueEnd();
    }
    // The page bytes after the last edited tag must be in `body` before it is composed.
    writer.Finish();
    expected.append(page, copied);
    ASSERT_EQ(urls.size(), 3u);
    for (const std::string& url : urls) links.push_back({url, false});

    const std::string text = ComposeStoredPage(links, "http://www.example.com/", body);
    const TStoredPage stored = ReadStoredPage(text);
    EXPECT_EQ(stored.Links, urls);
    // Rendered without escaping, because `expected` holds the URLs as plain text.
    EXPECT_EQ(stored.RenderWithLinks(TPlaceholderEscape::None), expected);
}

TEST(StoredPage, ReadsTheRedirectionPageWithCrLf) {
    const std::vector<std::string> lines = {
        "<TESSARINE DOCUMENT LINKS>",
        "<http://www.example.com/new/>",
        "<TESSARINE DOCUMENT CONTENT>",
        "<html>",
        "<head>",
        "<meta NAME=\"GENERATOR\" Content=\"Tessarine\">",
        "<META HTTP-EQUIV =\"refresh\" content=\"0; URL='" + kPH0 + "'\">",
        "<title>Redirected</title>",
        "</head>",
        "      trying to access this page.&nbsp;<A href=\"" + kPH0 + "\">Click here</A> to&nbsp;go to the",
        "</html>",
    };
    std::string text;
    // Puts CR LF between the lines and none after the last.
    for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    const TStoredPage page = ReadStoredPage(text);
    ASSERT_TRUE(page.HasHeader);
    EXPECT_EQ(page.Links, std::vector<std::string>{"http://www.example.com/new/"});
    const std::string rendered = page.Render([](size_t) -> std::string_view { return "http://127.0.0.1:80/x"; });
    // The whole CR LF after the content marker belongs to the header; a leftover LF would come
    // first here.
    EXPECT_EQ(rendered.substr(0, 8), "<html>\r\n");
    EXPECT_NE(rendered.find("content=\"0; URL='http://127.0.0.1:80/x'\">\r\n"), std::string::npos);
    EXPECT_NE(rendered.find("<A href=\"http://127.0.0.1:80/x\">Click here</A>"), std::string::npos);
    EXPECT_EQ(rendered.find('\xA4'), std::string::npos);
}

TEST(StoredPage, ReadsOddHeadersAndLeavesTextWithoutHeaderAlone) {
    // The "not available offline" page starts with the content line.
    const std::string offline = "<TESSARINE DOCUMENT CONTENT>\r\n<html>" + kPH0;
    TStoredPage page = ReadStoredPage(offline);
    EXPECT_TRUE(page.HasHeader);
    EXPECT_TRUE(page.Links.empty());
    // The callback is empty and must not be called, as no number is below a link count of 0.
    EXPECT_EQ(page.Render({}), "<html>" + kPH0);  // no link 0: the placeholder stays

    // LF line ends, lower-case markers, link lines too short to hold brackets.
    page = ReadStoredPage("<tessarine document links>\nx\n\n<a>\n<Tessarine Document Content>\nbody");
    EXPECT_TRUE(page.HasHeader);
    // A line too short for brackets still takes a number, as an empty link, so "a" stays link 2.
    EXPECT_EQ(page.Links, (std::vector<std::string>{"", "", "a"}));
    EXPECT_EQ(page.Body, "body");

    // Without a marker at the start nothing is decoded: the 0xA4 0xFF pair, the placeholder and
    // the later links marker all stay.
    const std::string plain = "<html><p>no header \xA4\xFF \xA4\xA4" "0\xA4\xA4</p>\r\n<TESSARINE DOCUMENT LINKS>";
    page = ReadStoredPage(plain);
    EXPECT_FALSE(page.HasHeader);
    EXPECT_TRUE(page.Links.empty());
    EXPECT_EQ(page.Render([](size_t) -> std::string_view { return "x"; }), plain);
    EXPECT_FALSE(ReadStoredPage("").HasHeader);
}

TEST(StoredPage, MalformedOrUnknownPlaceholdersStayAsTheyAre) {
    // The pieces between the bars, with one link to offer: number 5 beyond the links, a letter for
    // a number, thirteen digits, one closing 0xA4 instead of two, nothing between the pairs, and
    // no closing pair.
    const std::string body = "\xA4\xA4" "5\xA4\xA4|\xA4\xA4x|\xA4\xA4" "1234567890123\xA4\xA4|\xA4\xA4" "0\xA4|\xA4\xA4\xA4\xA4|\xA4\xA4" "0";
    EXPECT_EQ(RenderStoredBody(body, 1, [](size_t) -> std::string_view { return "L"; }), body);
    // Four 0xA4 in a row are the end of one placeholder and the start of the next.
    EXPECT_EQ(RenderStoredBody("\xA4\xA4" "0\xA4\xA4\xA4\xA4" "0\xA4\xA4", 1,
                               [](size_t) -> std::string_view { return "L"; }),
              "LL");
}

}  // namespace
}  // namespace tessarine
