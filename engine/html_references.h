// Character references in attribute values, decoded and written the way a
// browser reads them.
//
// The page keeps its own character set, which the tokenizer does not know.
// So decoding turns into bytes only the references that stand for ASCII
// characters: "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", the other HTML5
// names of ASCII punctuation ("&sol;", "&colon;", "&num;" ...), and numeric
// references below 128. These cover what links carry ("a.php?x=1&amp;y=2",
// addresses hidden as "&#109;&#97;..."). A reference to any other character
// stays as written, which keeps its meaning whatever the page's encoding.
// Legacy names without ";" are decoded unless a letter, digit or "=" follows,
// as a browser does inside attribute values ("?a=1&copy=2" stays).
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

// The value as the browser sees it. Returns `raw` itself when it holds no
// reference; otherwise the decoded text, built in `scratch`.
std::string_view DecodeHtmlAttribute(std::string_view raw, std::string& scratch);

// Appends `text` so that it reads back as `text` inside an attribute value
// quoted with `quote` ('"' or '\''): "&" becomes "&amp;" and the quote
// character "&quot;" or "&#39;". With quote 0 both quote characters are escaped.
void AppendHtmlAttributeText(std::string& out, std::string_view text, char quote);

}  // namespace tessarine
