// Hostile and huge pages. A quadratic scan or a hang shows up as the test's
// time-out; every page must still round-trip byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/html_tokenizer.h"
#include "engine/html_writer.h"
#include "engine/stored_page.h"

namespace tessarine {
namespace {

// What one pass over a page leaves for the tests to assert on. The First... fields describe the
// first token alone and keep their defaults for an empty page.
struct TTally {
    size_t Tokens = 0;
    size_t StartTags = 0;
    size_t LastKindCount = 0;
    THtmlTokenKind FirstKind = THtmlTokenKind::Text;
    size_t FirstSize = 0;
};

// Tokenizes `input`, checks that the tokens cover it without gaps and that
// writing it back gives it again.
TTally TokenizeAndRoundTrip(const std::string& input) {
    // `at` holds the end of the previous token, so a gap or an overlap fails at the token where it
    // happens. The comparison after the loop catches a tokenizer that stops before the end.
    TTally tally;
    THtmlTokenizer tokenizer(input);
    size_t at = 0;
    while (tokenizer.Next()) {
        const THtmlToken& token = tokenizer.Token();
        EXPECT_EQ(token.Begin, at);
        if (tally.Tokens == 0) {
            tally.FirstKind = token.Kind;
            tally.FirstSize = token.Source.size();
        }
        ++tally.Tokens;
        if (token.Kind == THtmlTokenKind::StartTag) ++tally.StartTags;
        at = token.End();
    }
    EXPECT_EQ(at, input.size());
    // No tag is edited here, so Finish() has the whole page to pass through, and rendering the
    // stored body with an empty link list must restore it. Comparing inside EXPECT_TRUE keeps a
    // failure from printing two huge pages.
    std::string body;
    TStoredTextWriter out(body);
    THtmlWriter writer(input, out);
    writer.Finish();
    EXPECT_TRUE(RenderStoredBody(body, 0, {}) == input);
    return tally;
}

// Appends whole copies until the text holds at least `bytes` bytes, so it may run over by up to
// one byte less than a piece; the reserve covers that. `piece` must not be empty, or the loop
// would not end.
std::string Repeat(std::string_view piece, size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

constexpr size_t kMegabyte = 1 << 20;

TEST(HtmlRobustness, OneMegabyteOfAngles) {
    // No "<" here is followed by a letter, "!", "?" or "/", so none opens markup and the whole
    // page is one text token.
    const TTally tally = TokenizeAndRoundTrip(std::string(kMegabyte, '<'));
    EXPECT_EQ(tally.Tokens, 1u);
    EXPECT_EQ(tally.FirstKind, THtmlTokenKind::Text);
}

TEST(HtmlRobustness, FiftyMegabytePage) {
    // One row is 137 bytes with four start tags (tr, td, a, img). Fifty megabytes hold about
    // 382,000 rows, so about 1.5 million start tags, well above the bound checked below.
    const std::string page = Repeat(
        "<tr><td background=\"bg.gif\"><a href=\"page.htm?a=1&amp;b=2\" onclick=\"go('x.htm')\">Link</a>"
        "<!-- c --><img src=x.gif alt='a > b'></td></tr>\n",
        50 * kMegabyte);
    const TTally tally = TokenizeAndRoundTrip(page);
    EXPECT_GT(tally.StartTags, 1000000u);
}

// Markup whose terminator is missing at the start of a 50 MB page: one token
// to the end, found with one scan.
TEST(HtmlRobustness, UnterminatedMarkupBeforeFiftyMegabytes) {
    // The filler must not contain a terminator of the openers below: it has no "-->", no single
    // quote, no "</script" and no "]]>". Keep it so when changing it.
    const std::string rest = Repeat("<p class=x>text <a href=\"y.htm\">y</a>\n", 50 * kMegabyte);
    const std::pair<std::string, THtmlTokenKind> starts[] = {
        {"<!-- ", THtmlTokenKind::Comment},
        {"<a href='", THtmlTokenKind::Ignored},
        {"<script>", THtmlTokenKind::StartTag},
        {"<![CDATA[", THtmlTokenKind::CData},
        {"<?", THtmlTokenKind::ProcessingInstruction},
    };
    for (const auto& [start, kind] : starts) {
        SCOPED_TRACE(start);
        std::string page = start + rest;
        // A processing instruction ends at the first ">", which `rest` has in its first tag, so
        // this case needs filler of its own.
        if (start == "<?") {
            page = "<?" + Repeat("x <p class=x y=z", 50 * kMegabyte);  // no ">" anywhere
        }
        const TTally tally = TokenizeAndRoundTrip(page);
        if (start == "<script>") {
            EXPECT_EQ(tally.Tokens, 2u);  // the tag and its raw text
        } else if (start == "<?") {
            EXPECT_EQ(tally.Tokens, 1u);
        } else {
            EXPECT_EQ(tally.Tokens, 1u);
            EXPECT_EQ(tally.FirstKind, kind);
        }
    }
}

// Many openers of markup that never closes: each must not rescan the rest.
TEST(HtmlRobustness, RepeatedOpenersStayLinear) {
    // Each page collapses into one or two tokens: a script whose nested "<script>" is never
    // closed, a cut-off end tag, an open textarea, plain text, a cut-off tag with far more
    // attributes than are recorded, and an open doctype.
    const std::string_view pieces[] = {"<script><!--<script>", "</scrip", "<textarea>", "&#", "<a b c d e ", "<!doctype x"};
    for (std::string_view piece : pieces) {
        SCOPED_TRACE(std::string(piece));
        TokenizeAndRoundTrip(Repeat(piece, 20 * kMegabyte));
    }
}

TEST(HtmlRobustness, TwoHundredThousandLinks) {
    std::string page = "<html><body>\n";
    for (int i = 0; i < 200000; ++i) page += "<a href=\"p" + std::to_string(i) + ".htm\">" + std::to_string(i) + "</a>\n";
    page += "</body></html>\n";

    std::string body;
    TStoredTextWriter out(body);
    THtmlWriter writer(page, out);
    THtmlTokenizer tokenizer(page);
    std::vector<std::string> urls;
    THtmlAttributeValue value;
    while (tokenizer.Next()) {
        const THtmlToken& token = tokenizer.Token();
        // "</a>" also carries the tag A but has no attributes, so the kind must be checked before
        // Attributes[0] is read.
        if (token.Tag != THtmlTag::A || token.Kind != THtmlTokenKind::StartTag) continue;
        urls.push_back("http://www.example.com/" + std::string(token.Attributes[0].Value));
        value.Clear();
        // The placeholder number is the position of the address just pushed. `links` is later
        // filled in the same order, so placeholder 123456 stands for p123456.htm.
        value.AppendPlaceholder(urls.size() - 1);
        const THtmlAttributeEdit edit{0, &value};
        writer.WriteTag(token, {&edit, 1});
    }
    writer.Finish();
    ASSERT_EQ(urls.size(), 200000u);
    std::vector<TStoredLink> links;
    for (const std::string& url : urls) links.push_back({url, false});
    const std::string text = ComposeStoredPage(links, "http://www.example.com/", body);
    const TStoredPage stored = ReadStoredPage(text);
    // Fatal on purpose: the next check reads element 123456, which must exist.
    ASSERT_EQ(stored.Links.size(), 200000u);
    EXPECT_EQ(stored.Links[123456], "http://www.example.com/p123456.htm");
    const std::string rendered = stored.RenderWithLinks();
    EXPECT_NE(rendered.find("<a href=\"http://www.example.com/p199999.htm\">199999</a>"), std::string::npos);
}

TEST(HtmlRobustness, DeeplyNestedTagsAndAttributeFloods) {
    // The piece is 14 bytes with three start tags, so ten megabytes give about 2.2 million of
    // them. The final "x" makes the page end in text after tags that are never closed.
    const TTally nested = TokenizeAndRoundTrip(Repeat("<div><span><b>", 10 * kMegabyte) + "x");
    EXPECT_GT(nested.StartTags, 2000000u);

    // A tag of a million attributes keeps a bounded number of records.
    const std::string flood = "<a " + Repeat("h ", 2 * kMegabyte) + "href=x>";
    // Over a million "h" attributes come before href, so href falls beyond the limit and is not
    // recorded. The token must still reach the final ">", which shows that parsing goes on after
    // recording stops.
    THtmlTokenizer tokenizer(flood);
    ASSERT_TRUE(tokenizer.Next());
    EXPECT_EQ(tokenizer.Token().Kind, THtmlTokenKind::StartTag);
    EXPECT_EQ(tokenizer.Token().Attributes.size(), THtmlTokenizer::MaxAttributes);
    EXPECT_EQ(tokenizer.Token().End(), flood.size());
    TokenizeAndRoundTrip(flood);
}

TEST(HtmlRobustness, RandomBytes) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    std::string noise(8 * kMegabyte, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    TokenizeAndRoundTrip(noise);
    // Random markup characters make far more tokens than random bytes do.
    const char alphabet[] = "<>/!-?'\"= a\n[]&\xA4\xFFscript";
    // The size less one leaves out the literal's terminating zero.
    for (char& c : noise) c = alphabet[random() % (sizeof alphabet - 1)];
    TokenizeAndRoundTrip(noise);
}

}  // namespace
}  // namespace tessarine
