/*
 * Checks the tokenizer against a table of short inputs, then its offsets, its tag lookup and the
 * decoding and escaping of character references. Each table input is tokenized twice: once into a
 * compact one-line description that is compared with the expected text, and once to verify that
 * the tokens cover the input without gaps and that their views lie at the offsets they report. The
 * reference tests work on single values without a tokenizer, first decoding alone and then
 * escaping followed by decoding. The tests share no changing state.
 */
#include "engine/html_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/html_references.h"

namespace tessarine {
namespace {

// Writes each attribute in brackets with the quote character it had, so the forms stay apart:
// [a=x] is unquoted, [a='x'] quoted, [a] has no value at all. An empty value after "=" gives [a=],
// which differs from [a].
std::string DescribeAttributes(const THtmlToken& token) {
    std::string text;
    for (const THtmlAttribute& attribute : token.Attributes) {
        text += '[';
        text += attribute.Name;
        if (attribute.HasValue) {
            text += '=';
            if (attribute.Quote != 0) text += attribute.Quote;
            text += attribute.Value;
            if (attribute.Quote != 0) text += attribute.Quote;
        }
        text += ']';
    }
    return text;
}

// One line per token: a kind letter, ":" and the token (tags as name and
// attributes, everything else as its bytes), tokens joined by " | ".
std::string Describe(std::string_view input) {
    THtmlTokenizer tokenizer(input);
    std::string text;
    while (tokenizer.Next()) {
        const THtmlToken& token = tokenizer.Token();
        if (!text.empty()) text += " | ";
        // The switch has no default, so a compiler that warns about unhandled enumerators points
        // here when a token kind is added.
        switch (token.Kind) {
            case THtmlTokenKind::Text: text += "T:" + std::string(token.Source); break;
            case THtmlTokenKind::RawText: text += "R:" + std::string(token.Source); break;
            case THtmlTokenKind::StartTag:
            case THtmlTokenKind::EndTag:
                text += token.Kind == THtmlTokenKind::StartTag ? "S:" : "E:";
                text += std::string(token.Name) + DescribeAttributes(token);
                // The slash is written for end tags too: </textarea/> gives E:textarea/.
                if (token.SelfClosing) text += '/';
                break;
            case THtmlTokenKind::Comment: text += "C:" + std::string(token.Source); break;
            case THtmlTokenKind::BogusComment: text += "B:" + std::string(token.Source); break;
            case THtmlTokenKind::ProcessingInstruction: text += "P:" + std::string(token.Source); break;
            case THtmlTokenKind::Doctype: text += "D:" + std::string(token.Source); break;
            case THtmlTokenKind::CData: text += "X:" + std::string(token.Source); break;
            case THtmlTokenKind::Ignored: text += "I:" + std::string(token.Source); break;
        }
    }
    return text;
}

// What every token stream must satisfy: tokens follow one another without
// gaps, and every name and value view is the input at its offsets, framed by
// its quotes.
void ExpectConsistent(std::string_view input) {
    // The ASSERT macros return from this function alone at the first failure; the caller goes on
    // with its next case.
    THtmlTokenizer tokenizer(input);
    size_t at = 0;
    while (tokenizer.Next()) {
        const THtmlToken& token = tokenizer.Token();
        ASSERT_EQ(token.Begin, at);
        ASSERT_FALSE(token.Source.empty());
        ASSERT_EQ(input.substr(token.Begin, token.Source.size()), token.Source);
        for (const THtmlAttribute& attribute : token.Attributes) {
            ASSERT_GE(attribute.NameBegin, token.Begin);
            ASSERT_LE(attribute.ValueEnd(), token.End());
            ASSERT_EQ(input.substr(attribute.NameBegin, attribute.Name.size()), attribute.Name);
            ASSERT_EQ(input.substr(attribute.ValueBegin, attribute.Value.size()), attribute.Value);
            if (attribute.Quote != 0) {
                // ValueBegin and ValueEnd() exclude the quotes, so the quote characters are the
                // bytes just before the value and right after it. In "<a href='x'>" the value
                // spans 9 to 10, with quotes at 8 and 10.
                ASSERT_EQ(input[attribute.ValueBegin - 1], attribute.Quote);
                ASSERT_EQ(input[attribute.ValueEnd()], attribute.Quote);
            }
            if (!attribute.HasValue) {
                // An attribute without a value still has a position for one: right after its name,
                // where a writer can insert "=" and the value.
                ASSERT_EQ(attribute.ValueBegin, attribute.NameEnd());
            }
        }
        at = token.End();
    }
    ASSERT_EQ(at, input.size());
}

struct TTokenCase {
    std::string_view Input;
    std::string_view Expected;
};

// In the raw-text rows the content runs to the matching end tag: </b> inside script stays content,
// </scriptx> does not close script, and after "<!--<script>" the first </script> is content while
// the second closes the element. When the input ends first, what has been read stays raw text.
const TTokenCase kTokenCases[] = {
    // Attribute syntax.
    {"<a href=x>t</a>", "S:a[href=x] | T:t | E:a"},
    {"<A HREF='x' Title=\"y z\">", "S:A[HREF='x'][Title=\"y z\"]"},
    {"<a href = \"x\" >", "S:a[href=\"x\"]"},
    {"<a\nhref=\"x\"\r\n\t>", "S:a[href=\"x\"]"},
    {"<input checked disabled/>", "S:input[checked][disabled]/"},
    {"<br/>", "S:br/"},
    {"<br/ >", "S:br"},
    {"<a href=x/>", "S:a[href=x/]"},
    {"<a href=>", "S:a[href=]"},
    {"<a title=\"x\"href=\"y\">", "S:a[title=\"x\"][href=\"y\"]"},
    {"<a href=\"1\" HREF='2' href=3>", "S:a[href=\"1\"][HREF='2'][href=3]"},
    {"<a title=\"it's\" alt='say \"hi\"'>", "S:a[title=\"it's\"][alt='say \"hi\"']"},
    {"<img src=\"x.gif\" / alt=\"y\">", "S:img[src=\"x.gif\"][alt=\"y\"]"},
    {"<a =x y\"z='1' c<d=2>", "S:a[=x][y\"z='1'][c<d=2]"},
    {"<a href=it\"s'x>", "S:a[href=it\"s'x]"},
    {"</a href=\"x\">", "E:a[href=\"x\"]"},
    {"<p/x>", "S:p[x]"},
    // Junk, the way an HTML5 tokenizer reads it.
    {"<a href=x<b>junk</b>", "S:a[href=x<b] | T:junk | E:b"},
    {"<<<<p>", "T:<<< | S:p"},
    {"< a>", "T:< a>"},
    {"a < b, 3<4, x<-y", "T:a < b, 3<4, x<-y"},
    {"x<", "T:x<"},
    {"x</", "T:x</"},
    {"</>x", "I:</> | T:x"},
    {"</ p>x", "B:</ p> | T:x"},
    {"</3>", "B:</3>"},
    {"<%= x %>", "T:<%= x %>"},
    // Cut off by the end of the input: dropped by a browser, kept here.
    {"<a href=\"x", "I:<a href=\"x"},
    {"<a href='x>y", "I:<a href='x>y"},
    {"<a href=x", "I:<a href=x"},
    {"<a href", "I:<a href"},
    {"t<a", "T:t | I:<a"},
    {"<a/", "I:<a/"},
    // Comments, declarations, processing instructions, CDATA.
    {"<!-- a -->b", "C:<!-- a --> | T:b"},
    {"<!---->x", "C:<!----> | T:x"},
    {"<!-->x", "C:<!--> | T:x"},
    {"<!--->x", "C:<!---> | T:x"},
    {"<!-- a -- b -->x", "C:<!-- a -- b --> | T:x"},
    {"<!-- a --!>x", "C:<!-- a --!> | T:x"},
    {"<!--!>x-->y", "C:<!--!>x--> | T:y"},
    {"<!-- <a href=x> -->", "C:<!-- <a href=x> -->"},
    {"<!-- never ends <a>", "C:<!-- never ends <a>"},
    {"<!DOCTYPE html>x", "D:<!DOCTYPE html> | T:x"},
    {"<!doctype html PUBLIC \"a>b\">", "D:<!doctype html PUBLIC \"a> | T:b\">"},
    {"<!DOCTYPE", "D:<!DOCTYPE"},
    {"<?xml version=\"1.0\"?>x", "P:<?xml version=\"1.0\"?> | T:x"},
    {"<?php echo 1 ?>", "P:<?php echo 1 ?>"},
    {"<?", "P:<?"},
    {"<![CDATA[a<b>]]>c", "X:<![CDATA[a<b>]]> | T:c"},
    {"<![CDATA[no end <a>", "X:<![CDATA[no end <a>"},
    {"<!x>y", "B:<!x> | T:y"},
    {"<!>", "B:<!>"},
    {"<!", "B:<!"},
    // Raw-text elements.
    {"<script>a</b>c</script>d", "S:script | R:a</b>c | E:script | T:d"},
    {"<script>if (a<b) x='</scr'+'ipt>'</script >", "S:script | R:if (a<b) x='</scr'+'ipt>' | E:script"},
    {"<SCRIPT>x</Script\n>", "S:SCRIPT | R:x | E:Script"},
    {"<script></scriptx></script>", "S:script | R:</scriptx> | E:script"},
    {"<script><!--<script></script>--></script>", "S:script | R:<!--<script></script>--> | E:script"},
    {"<script><!-- </script>x", "S:script | R:<!--  | E:script | T:x"},
    {"<script><!--<script>--></script>", "S:script | R:<!--<script>--> | E:script"},
    {"<script><!--></script>", "S:script | R:<!--> | E:script"},
    {"<script>x</script", "S:script | R:x</script"},
    {"<script>x", "S:script | R:x"},
    {"<script/>x</script>", "S:script/ | R:x | E:script"},
    {"<style>a > b</style>", "S:style | R:a > b | E:style"},
    {"<style><!-- </style> --></style>", "S:style | R:<!--  | E:style | T: --> | E:style"},
    {"<title><b>x</b> &amp;</title>", "S:title | R:<b>x</b> &amp; | E:title"},
    {"<textarea></textarea>", "S:textarea | E:textarea"},
    {"<textarea><a href=x></textarea/>", "S:textarea | R:<a href=x> | E:textarea/"},
    {"<xmp><a></XMP>", "S:xmp | R:<a> | E:XMP"},
    {"<plaintext><a></plaintext>", "S:plaintext | R:<a></plaintext>"},
    {"<noscript><a href=x></noscript>", "S:noscript | S:a[href=x] | E:noscript"},
    {"<iframe><a href=x></iframe>", "S:iframe | S:a[href=x] | E:iframe"},
};

TEST(HtmlTokenizer, TokenStreams) {
    for (const TTokenCase& test : kTokenCases) {
        // Names the input in each failure below, those raised inside ExpectConsistent included.
        SCOPED_TRACE(std::string(test.Input));
        EXPECT_EQ(Describe(test.Input), test.Expected);
        ExpectConsistent(test.Input);
    }
}

TEST(HtmlTokenizer, ReportsOffsetsTagsAndFirstOfDuplicateAttributes) {
    // Byte positions: < is at 1, Src at 6, its opening quote at 12, a.gif from 13 to 18, the
    // second src at 20, b.gif at 24, ALT at 30 and > at 33. Mixed case, blanks around "=", a
    // repeated name and a bare attribute meet in one tag.
    const std::string_view input = "x<IMG Src = 'a.gif' src=b.gif ALT>";
    THtmlTokenizer tokenizer(input);
    ASSERT_TRUE(tokenizer.Next());
    ASSERT_TRUE(tokenizer.Next());
    const THtmlToken& tag = tokenizer.Token();
    EXPECT_EQ(tag.Kind, THtmlTokenKind::StartTag);
    EXPECT_EQ(tag.Tag, THtmlTag::Img);
    EXPECT_EQ(tag.Begin, 1u);
    EXPECT_EQ(tag.End(), input.size());
    ASSERT_EQ(tag.Attributes.size(), 3u);
    // The lookup ignores case, so "src" matches both Src and src, and the first in input order
    // wins.
    const THtmlAttribute* src = tag.Find("src");
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src, &tag.Attributes[0]);
    EXPECT_EQ(src->NameBegin, 6u);
    EXPECT_EQ(src->ValueBegin, 13u);
    EXPECT_EQ(src->ValueEnd(), 18u);
    EXPECT_EQ(src->Quote, '\'');
    EXPECT_EQ(tag.Attributes[1].ValueBegin, 24u);
    EXPECT_EQ(tag.Attributes[1].Quote, 0);
    const THtmlAttribute* alt = tag.Find("alt");
    ASSERT_NE(alt, nullptr);
    EXPECT_FALSE(alt->HasValue);
    EXPECT_EQ(alt->ValueBegin, 33u);
    EXPECT_EQ(tag.Find("href"), nullptr);
    EXPECT_FALSE(tokenizer.Next());
}

// Near misses must give Unknown: "ab" and "imgs" extend a known name, "frameset" starts with one,
// and the empty name has no letters. "\xC1" is 'A' with the high bit set, which a lookup that
// folds case by masking bits could take for the letter.
TEST(HtmlTokenizer, LooksUpTagsWithoutRegardToCase) {
    const std::pair<std::string_view, THtmlTag> cases[] = {
        {"a", THtmlTag::A},           {"APPLET", THtmlTag::Applet},   {"Area", THtmlTag::Area},
        {"base", THtmlTag::Base},     {"BgSound", THtmlTag::BgSound}, {"BODY", THtmlTag::Body},
        {"embed", THtmlTag::Embed},   {"form", THtmlTag::Form},       {"frame", THtmlTag::Frame},
        {"IFrame", THtmlTag::IFrame}, {"img", THtmlTag::Img},         {"input", THtmlTag::Input},
        {"link", THtmlTag::Link},     {"meta", THtmlTag::Meta},       {"object", THtmlTag::Object},
        {"param", THtmlTag::Param},   {"script", THtmlTag::Script},   {"style", THtmlTag::Style},
        {"TABLE", THtmlTag::Table},   {"td", THtmlTag::Td},           {"textarea", THtmlTag::Textarea},
        {"Th", THtmlTag::Th},         {"title", THtmlTag::Title},     {"tR", THtmlTag::Tr},
        {"xmp", THtmlTag::Xmp},       {"plaintext", THtmlTag::Plaintext},
        {"ab", THtmlTag::Unknown},    {"", THtmlTag::Unknown},        {"imgs", THtmlTag::Unknown},
        {"\xC1", THtmlTag::Unknown},  {"frameset", THtmlTag::Unknown},
    };
    for (const auto& [name, tag] : cases) EXPECT_EQ(LookupHtmlTag(name), tag) << name;
    EXPECT_TRUE(HtmlNameIs("HrEf", "href"));
    EXPECT_FALSE(HtmlNameIs("hre", "href"));
    // 0x11 and '1' (0x31) differ in bit 0x20 alone, the bit that separates upper from lower case
    // letters, so folding by that bit without checking for a letter would match them.
    EXPECT_FALSE(HtmlNameIs("\x11", "1"));  // only letters fold
}

// A reference to a character outside ASCII stays as written, as do unknown names and malformed or
// overflowing numbers: &#x2F; becomes / while &#x20AC; is kept. &#0; is kept too.
TEST(HtmlReferences, DecodesReferencesToAsciiAsABrowserDoes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a.php?x=1&amp;y=2", "a.php?x=1&y=2"},
        {"a.php?x=1&y=2", "a.php?x=1&y=2"},
        {"&AMP;&lt;&GT;&quot;&apos;", "&<>\"'"},
        {"&#109;&#97;&#105;&#108;&#116;&#111;&#58;x&#64;y", "mailto:x@y"},
        {"&#x2F;&#X2f;&#47", "///"},
        {"c&sol;d&colon;&num;&quest;&equals;", "c/d:#?="},
        {"?a=1&copy=2&amp=3&ampx", "?a=1&copy=2&amp=3&ampx"},  // legacy names before "=" or a letter stay
        {"&amp &lt", "& <"},                                   // legacy names without ";"
        {"&sol &colonx; &nosuch; & &# &#x; &;", "&sol &colonx; &nosuch; & &# &#x; &;"},
        {"caf&eacute; &nbsp; &#233; &#x20AC; &#0; &#128;", "caf&eacute; &nbsp; &#233; &#x20AC; &#0; &#128;"},
        {"&#99999999999999999999;x", "&#99999999999999999999;x"},
        {"&&amp;&", "&&&"},
    };
    std::string scratch;
    for (const auto& [raw, decoded] : cases) EXPECT_EQ(DecodeHtmlAttribute(raw, scratch), decoded) << raw;
    const std::string_view plain = "no references";
    // Compares addresses, not text: a value with nothing to decode must come back as a view of the
    // input itself, without a copy in scratch.
    EXPECT_EQ(DecodeHtmlAttribute(plain, scratch).data(), plain.data());
}

// Round trip through escaping and decoding, for each quote style and for '\0', which passes no
// quote character. The text "&amp;" is five characters that must come back as five, so its & has
// to be escaped again.
TEST(HtmlReferences, EscapedTextDecodesBack) {
    const std::string_view texts[] = {"a&b", "say \"hi\"", "it's", "&amp;", "&copy;x", "\"'&"};
    std::string scratch;
    for (std::string_view text : texts) {
        for (char quote : {'"', '\'', '\0'}) {
            std::string escaped;
            AppendHtmlAttributeText(escaped, text, quote);
            if (quote != 0) {
                // Text inside quotes must not contain its own quote character, or the attribute
                // would end there.
                EXPECT_EQ(escaped.find(quote), std::string::npos) << text;
            }
            EXPECT_EQ(DecodeHtmlAttribute(escaped, scratch), text);
        }
    }
}

}  // namespace
}  // namespace tessarine
