// The analyser on whole pages: the test pages in their own character sets
// read back as they were, and hostile or huge pages neither crash, hang nor
// eat memory. A quadratic scan shows up as the test's time-out.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/html_references.h"
#include "engine/link_values.h"
#include "engine/page_analyzer.h"
#include "engine/stored_page.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

using testing::kMeasuresMemory;
using testing::TPeakMemory;

constexpr std::string_view kPage = "http://www.example.com/dir/page.htm";
constexpr size_t kMegabyte = 1 << 20;

// The URL a cleaned attribute value names on the page, without its fragment.
std::string URLOf(std::string_view value) {
    TOvelLink link{std::string(kPage)};
    link.SetRawLink(value.substr(0, value.find('#')));
    return link.URL();
}

std::string_view FragmentOf(std::string_view value) {
    const size_t hash = value.find('#');
    return hash == std::string_view::npos ? std::string_view() : value.substr(hash);
}

// Whether a rewritten attribute value reads as the page's own, once the
// placeholders are back as raw link text: equal, equal after the clean-up,
// or naming the same URL with the same fragment (the list keeps one raw text
// for "a.htm" and "./a.htm").
bool SameValue(std::string_view original, std::string_view rendered) {
    std::string scratch1, scratch2, scratch3;
    const std::string_view a = DecodeHtmlAttribute(original, scratch1);
    const std::string_view b = DecodeHtmlAttribute(rendered, scratch2);
    if (a == b) return true;
    const std::string_view cleaned = CleanAttributeValue(a, scratch3);
    if (cleaned == b) return true;
    return URLOf(cleaned) == URLOf(b) && FragmentOf(cleaned) == FragmentOf(b);
}

// Analyses `input`, renders the stored form with each placeholder replaced
// by its link's raw text and compares token by token with the input: every
// byte outside start tags is the same, tags keep their names and attributes,
// and only attribute values may differ, as SameValue allows. Returns the
// number of links found.
size_t CheckRoundTrip(const std::string& input) {
    TOvelHTMLElements analyzer;
    analyzer.SetPage(std::string(kPage));
    const TStoredPage stored = ReadStoredPage(analyzer.Analyze(input));
    EXPECT_TRUE(stored.HasHeader);
    EXPECT_EQ(stored.Links.size(), static_cast<size_t>(analyzer.Links().Count()));
    std::string rendered = stored.Render(
        [&](size_t i) -> std::string_view { return analyzer.Links().Get(static_cast<int>(i))->RawLink(); });
    const size_t firstLineEnd = rendered.find('\r');
    EXPECT_EQ(rendered.substr(0, 21), "<!-- saved from url=\"");
    rendered.erase(0, firstLineEnd + 1);

    THtmlTokenizer before(input);
    THtmlTokenizer after(rendered);
    const size_t links = stored.Links.size();
    while (before.Next()) {
        EXPECT_TRUE(after.Next());
        const THtmlToken& a = before.Token();
        const THtmlToken& b = after.Token();
        EXPECT_EQ(a.Kind, b.Kind);
        if (a.Kind != THtmlTokenKind::StartTag || a.Source == b.Source) {
            EXPECT_EQ(a.Source, b.Source);
            continue;
        }
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.SelfClosing, b.SelfClosing);
        if (!(a.Attributes.size() == b.Attributes.size())) {
            ADD_FAILURE() << "attributes of " << a.Source << " became " << b.Source;
            return links;
        }
        for (size_t i = 0; i < a.Attributes.size(); ++i) {
            const THtmlAttribute& x = a.Attributes[i];
            const THtmlAttribute& y = b.Attributes[i];
            EXPECT_EQ(x.Name, y.Name);
            if (x.Value == y.Value && x.Quote == y.Quote) continue;
            EXPECT_TRUE(SameValue(x.Value, y.Value)) << x.Name << "=" << x.Value << " became " << y.Value;
        }
    }
    EXPECT_FALSE(after.Next());
    return links;
}

TEST(PageAnalyzerPages, TestPagesReadBackAsTheyWere) {
    size_t pages = 0;
    size_t links = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testing::TestDataDir() / "html")) {
        SCOPED_TRACE(entry.path().filename().string());
        links += CheckRoundTrip(testing::ReadFileBytes(entry.path()));
        ++pages;
    }
    EXPECT_GE(pages, 30u);
    EXPECT_GT(links, 80u);
}

// The Hindi page is full of E0 A4 xx sequences, A4 A4 among them.
TEST(PageAnalyzerPages, PageBytesThatLookLikePlaceholdersSurvive) {
    const std::string page = testing::ReadFileBytes(testing::TestDataDir() / "html" / "hindi_utf8.html");
    ASSERT_NE(page.find("\xA4\xA4"), std::string::npos);
    TOvelHTMLElements analyzer;
    analyzer.SetPage(std::string(kPage));
    const TStoredPage stored = ReadStoredPage(analyzer.Analyze(page));
    const std::string rendered = stored.Render([](size_t) -> std::string_view { return "LINK"; });
    EXPECT_EQ(rendered.find("\xA4\xFF"), std::string::npos);
    EXPECT_NE(rendered.find("\xE0\xA4\xA4"), std::string::npos);
    CheckRoundTrip(page);
}

std::string Repeat(std::string_view piece, size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

using TCheckStored = std::function<void(const TStoredPage& stored)>;

// Analyses `page` and checks that the memory the analysis took stays within
// `factor` times the page's size plus `bytesPerLink` for each link found (the
// link records themselves). `expectedLinks` -1 leaves the count unchecked.
// `check` then looks at the stored form.
void AnalyzeWithin(const std::string& page, double factor, int expectedLinks, double bytesPerLink = 0,
                   const TCheckStored& check = {}) {
    TPeakMemory memory;
    TOvelHTMLElements analyzer;
    analyzer.SetPage(std::string(kPage));
    const std::string& stored = analyzer.Analyze(page);
    const size_t growth = memory.Growth();
    const int links = analyzer.Links().Count();
    if (expectedLinks >= 0) {
        EXPECT_EQ(links, expectedLinks);
    }
    if (kMeasuresMemory) {
        const double bound = factor * static_cast<double>(page.size()) + bytesPerLink * links + 16.0 * kMegabyte;
        EXPECT_LT(static_cast<double>(growth), bound)
            << "page of " << page.size() << " bytes with " << links << " links";
    }
    const TStoredPage read = ReadStoredPage(stored);
    EXPECT_TRUE(read.HasHeader);
    EXPECT_EQ(read.Links.size(), static_cast<size_t>(links));
    if (check) check(read);
}

TEST(PageAnalyzerPages, OneMegabyteOfAngles) { AnalyzeWithin(std::string(kMegabyte, '<'), 3, 0); }

TEST(PageAnalyzerPages, FiftyMegabytePage) {
    const std::string page = Repeat(
        "<tr><td background=\"bg.gif\"><a href=\"page.htm?a=1&amp;b=2#s\" onclick=\"go('x.htm')\">Link</a>"
        "<!-- c --><img src=x.gif alt='a > b'></td></tr>\n",
        50 * kMegabyte);
    AnalyzeWithin(page, 3, 4);
}

TEST(PageAnalyzerPages, TwoHundredThousandLinks) {
    std::string page = "<html><body>\n";
    for (int i = 0; i < 200000; ++i) {
        page += "<a href=\"p" + std::to_string(i) + ".htm\" onclick=\"go('q" + std::to_string(i) + ".htm')\">x</a>\n";
    }
    AnalyzeWithin(page, 3, 400000, 1024, [](const TStoredPage& stored) {
        ASSERT_EQ(stored.Links.size(), 400000u);
        EXPECT_EQ(stored.Links[2 * 123456 + 1], "http://www.example.com/dir/q123456.htm");
        EXPECT_NE(stored.RenderWithLinks().find("<a href=\"http://www.example.com/dir/p199999.htm\" "
                                                "onclick=\"go('http://www.example.com/dir/q199999.htm')\">"),
                  std::string::npos);
    });
}

TEST(PageAnalyzerPages, DeeplyNestedTagsAndLongValues) {
    AnalyzeWithin(Repeat("<div><span><b><a href=x.htm>", 20 * kMegabyte), 3, 1);
    // One link of 10 MB in an event handler and as a link: its link record
    // alone keeps the raw text and the URL, each as long.
    const std::string huge = "a" + std::string(10 * kMegabyte, 'b') + ".htm";
    AnalyzeWithin("<a onclick=\"go('" + huge + "')\">", 8, 1);
    AnalyzeWithin("<a href=\"" + huge + "#" + std::string(kMegabyte, 'f') + "\">", 8, 1);
    // Millions of quoted names in one value.
    AnalyzeWithin("<a onclick=\"" + Repeat("'x.y", 8 * kMegabyte) + "\">", 3, 1);
}

TEST(PageAnalyzerPages, RandomBytes) {
    std::mt19937_64 random(20240601);
    const std::string_view alphabet[] = {"<", ">", "'", "\"", "=", " ", "a", "href", "onclick", "src", "img",
                                         "javascript:", "#", ".", "%", "\xA4", "\r\n", "&amp;", "/", "param"};
    for (int round = 0; round < 200; ++round) {
        std::string page;
        const size_t length = random() % 4000;
        for (size_t i = 0; i < length; ++i) {
            if (random() % 4 == 0) {
                page += static_cast<char>(random() & 0xFF);
            } else {
                page += alphabet[random() % std::size(alphabet)];
            }
        }
        SCOPED_TRACE(round);
        AnalyzeWithin(page, 3, -1);
    }
    AnalyzeWithin(std::string(), 1, 0);
    std::string noise(8 * kMegabyte, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    AnalyzeWithin(noise, 3, -1);
}

}  // namespace
}  // namespace tessarine
