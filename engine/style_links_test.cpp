/*
 * Runs the style sheet scanner and the content type check over tables of short inputs and compares
 * the results with the expected ones. A helper turns each reported offset range back into text,
 * marking imports with "@".
 */
#include "engine/style_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessarine {
namespace {

// The links as "url" or "@url" (an import).
std::vector<std::string> Found(std::string_view text) {
    std::vector<std::string> out;
    for (const TStyleLink& link : FindStyleLinks(text)) {
        out.push_back((link.Import ? "@" : "") + std::string(text.substr(link.Begin, link.End - link.Begin)));
    }
    return out;
}

// In the case with three URLs in a row, the first is dropped for its backslash and the second for
// the x after the blank, while "c.png" counts because its quote closes, even without the
// parenthesis.
TEST(StyleLinks, FindsURLsAndImports) {
    struct Case {
        std::string Text;
        std::vector<std::string> Links;
    } cases[] = {
        {"a{background:url(x.png)}", {"x.png"}},
        {"a{background:URL( 'x y.png' ) }", {"x y.png"}},
        {"@import 'a.css';@IMPORT url(\"b.css\") print;@importx 'c.css'", {"@a.css", "@b.css"}},
        {"/* url(a.png) */ b{c:url(b.png)} /* unclosed url(c.png)", {"b.png"}},
        {"a{content:'url(a.png)'; b:url(b.png)}", {"b.png"}},
        {"a{b:background-url(a.png); c:url(data:image/png;base64,AA); d:url()}", {}},
        {"a{b:url(a\\29.png); c:url(b.png x); d:url(\"c.png\"}", {"c.png"}},
        {"a{b:url(", {}},
        {"a{b:url('open", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(c.Text), c.Links) << c.Text;
}

TEST(StyleLinks, StyleSheetTypes) {
    for (const char* type : {"text/css", "TEXT/CSS; charset=utf-8", " text/css ;x"}) EXPECT_TRUE(IsStyleSheetType(type));
    // "text/css2" starts with the right eight bytes and fails on the ninth.
    for (const char* type : {"text/html", "text/csv", "text/css2", "", "application/css"}) {
        EXPECT_FALSE(IsStyleSheetType(type)) << type;
    }
}

}  // namespace
}  // namespace tessarine
