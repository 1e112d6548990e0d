#include "search/page_examiner.h"

#include <gtest/gtest.h>

#include "search/case_folding.h"
#include "search/html_text.h"
#include "search/test_pages.h"

namespace tessarine {
namespace {

using testing::StoredFormOf;

constexpr const char* kPageURL = "http://example.com/dir/page.html";

std::optional<TPageMatch> ExamineHtml(std::string_view term, std::string_view html, bool caseSensitive = false,
                                      std::string_view contentType = "text/html") {
    TPageExaminer examiner(term, caseSensitive);
    return examiner.Examine(StoredFormOf(kPageURL, html), contentType);
}

TEST(PageText, VisibleTextLeavesMarkupOutAndFoldsBlanks) {
    struct Case {
        const char* Html;
        const char* Text;
        const char* Title;
    };
    const Case cases[] = {
        {"<p>Hello <b>wor</b>ld</p>", "Hello world", ""},
        {"<script>var hidden = 1;</script><style>p { x: 1 }</style>seen", "seen", ""},
        {"<!-- comment --><a href=\"x.html\" title=\"tip\">link</a>", "link", ""},
        {"<td>a</td><td>b</td><br>c<span>d</span>", "a b cd", ""},
        {"  lots \n\t of \r\n  space&nbsp;&nbsp;here  ", "lots of space here", ""},
        {"&eacute;t&Eacute; &#233;&#xE9; &amp;amp; &lt;b&gt; &copy 2004 &bogus; &#150;", "étÉ éé &amp; <b> © 2004 &bogus; –",
         ""},
        {"<title> My\n  Page &amp; Co </title><body>text", "My Page & Co text", "My Page & Co"},
        {"<title>First</title><title>Second</title>", "First Second", "First"},
        {"<textarea>typed &lt;here&gt;</textarea> <xmp>&lt;kept</xmp>", "typed <here> &lt;kept", ""},
        {"", "", ""},
    };
    TPageText text;
    for (const Case& c : cases) {
        text.Extract(c.Html);
        EXPECT_EQ(text.Text(), c.Text) << c.Html;
        EXPECT_EQ(text.Title(), c.Title) << c.Html;
    }
}

TEST(PageText, PiecesEndWhereTheirTextEnds) {
    TPageText text;
    text.Extract("<p>alpha beta</p>\n<p>gamma</p>");
    ASSERT_EQ(text.Text(), "alpha beta gamma");
    EXPECT_EQ(text.PieceEnd(0), 10u);
    EXPECT_EQ(text.PieceEnd(6), 10u);
    EXPECT_EQ(text.PieceEnd(10), 16u);  // the blank between belongs to the next piece
    EXPECT_EQ(text.PieceEnd(11), 16u);
}

TEST(HtmlText, BreakingElementsAnyCase) {
    for (const char* name : {"p", "P", "td", "TR", "br", "Div", "h1", "summary", "address", "ul"}) {
        EXPECT_TRUE(BreaksTextFlow(name)) << name;
    }
    for (const char* name : {"b", "span", "a", "em", "font", "", "blockquotes", "ps"}) {
        EXPECT_FALSE(BreaksTextFlow(name)) << name;
    }
}

TEST(CaseFolding, FoldsBeyondAscii) {
    struct Case {
        const char* Text;
        const char* Folded;
    };
    const Case cases[] = {
        {"ÉTÉ été", "été été"},
        {"ПРИВЕТ Привет ЁЖ", "привет привет ёж"},
        {"ΟΔΥΣΣΕΥΣ Οδυσσευς", "οδυσσευσ οδυσσευσ"},  // final sigma folds like the others
        {"Straße STRASSE", "strasse strasse"},
        {"ǅ Ǆ ǆ", "ǆ ǆ ǆ"},
        {"𐐀 ascii", "𐐨 ascii"},  // outside the Basic Multilingual Plane
        {"bad \xFF byte", "bad \xFF byte"},
    };
    for (const Case& c : cases) EXPECT_EQ(CaseFolded(c.Text), c.Folded) << c.Text;
    // Offsets in the folded text lead back to the character they came from.
    const std::string text = "aßb";
    EXPECT_EQ(UnfoldedOffset(text, 0), 0u);
    EXPECT_EQ(UnfoldedOffset(text, 1), 1u);
    EXPECT_EQ(UnfoldedOffset(text, 2), 1u);
    EXPECT_EQ(UnfoldedOffset(text, 3), 3u);
    EXPECT_EQ(UnfoldedOffset(text, 9), text.size());
}

TEST(PageExaminer, MatchesVisibleTextOnlyWithoutRegardToCase) {
    struct Case {
        const char* Term;
        const char* Html;
        bool Found;
        const char* Snippet;
    };
    const Case cases[] = {
        {"ÉTÉ", "<p>Un bel été chaud</p>", true, "été chaud"},
        {"été", "<p>UN BEL &Eacute;T&Eacute;</p>", true, "ÉTÉ"},
        {"ПРИВЕТ", "<p>Скажи привет миру</p>", true, "привет миру"},
        {"ΟΔΥΣΣΕΥΣ", "<p>ο οδυσσευς ταξιδευει</p>", true, "οδυσσευς ταξιδευει"},
        {"odysseus", "<p>the voyage of ODYSSEUS</p>", true, "ODYSSEUS"},
        {"strasse", "<p>Hauptstraße 5</p>", true, "straße 5"},
        {"big   cat", "<p>a big\n cat</p>", true, "big cat"},
        {"hello", "<p>Hel<b>lo</b> there</p>", true, "Hel"},  // a match may span pieces; the snippet is its first piece
        {"secret", "<a href=\"secret.html\" title=\"secret\">open</a>", false, ""},
        {"secret", "<script>var secret = 1;</script><style>.secret {}</style>shown", false, ""},
        {"secret", "<!-- secret -->shown", false, ""},
        {"example.com", "<a href=\"http://example.com/x.html\">link</a>", false, ""},  // the link header
        {"tessarine", "<p>plain page</p>", false, ""},                                  // the "saved from" line
        {"foobar", "<td>foo</td><td>bar</td>", false, ""},
        {"", "<p>anything</p>", false, ""},
        {"  ", "<p>anything</p>", false, ""},
    };
    for (const Case& c : cases) {
        const std::optional<TPageMatch> match = ExamineHtml(c.Term, c.Html);
        EXPECT_EQ(match.has_value(), c.Found) << c.Term << " in " << c.Html;
        if (match) {
            EXPECT_EQ(match->Snippet, c.Snippet) << c.Term << " in " << c.Html;
        }
    }
}

TEST(PageExaminer, CaseSensitiveMatchesExactly) {
    EXPECT_FALSE(ExamineHtml("ÉTÉ", "<p>un été</p>", true));
    EXPECT_TRUE(ExamineHtml("été", "<p>un été</p>", true));
    EXPECT_FALSE(ExamineHtml("Hello", "<p>hello</p>", true));
}

TEST(PageExaminer, TitleOrNoTitle) {
    EXPECT_EQ(ExamineHtml("word", "<title> The  Title </title><p>a word</p>")->Title, "The Title");
    EXPECT_EQ(ExamineHtml("word", "<p>a word</p>")->Title, "no title");
    EXPECT_EQ(ExamineHtml("word", "<title>  </title><p>a word</p>")->Title, "no title");
    // A term in the title alone is found too: the title is text a reader sees.
    EXPECT_EQ(ExamineHtml("special", "<title>Special offers</title><p>none</p>")->Snippet, "Special offers");
}

TEST(PageExaminer, SnippetRunsToTheEndOfItsPieceAndHoldsAtMost250Characters) {
    std::string paragraph;
    for (int i = 0; i < 60; ++i) paragraph += "été word ";  // 540 characters
    paragraph += "finale";
    // At the start of a long paragraph: exactly 250 characters, cut between characters.
    std::optional<TPageMatch> match = ExamineHtml("ÉTÉ", "<p>" + paragraph + "</p><p>next</p>");
    ASSERT_TRUE(match);
    std::string first250;
    for (int i = 0; i < 27; ++i) first250 += "été word ";
    first250 += "été wor";
    EXPECT_EQ(match->Snippet, first250);
    // Near its end: what is left of the piece.
    match = ExamineHtml("FINALE", "<p>" + paragraph + "</p><p>next</p>");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->Snippet, "finale");

    EXPECT_EQ(SnippetOf("ab cd ", 3, 6), "cd");
    EXPECT_EQ(SnippetOf("жжжж", 0, 8, 3), "жжж");
    EXPECT_EQ(SnippetOf("abc", 1, 99), "bc");
}

TEST(PageExaminer, ReadsTheStoredForm) {
    // Placeholders vanish with their attributes, and escaped 0xA4 page bytes
    // come back: the UTF-8 of U+0924 is E0 A4 A4.
    const std::string html = "<a href=\"next.html\">\xE0\xA4\xA4 next</a>";
    const std::string stored = StoredFormOf(kPageURL, html);
    ASSERT_NE(stored.find("\xA4\xFF"), std::string::npos);  // the page's A4 A4 is escaped in the stored body
    TPageExaminer examiner("\xE0\xA4\xA4 NEXT", false);
    const std::optional<TPageMatch> match = examiner.Examine(stored, "text/html; charset=utf-8");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->Snippet, "\xE0\xA4\xA4 next");
    // A page kept without the stored form (as some old projects have it) is read as it is.
    EXPECT_TRUE(examiner.Examine(html, "text/html"));
}

}  // namespace
}  // namespace tessarine
