/*
 * Writes pages in the stored form and turns them back into plain pages. On the way in,
 * TStoredTextWriter encodes the body and ComposeStoredPage puts the numbered link lines before it.
 * On the way out, ReadStoredPage splits header from body, and RenderStoredBody undoes the escapes
 * and replaces the placeholders in one pass. Both directions depend on the same two rules: a
 * link's number is its place among the header lines, and in the body two 0xA4 bytes in a row start
 * a placeholder.
 */
#include "engine/stored_page.h"

#include <charconv>
#include <cstring>

#include "engine/html_references.h"
#include "engine/style_links.h"
#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

constexpr char kA4 = '\xA4';
constexpr char kEscape = '\xFF';
constexpr std::string_view kLinksLine = "<TESSARINE DOCUMENT LINKS>";
constexpr std::string_view kContentLine = "<TESSARINE DOCUMENT CONTENT>";
constexpr std::string_view kMarkerStart = "<TESSARINE DOCUMENT";
// More digits than any list can have links; longer runs are no placeholder.
constexpr size_t kMaxPlaceholderDigits = 9;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Whether `text` contains `upperNeedle` without regard to ASCII case.
bool ContainsNoCase(std::string_view text, std::string_view upperNeedle) {
    if (upperNeedle.size() > text.size()) return false;
    const size_t last = text.size() - upperNeedle.size();
    for (size_t i = 0; i <= last; ++i) {
        if (text[i] != '<') continue;  // every marker starts with "<"
        size_t k = 1;
        while (k < upperNeedle.size() && Upper(text[i + k]) == upperNeedle[k]) ++k;
        if (k == upperNeedle.size()) return true;
    }
    return false;
}

// A URL as a header line can hold it.
void AppendHeaderURL(std::string& out, std::string_view url) {
    // "<" is encoded only in a URL that holds the marker, in any case of letters; other URLs keep
    // theirs. A CR or LF is always encoded, as it would split the line and shift the numbers of
    // later links.
    const bool hidesMarker = ContainsNoCase(url, kMarkerStart);
    for (char c : url) {
        if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else if (c == '<' && hidesMarker) {
            out += "%3C";
        } else {
            out += c;
        }
    }
}

// The end of the line that starts at `from` and the start of the next one.
struct TLine {
    size_t End;
    size_t Next;
};

TLine FindLineEnd(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\n') return {i, i + 1};
        // CR LF counts as one break; taken as two, it would add an empty line, and so a false
        // link, after each header line.
        if (text[i] == '\r') return {i, (i + 1 < text.size() && text[i + 1] == '\n') ? i + 2 : i + 1};
    }
    return {text.size(), text.size()};
}

void AppendSubstitute(std::string& out, std::string_view text, TPlaceholderEscape escape) {
    if (escape == TPlaceholderEscape::Attribute) {
        AppendHtmlAttributeText(out, text, 0);
    } else {
        out.append(text);
    }
}

}  // namespace

std::string MakePlaceholder(size_t index) {
    std::string text(PlaceholderMark);
    text += std::to_string(index);
    text += PlaceholderMark;
    return text;
}

// Settles a page 0xA4 that ended the previous call, whose escape depends on a byte not known then.
// The flag is cleared either way.
void TStoredTextWriter::SettlePending(char next) {
    if (PendingA4_ && (next == kA4 || next == kEscape)) Out_ += kEscape;
    PendingA4_ = false;
}

void TStoredTextWriter::AppendPage(std::string_view bytes) {
    // An empty piece says nothing about the next byte, so a pending 0xA4 stays pending.
    if (bytes.empty()) return;
    SettlePending(bytes.front());
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (;;) {
        const void* found = std::memchr(p, kA4, static_cast<size_t>(end - p));
        if (found == nullptr) {
            Out_.append(p, end);
            return;
        }
        const char* a4 = static_cast<const char*>(found);
        // Copies up to and including the 0xA4, then decides on the escape from the byte after it.
        // The page bytes A4 A4 come out as A4 FF A4, with the last one left pending because its
        // follower is still unknown.
        Out_.append(p, a4 + 1);
        if (a4 + 1 == end) {
            PendingA4_ = true;
            return;
        }
        if (a4[1] == kA4 || a4[1] == kEscape) Out_ += kEscape;
        p = a4 + 1;
    }
}

void TStoredTextWriter::AppendPlaceholder(size_t index) {
    // A placeholder starts with 0xA4, so a page 0xA4 right before it needs its escape: A4 then
    // placeholder 0 gives A4 FF A4 A4 "0" A4 A4.
    SettlePending(kA4);
    char digits[24];
    const auto [end, ignored] = std::to_chars(digits, digits + sizeof digits, index);
    Out_ += PlaceholderMark;
    Out_.append(digits, end);
    Out_ += PlaceholderMark;
}

std::string ComposeStoredPage(std::span<const TStoredLink> links, std::string_view pageURL, std::string_view body,
                              bool savedFromLine) {
    std::string header;
    header.reserve(64 + pageURL.size() * 2);
    header += kLinksLine;
    header += '\r';
    for (const TStoredLink& link : links) {
        header += link.Mail ? "<mailto:" : "<";
        AppendHeaderURL(header, link.URL);
        header += ">\r";
    }
    header += kContentLine;
    header += '\r';
    if (savedFromLine) {
        // This comment belongs to the body, so the page URL is written in body encoding, although
        // it is appended to the header string.
        TStoredTextWriter saved(header);
        saved.AppendPage("<!-- saved from url=\"");
        saved.AppendPage(pageURL);
        saved.AppendPage("\" using Tessarine -->\r");
    }

    std::string stored;
    stored.reserve(header.size() + body.size());
    stored += header;
    // Copied as it is: the body is already encoded, and a second pass would escape its
    // placeholders.
    stored += body;
    return stored;
}

bool KeptInStoredForm(std::string_view contentType) {
    // A substring test, so a type with parameters such as "text/html; charset=utf-8" matches too.
    return AsciiUpperCase(contentType).find("TEXT/HTML") != std::string::npos || IsStyleSheetType(contentType);
}

TPlaceholderEscape PlaceholderEscapeFor(std::string_view contentType) {
    return IsStyleSheetType(contentType) ? TPlaceholderEscape::None : TPlaceholderEscape::Attribute;
}

TStoredPage ReadStoredPage(std::string_view stored) {
    TStoredPage page;
    size_t at = 0;
    while (at < stored.size()) {
        const TLine line = FindLineEnd(stored, at);
        const std::string_view text = stored.substr(at, line.End - at);
        at = line.Next;
        // Tested before the general marker, which the content line contains as well. The first
        // such line ends the header; later ones are page text.
        if (ContainsNoCase(text, kContentLine)) {
            page.HasHeader = true;
            page.Body = stored.substr(at);
            return page;
        }
        if (ContainsNoCase(text, kMarkerStart)) continue;
        // A line too short to hold both brackets still adds an empty link, so the links after it
        // keep their numbers.
        page.Links.emplace_back(text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view());
    }
    // No content line was found, so what was collected is ordinary text and not links.
    page.Links.clear();
    page.Body = stored;
    return page;
}

std::string RenderStoredBody(std::string_view body, size_t linkCount, const TPlaceholderText& text,
                             TPlaceholderEscape escape) {
    std::string out;
    out.reserve(body.size() + body.size() / 8);
    const char* p = body.data();
    const char* end = p + body.size();
    for (;;) {
        const void* found = std::memchr(p, kA4, static_cast<size_t>(end - p));
        if (found == nullptr) break;
        const char* a4 = static_cast<const char*>(found);
        out.append(p, a4);
        if (a4 + 1 < end && a4[1] == kEscape) {  // escaped page byte
            out += kA4;
            p = a4 + 2;
            continue;
        }
        if (a4 + 1 < end && a4[1] == kA4) {  // a placeholder, unless malformed
            const char* digits = a4 + 2;
            const char* digitsEnd = digits;
            // Reads at most ten digits, one more than allowed, so that an overlong run is
            // recognised by its count without scanning all of it.
            while (digitsEnd < end && digitsEnd - digits <= static_cast<ptrdiff_t>(kMaxPlaceholderDigits) &&
                   *digitsEnd >= '0' && *digitsEnd <= '9') {
                ++digitsEnd;
            }
            const size_t count = static_cast<size_t>(digitsEnd - digits);
            // Needs one to nine digits and a complete closing mark. Nine digits cannot overflow
            // the index.
            if (count > 0 && count <= kMaxPlaceholderDigits && end - digitsEnd >= 2 && digitsEnd[0] == kA4 &&
                digitsEnd[1] == kA4) {
                size_t index = 0;
                std::from_chars(digits, digitsEnd, index);
                const char* after = digitsEnd + 2;
                if (index < linkCount && text) {
                    AppendSubstitute(out, text(index), escape);
                } else {
                    // No such link, or no text function: the placeholder is copied whole, marks
                    // included.
                    out.append(a4, after);
                }
                p = after;
                continue;
            }
        }
        // A malformed placeholder gets here too. Only its first 0xA4 is written, and the scan
        // resumes at the next byte, so the second is examined afresh and may itself begin an
        // escape or a placeholder.
        out += kA4;  // a page byte that needed no escape
        p = a4 + 1;
    }
    out.append(p, end);
    return out;
}

std::string TStoredPage::Render(const TPlaceholderText& text, TPlaceholderEscape escape) const {
    // Without a header the body was never encoded, so decoding could alter its own 0xA4 bytes.
    if (!HasHeader) return std::string(Body);
    return RenderStoredBody(Body, Links.size(), text, escape);
}

std::string TStoredPage::RenderWithLinks(TPlaceholderEscape escape) const {
    // The views point into Links, which outlives the call; the index is in range because
    // RenderStoredBody checks it against the link count.
    return Render([this](size_t index) -> std::string_view { return Links[index]; }, escape);
}

}  // namespace tessarine
