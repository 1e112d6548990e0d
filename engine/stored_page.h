// The stored page form: the bytes the project keeps for an HTML page.
//
//   "<TESSARINE DOCUMENT LINKS>" CR
//   one line per link, "<" + URL + ">" or "<mailto:" + address + ">", CR   (line n: link n)
//   "<TESSARINE DOCUMENT CONTENT>" CR
//   "<!-- saved from url=\"" + page URL + "\" using Tessarine -->" CR
//   the page, every link replaced by a placeholder
//
// A placeholder is PlaceholderMark, the link's number in decimal, and
// PlaceholderMark again. The page keeps its own bytes and character set, so
// it may itself hold 0xA4 bytes (the UTF-8 form of U+0924 is E0 A4 A4, and
// "い" in EUC-JP is A4 A4). So that only the placeholders written here are
// ever substituted, the body escapes the page's 0xA4 bytes where they could
// be mistaken for one: a page byte 0xA4 that is followed by 0xA4 or 0xFF (in
// the page, or by a placeholder) gets a 0xFF written after it. In the stored
// body "A4 A4" therefore always starts a placeholder, "A4 FF" is the page byte
// A4, and any other A4 is the page byte as well. 0xFF is valid in neither
// UTF-8 nor the EUC and Shift_JIS encodings and rare in single-byte ones, so
// the escape costs one byte per A4 A4 pair and almost nothing else.
//
// The reader accepts header lines ended by CR, LF or CR LF, which also covers
// the redirection page (CR LF). Plain functions and value types: safe from any
// thread on distinct objects.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

inline constexpr std::string_view PlaceholderMark{"\xA4\xA4", 2};

// PlaceholderMark + index in decimal + PlaceholderMark.
std::string MakePlaceholder(size_t index);

// Appends text in the body encoding of the stored form to a string it does
// not own: page bytes escaped as described above, placeholders as they are.
class TStoredTextWriter {
public:
    explicit TStoredTextWriter(std::string& out) : Out_(out) {}
    TStoredTextWriter(const TStoredTextWriter&) = delete;
    TStoredTextWriter& operator=(const TStoredTextWriter&) = delete;

    void AppendPage(std::string_view bytes);
    void AppendPage(char byte) { AppendPage(std::string_view(&byte, 1)); }
    void AppendPlaceholder(size_t index);
    std::string& Output() { return Out_; }

private:
    // Escapes a page 0xA4 just written when the next byte is 0xA4 or 0xFF.
    void SettlePending(char next);

    std::string& Out_;
    bool PendingA4_ = false;  // the last byte written is a page 0xA4
};

// One header line of the stored form.
struct TStoredLink {
    std::string_view URL;
    bool Mail = false;  // written "<mailto:" + URL + ">"
};

// The whole stored form: header for `links` and `pageURL`, then `body`, which
// is in body encoding (built with a TStoredTextWriter). A line break in a URL
// is written %0D / %0A, and a URL that holds "<TESSARINE DOCUMENT" has its "<"
// written %3C, so that no link can end the header early or shift the numbering.
// Without `savedFromLine` (a style sheet) the body follows the header at once.
std::string ComposeStoredPage(std::span<const TStoredLink> links, std::string_view pageURL, std::string_view body,
                              bool savedFromLine = true);

// How the text substituted for a placeholder is written. Every placeholder
// the page analysis writes stands inside an attribute value, and the URLs of
// the header are the decoded values ("a.php?x=1&y=2"), so by default the text
// is escaped for an attribute value ("&" -> "&amp;", quotes -> "&quot;"/"&#39;")
// and reads back exactly.
enum class TPlaceholderEscape { Attribute, None };

// The text for link `index`; called only for indexes below the link count.
using TPlaceholderText = std::function<std::string_view(size_t index)>;

// A stored page taken apart. Body points into the text that was read.
struct TStoredPage {
    // False when the text has no "<TESSARINE DOCUMENT CONTENT>" line: it is
    // not in the stored form, Links is empty and Body is the whole text,
    // which Render returns unchanged.
    bool HasHeader = false;
    // Link line n without its first and last characters: a URL or "mailto:" + address.
    std::vector<std::string> Links;
    // Everything after the "<TESSARINE DOCUMENT CONTENT>" line, still in body
    // encoding (the "saved from url" comment is its first line).
    std::string_view Body;

    // The page with each placeholder n replaced by text(n) and the escaped
    // 0xA4 bytes restored, in one pass over the body. A placeholder whose
    // number is not below the link count stays as it is.
    std::string Render(const TPlaceholderText& text, TPlaceholderEscape escape = TPlaceholderEscape::Attribute) const;
    // Render with the links themselves as the text.
    std::string RenderWithLinks(TPlaceholderEscape escape = TPlaceholderEscape::Attribute) const;
};

TStoredPage ReadStoredPage(std::string_view stored);

// Whether content of this type is kept in the stored form: HTML pages and
// style sheets. Everything else is kept as it came.
bool KeptInStoredForm(std::string_view contentType);
// How the placeholders of such content are written: escaped for attribute
// values in a page, as they are in a style sheet.
TPlaceholderEscape PlaceholderEscapeFor(std::string_view contentType);
// Body would point into a temporary.
TStoredPage ReadStoredPage(std::string&& stored) = delete;
inline TStoredPage ReadStoredPage(const char* stored) { return ReadStoredPage(std::string_view(stored)); }

// The substitution pass on its own, for a body in body encoding that has
// `linkCount` links.
std::string RenderStoredBody(std::string_view body, size_t linkCount, const TPlaceholderText& text,
                             TPlaceholderEscape escape = TPlaceholderEscape::Attribute);

}  // namespace tessarine
