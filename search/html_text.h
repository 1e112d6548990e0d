// Reading the text of HTML as a browser shows it: character references in
// text, and the elements that break the flow of text. Used on pages already
// decoded to UTF-8. Plain functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessarine {

// Decodes the character reference that starts `text` (text[0] == '&') the
// way a browser does in text content: named references of HTML 4 (those
// inherited from Latin-1 also without the ";"), decimal and hexadecimal
// references with or without ";" (0, surrogates and values past U+10FFFF
// become U+FFFD, 0x80-0x9F are read as windows-1252). Returns the number of
// bytes the reference takes and sets `codePoint`; 0 when `text` does not
// start with a reference (the "&" is then just a character).
size_t DecodeHtmlTextReference(std::string_view text, char32_t& codePoint);

// Appends the UTF-8 form of `codePoint` (a Unicode scalar value).
void AppendUTF8(std::string& out, char32_t codePoint);

// Whether an element of that name (any case) starts a new block, cell or
// line in a browser, so that the text before and after it does not run
// together ("<td>a</td><td>b</td>" reads as "a b", not "ab").
bool BreaksTextFlow(std::string_view elementName);

}  // namespace tessarine
