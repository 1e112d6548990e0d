/*
 * Writes pages back through the writer and checks the result by bytes and by tokens. The corpus
 * tests run the pages of the test data's html folder through Rewrite, once with nothing replaced
 * and once with the link attributes replaced, then render the stored body and compare it with the
 * input. The smaller tests use fixed strings and compare the stored body itself, so they pin the
 * quoting, the placeholder encoding and the error on a tag that was already written.
 */
#include "engine/html_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/html_references.h"
#include "testsupport/test_util.h"

namespace tessarine {
namespace {

std::vector<std::filesystem::path> CorpusPages() {
    std::vector<std::filesystem::path> pages;
    for (const auto& entry : std::filesystem::directory_iterator(testing::TestDataDir() / "html")) {
        if (entry.is_regular_file()) pages.push_back(entry.path());
    }
    // Directory order is not specified; sorting makes the pages run in the same order each time.
    std::sort(pages.begin(), pages.end());
    return pages;
}

std::string NoPlaceholders(std::string_view body) { return RenderStoredBody(body, 0, {}); }

// Writes `input` back with every attribute that `rewrite` names replaced by
// placeholder k + "#f&\"'" (k counting the rewritten attributes), and returns
// the stored body.
std::string Rewrite(std::string_view input, const std::function<bool(const THtmlAttribute&)>& rewrite) {
    std::string body;
    TStoredTextWriter out(body);
    THtmlWriter writer(input, out);
    THtmlTokenizer tokenizer(input);
    std::vector<THtmlAttributeValue> values;
    std::vector<THtmlAttributeEdit> edits;
    size_t next = 0;
    while (tokenizer.Next()) {
        const THtmlToken& token = tokenizer.Token();
        if (token.Kind != THtmlTokenKind::StartTag) continue;
        edits.clear();
        // edits keeps pointers into values, so resizing has to come before the loop that takes
        // them.
        values.resize(token.Attributes.size());
        for (size_t i = 0; i < token.Attributes.size(); ++i) {
            if (!rewrite(token.Attributes[i])) continue;
            values[i].Clear();
            // next counts across the whole page, not per tag, so placeholder numbers follow the
            // order of the rewritten attributes.
            values[i].AppendPlaceholder(next++);
            values[i].AppendText("#f&\"'");
            edits.push_back({i, &values[i]});
        }
        if (!edits.empty()) writer.WriteTag(token, edits);
    }
    writer.Finish();
    return body;
}

bool IsLinkAttribute(const THtmlAttribute& attribute) {
    return HtmlNameIs(attribute.Name, "href") || HtmlNameIs(attribute.Name, "src");
}

TEST(HtmlWriter, CorpusRoundTripsByteForByte) {
    const auto pages = CorpusPages();
    // An empty or thinned-out corpus would otherwise pass without testing anything.
    ASSERT_GE(pages.size(), 30u);
    for (const auto& path : pages) {
        SCOPED_TRACE(path.filename().string());
        const std::string input = testing::ReadFileBytes(path);
        const std::string body = Rewrite(input, [](const THtmlAttribute&) { return false; });
        // 0xA4 is the byte that placeholders are marked with, and the stored form may write it
        // differently; without it the body is the page as it is.
        if (input.find('\xA4') == std::string::npos) {
            EXPECT_EQ(body, input);
        }
        EXPECT_EQ(NoPlaceholders(body), input);
    }
}

// Re-reading the written page gives the same tokens; only the rewritten
// attributes differ, and they read back as the value that was written.
TEST(HtmlWriter, CorpusWithRewrittenLinksChangesOnlyThoseAttributes) {
    size_t totalRewritten = 0;
    for (const auto& path : CorpusPages()) {
        SCOPED_TRACE(path.filename().string());
        const std::string input = testing::ReadFileBytes(path);
        const std::string body = Rewrite(input, IsLinkAttribute);
        std::vector<std::string> urls;
        // Rewrite does not return how many placeholders it used, so urls grows to whatever index
        // is asked for. The URL holds & and double quotes, which have to be escaped on rendering
        // for the value to read back.
        const std::string output = RenderStoredBody(body, 1u << 20, [&](size_t index) -> std::string_view {
            if (urls.size() <= index) urls.resize(index + 1);
            urls[index] = "u" + std::to_string(index) + ".htm?a=1&b=\"2\"";
            return urls[index];
        });

        THtmlTokenizer before(input);
        THtmlTokenizer after(output);
        std::string scratch;
        size_t rewritten = 0;
        while (before.Next()) {
            ASSERT_TRUE(after.Next());
            const THtmlToken& a = before.Token();
            const THtmlToken& b = after.Token();
            ASSERT_EQ(a.Kind, b.Kind) << a.Source;
            if (a.Kind != THtmlTokenKind::StartTag) {
                ASSERT_EQ(a.Source, b.Source);
                continue;
            }
            ASSERT_EQ(a.Name, b.Name);
            ASSERT_EQ(a.SelfClosing, b.SelfClosing);
            ASSERT_EQ(a.Attributes.size(), b.Attributes.size());
            for (size_t i = 0; i < a.Attributes.size(); ++i) {
                const THtmlAttribute& x = a.Attributes[i];
                const THtmlAttribute& y = b.Attributes[i];
                ASSERT_EQ(x.Name, y.Name);
                if (IsLinkAttribute(x)) {
                    // rewritten counts the link attributes in the same order as next does in
                    // Rewrite, so the first one expects u0.htm?a=1&b="2" followed by the fixed
                    // text.
                    const std::string expected = "u" + std::to_string(rewritten++) + ".htm?a=1&b=\"2\"#f&\"'";
                    EXPECT_EQ(DecodeHtmlAttribute(y.Value, scratch), expected);
                } else {
                    EXPECT_EQ(x.Value, y.Value);
                    EXPECT_EQ(x.Quote, y.Quote);
                    EXPECT_EQ(x.HasValue, y.HasValue);
                }
            }
        }
        EXPECT_FALSE(after.Next());
        totalRewritten += rewritten;
    }
    // Guards against a corpus without links, where the comparison above would prove nothing about
    // rewriting.
    EXPECT_GT(totalRewritten, 50u);
}

struct TEditCase {
    std::string_view Input;
    std::string_view Text;  // the new value of the first attribute
    std::string_view Expected;
};

// The body is compared without rendering, which works because no case holds a placeholder or the
// byte 0xA4.
TEST(HtmlWriter, WritesTheNewValueQuotedSoThatItSurvives) {
    const TEditCase cases[] = {
        {"<a href=x>t", "y", "<a href=\"y\">t"},
        {"<a href='x' id=1>", "y", "<a href=\"y\" id=1>"},
        {"<a href = \"x\" >", "y", "<a href = \"y\" >"},
        {"<a href=>", "y", "<a href=\"y\">"},
        {"<a href>", "y", "<a href=\"y\">"},
        {"<a href/>", "y", "<a href=\"y\"/>"},
        {"<a href title=t>", "y", "<a href=\"y\" title=t>"},
        {"<a href=x>", "say \"hi\"", "<a href='say \"hi\"'>"},
        {"<a href=x>", "it's \"x\"", "<a href=\"it's &quot;x&quot;\">"},
        {"<a href=x>", "a.php?x=1&y=2", "<a href=\"a.php?x=1&amp;y=2\">"},
        {"<a href=x>", "", "<a href=\"\">"},
    };
    for (const TEditCase& test : cases) {
        SCOPED_TRACE(std::string(test.Input));
        THtmlTokenizer tokenizer(test.Input);
        ASSERT_TRUE(tokenizer.Next());
        std::string body;
        TStoredTextWriter out(body);
        THtmlWriter writer(test.Input, out);
        THtmlAttributeValue value;
        value.AppendText(test.Text);
        const THtmlAttributeEdit edit{0, &value};
        writer.WriteTag(tokenizer.Token(), {&edit, 1});
        writer.Finish();
        EXPECT_EQ(body, test.Expected);
    }
}

TEST(HtmlWriter, EditsSeveralAttributesAndPlaceholdersInOneTag) {
    const std::string_view input = "<p>x</p><img src=a.gif alt=\"\xA4\" lowsrc='b.gif'>\xA4";
    THtmlTokenizer tokenizer(input);
    std::string body;
    TStoredTextWriter out(body);
    THtmlWriter writer(input, out);
    // Stops with the img token current; since Next is not called again, Token() still refers to it
    // below.
    while (tokenizer.Next() && tokenizer.Token().Tag != THtmlTag::Img) {
    }
    THtmlAttributeValue first;
    first.AppendPlaceholder(0);
    THtmlAttributeValue third;
    third.AppendText("\xA4");
    third.AppendPlaceholder(12);
    third.AppendText("#x");
    const THtmlAttributeEdit edits[] = {{0, &first}, {2, &third}};
    writer.WriteTag(tokenizer.Token(), edits);
    writer.Finish();
    // A placeholder is its decimal number between two pairs of 0xA4. Text ending in 0xA4 gets 0xFF
    // before the placeholder, so that the byte is not taken for part of the first pair. The
    // literal is split before 0 and 12 because a hex escape would swallow them as further hex
    // digits.
    EXPECT_EQ(body, "<p>x</p><img src=\"\xA4\xA4" "0\xA4\xA4\" alt=\"\xA4\" lowsrc=\"\xA4\xFF\xA4\xA4" "12\xA4\xA4#x\">\xA4");
    // Finish has moved the writer to the end of the input, so the tag's start now lies behind it.
    EXPECT_THROW(writer.WriteTag(tokenizer.Token(), {}), std::logic_error);  // already written
}

}  // namespace
}  // namespace tessarine
