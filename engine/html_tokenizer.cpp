/*
 * Cuts a page into tokens that follow one another without gaps, one for each call of Next().
 * Next() first takes the raw text owed to the start tag before it, then the text up to the next
 * markup, and otherwise passes the markup to ReadMarkup, which chooses the kind from the bytes
 * after "<" and finds the end. Every token goes through Emit, which moves Pos_ to its end, so the
 * next call resumes there. RawElement_ carries the need for raw text from a start tag to the
 * following call. Markup without its terminator takes the rest of the page as one token.
 */
#include "engine/html_tokenizer.h"

#include <array>
#include <cstring>

namespace tessarine {
namespace {

// Byte classes of the tokenizer, one table lookup per byte in the hot loops.
enum : uint8_t {
    kBlank = 1,         // tab, line feed, form feed, carriage return, space
    kTagNameEnd = 2,    // blank, "/", ">"
    kAttrNameEnd = 4,   // blank, "/", ">", "="
    kUnquotedEnd = 8,   // blank, ">"
    kAlpha = 16,        // ASCII letter
};

// The classes are bits because a byte can belong to several: a blank has four of them, ">" three.
// Bytes left at 0, such as quotes, digits and everything from 128 up, count as ordinary name or
// value bytes.
constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> table{};
    for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) table[c] = kBlank | kTagNameEnd | kAttrNameEnd | kUnquotedEnd;
    // "/" does not end an unquoted value, so "href=/a/b" keeps its slashes and "<a href=x/>" has
    // the value "x/" and is not self-closing.
    table['/'] = kTagNameEnd | kAttrNameEnd;
    table['>'] = kTagNameEnd | kAttrNameEnd | kUnquotedEnd;
    // "=" ends an attribute name but not an element name: "<a=b>" is an element called "a=b".
    table['='] = kAttrNameEnd;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = kAlpha;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = kAlpha;
    return table;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

constexpr std::array<char, 256> MakeLower() {
    std::array<char, 256> table{};
    // Only A to Z move, by 32. Bytes from 128 up map to themselves, since their meaning depends on
    // the page's character set, and no locale is involved.
    for (int c = 0; c < 256; ++c) table[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return table;
}

constexpr std::array<char, 256> kLower = MakeLower();

// The cast matters where char is signed: a byte such as 0xE4 would otherwise index before the
// table. `cls` may combine several bits; one match is enough.
inline bool Is(char c, uint8_t cls) { return (kClasses[static_cast<unsigned char>(c)] & cls) != 0; }

// Name must be lower case and stand in the array for its length. LookupHtmlTag picks the array by
// length, so an entry in the wrong one is never found.
struct TTagName {
    std::string_view Name;
    THtmlTag Tag;
};

// Known element names grouped by length, so a lookup compares against a
// handful of candidates at most.
constexpr TTagName kTags1[] = {{"a", THtmlTag::A}};
constexpr TTagName kTags2[] = {{"td", THtmlTag::Td}, {"th", THtmlTag::Th}, {"tr", THtmlTag::Tr}};
constexpr TTagName kTags3[] = {{"img", THtmlTag::Img}, {"xmp", THtmlTag::Xmp}};
constexpr TTagName kTags4[] = {{"area", THtmlTag::Area}, {"base", THtmlTag::Base}, {"body", THtmlTag::Body},
                               {"form", THtmlTag::Form}, {"link", THtmlTag::Link}, {"meta", THtmlTag::Meta}};
constexpr TTagName kTags5[] = {{"embed", THtmlTag::Embed}, {"frame", THtmlTag::Frame}, {"input", THtmlTag::Input},
                               {"param", THtmlTag::Param}, {"style", THtmlTag::Style}, {"table", THtmlTag::Table},
                               {"title", THtmlTag::Title}};
constexpr TTagName kTags6[] = {{"applet", THtmlTag::Applet}, {"iframe", THtmlTag::IFrame},
                               {"object", THtmlTag::Object}, {"script", THtmlTag::Script}};
constexpr TTagName kTags7[] = {{"bgsound", THtmlTag::BgSound}};
constexpr TTagName kTags8[] = {{"textarea", THtmlTag::Textarea}};
constexpr TTagName kTags9[] = {{"plaintext", THtmlTag::Plaintext}};

template <size_t N>
THtmlTag FindTag(std::string_view name, const TTagName (&candidates)[N]) {
    for (const TTagName& candidate : candidates) {
        if (HtmlNameIs(name, candidate.Name)) return candidate.Tag;
    }
    return THtmlTag::Unknown;
}

// Lower-case name of an element whose content is raw text; empty otherwise.
// The content of noscript, noframes, noembed and iframe is read as markup on
// purpose: it is the fallback a user agent without scripts or frames shows,
// and the links in it are worth keeping.
std::string_view RawTextName(THtmlTag tag) {
    // The empty result also tells ReadTag that markup, not raw text, follows the tag. A new
    // raw-text element therefore needs a case here as well as an entry in the name arrays.
    switch (tag) {
        case THtmlTag::Script: return "script";
        case THtmlTag::Style: return "style";
        case THtmlTag::Textarea: return "textarea";
        case THtmlTag::Title: return "title";
        case THtmlTag::Xmp: return "xmp";
        case THtmlTag::Plaintext: return "plaintext";
        default: return {};
    }
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view lowerPrefix) {
    // `at` must not exceed the size of the text, or the subtraction wraps round and the check
    // passes wrongly.
    if (text.size() - at < lowerPrefix.size()) return false;
    return HtmlNameIs(text.substr(at, lowerPrefix.size()), lowerPrefix);
}

}  // namespace

// Only `name` is folded, so a capital letter in `lowerName` can never match. The size check comes
// first because the loop indexes both with one counter.
bool HtmlNameIs(std::string_view name, std::string_view lowerName) {
    if (name.size() != lowerName.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (kLower[static_cast<unsigned char>(name[i])] != lowerName[i]) return false;
    }
    return true;
}

THtmlTag LookupHtmlTag(std::string_view name) {
    switch (name.size()) {
        case 1: return FindTag(name, kTags1);
        case 2: return FindTag(name, kTags2);
        case 3: return FindTag(name, kTags3);
        case 4: return FindTag(name, kTags4);
        case 5: return FindTag(name, kTags5);
        case 6: return FindTag(name, kTags6);
        case 7: return FindTag(name, kTags7);
        case 8: return FindTag(name, kTags8);
        case 9: return FindTag(name, kTags9);
        default: return THtmlTag::Unknown;
    }
}

// Returns the first match in page order, the one a browser uses. The pointer leads into the
// tokenizer's reused records, so it is good only until the next call of Next(). Attributes beyond
// MaxAttributes are not found.
const THtmlAttribute* THtmlToken::Find(std::string_view lowerName) const {
    for (const THtmlAttribute& attribute : Attributes) {
        if (HtmlNameIs(attribute.Name, lowerName)) return &attribute;
    }
    return nullptr;
}

bool THtmlTokenizer::Next() {
    if (Pos_ >= Input_.size()) return false;
    if (RawElement_ != THtmlTag::Unknown) {
        const THtmlTag element = RawElement_;
        // Cleared before the scan so that the content is taken once, even when it is empty.
        RawElement_ = THtmlTag::Unknown;
        const size_t end = RawTextEnd(Pos_, element);
        // For "<script></script>" the content is empty. No empty token is made; control falls
        // through to read the end tag, so each successful call moves forward.
        if (end > Pos_) {
            Emit(THtmlTokenKind::RawText, Pos_, end);
            return true;
        }
    }
    // Pos_ is inside the input here, so a result equal to Pos_ means that markup really starts
    // there. Otherwise the text before it is emitted now and the markup waits for the next call.
    const size_t markup = FindMarkup(Pos_);
    if (markup > Pos_) {
        Emit(THtmlTokenKind::Text, Pos_, markup);
    } else {
        ReadMarkup(Pos_);
    }
    return true;
}

void THtmlTokenizer::Emit(THtmlTokenKind kind, size_t begin, size_t end) {
    Token_.Kind = kind;
    Token_.Source = Input_.substr(begin, end - begin);
    Token_.Begin = begin;
    // Clears what an earlier tag left in the token. For tags the fields are left alone, and
    // ReadTag must set all four of them itself.
    if (kind != THtmlTokenKind::StartTag && kind != THtmlTokenKind::EndTag) {
        Token_.Tag = THtmlTag::Unknown;
        Token_.Name = {};
        Token_.SelfClosing = false;
        Token_.Attributes = {};
    }
    Pos_ = end;
}

// Gives ReadMarkup a guarantee it relies on: a returned "<" has a byte after it, and "</" has one
// more after that. In "a < b</" neither "<" qualifies, so the whole input is text.
size_t THtmlTokenizer::FindMarkup(size_t from) const {
    const char* in = Input_.data();
    const size_t size = Input_.size();
    size_t i = from;
    while (i < size) {
        const void* found = std::memchr(in + i, '<', size - i);
        if (found == nullptr) return size;
        const size_t at = static_cast<size_t>(static_cast<const char*>(found) - in);
        if (at + 1 >= size) return size;  // a "<" at the very end is text
        const char next = in[at + 1];
        if (Is(next, kAlpha) || next == '!' || next == '?') return at;
        if (next == '/' && at + 2 < size) return at;  // end tag, "</>" or bogus comment
        i = at + 1;
    }
    return size;
}

void THtmlTokenizer::ReadMarkup(size_t begin) {
    const std::string_view in = Input_;
    // Read without a bounds check, like begin + 2 below for "</", because FindMarkup has already
    // made sure that these bytes exist.
    const char next = in[begin + 1];
    if (next == '!') {
        // compare() shortens its range at the end of the input, so a cut-off opener fails to match
        // and falls to the last branch. Doctype matches in any case, CDATA only in capitals.
        if (in.compare(begin, 4, "<!--") == 0) {
            Emit(THtmlTokenKind::Comment, begin, CommentEnd(begin));
        } else if (StartsWithNoCase(in, begin, "<!doctype")) {
            // The scan starts after the nine bytes of "<!doctype"; the CDATA opener below is also
            // nine bytes long.
            Emit(THtmlTokenKind::Doctype, begin, UntilByte(begin + 9, '>'));
        } else if (in.compare(begin, 9, "<![CDATA[") == 0) {
            Emit(THtmlTokenKind::CData, begin, UntilText(begin + 9, "]]>"));
        } else {
            // Starting at begin + 2 makes "<!>" a complete token of three bytes.
            Emit(THtmlTokenKind::BogusComment, begin, UntilByte(begin + 2, '>'));
        }
    } else if (next == '?') {
        Emit(THtmlTokenKind::ProcessingInstruction, begin, UntilByte(begin + 2, '>'));
    } else if (next == '/') {
        const char first = in[begin + 2];
        if (Is(first, kAlpha)) {
            ReadTag(begin, true);
        } else if (first == '>') {
            Emit(THtmlTokenKind::Ignored, begin, begin + 3);
        } else {
            Emit(THtmlTokenKind::BogusComment, begin, UntilByte(begin + 2, '>'));
        }
    } else {
        ReadTag(begin, false);
    }
}

// The states of an HTML5 tokenizer from "tag open" to the emission of the
// tag, folded into one loop. A tag that the input ends inside is dropped by
// a browser; here it becomes one Ignored token up to the end.
void THtmlTokenizer::ReadTag(size_t begin, bool endTag) {
    const char* in = Input_.data();
    const size_t size = Input_.size();
    size_t i = begin + (endTag ? 2 : 1);
    const size_t nameBegin = i;
    while (i < size && !Is(in[i], kTagNameEnd)) ++i;
    const size_t nameEnd = i;
    // Empties the records but keeps their memory for the next tag. The previous token's Attributes
    // view is invalid from here on.
    Attributes_.clear();
    bool selfClosing = false;
    for (;;) {
        while (i < size && Is(in[i], kBlank)) ++i;
        // Each exit for a cut-off tag also discards the attributes read so far, because Emit
        // empties them for Ignored. RawElement_ stays Unknown, as it is set only for a finished
        // tag.
        if (i >= size) return Emit(THtmlTokenKind::Ignored, begin, size);
        if (in[i] == '>') {
            ++i;
            break;
        }
        if (in[i] == '/') {
            ++i;
            if (i >= size) return Emit(THtmlTokenKind::Ignored, begin, size);
            // Only a ">" directly after the slash counts: "<br/>" is self-closing, "<br/ >" is
            // not.
            if (in[i] == '>') {
                selfClosing = true;
                ++i;
                break;
            }
            continue;  // a stray "/" separates attributes like a blank
        }
        THtmlAttribute attribute;
        // So "<a =x=1>" has one attribute, named "=x", with the value "1".
        attribute.NameBegin = i++;  // the first byte belongs to the name even if it is "="
        while (i < size && !Is(in[i], kAttrNameEnd)) ++i;
        attribute.Name = Input_.substr(attribute.NameBegin, i - attribute.NameBegin);
        // Set before blanks are skipped, so a bare name keeps the end of its name here; both value
        // branches below overwrite it.
        attribute.ValueBegin = i;
        while (i < size && Is(in[i], kBlank)) ++i;
        if (i >= size) return Emit(THtmlTokenKind::Ignored, begin, size);
        // Blanks have been skipped, so "href = x" is one attribute. In "b c" the next byte is "c"
        // instead: "b" is stored without a value and the loop goes on with "c".
        if (in[i] == '=') {
            ++i;
            while (i < size && Is(in[i], kBlank)) ++i;
            if (i >= size) return Emit(THtmlTokenKind::Ignored, begin, size);
            attribute.HasValue = true;
            const char quote = in[i];
            if (quote == '"' || quote == '\'') {
                // Only the same quote ends the value, so "alt='a > b'" does not end the tag. If
                // that quote is missing, the tag takes the rest of the page.
                const void* close = std::memchr(in + i + 1, quote, size - i - 1);
                if (close == nullptr) return Emit(THtmlTokenKind::Ignored, begin, size);
                const size_t closeAt = static_cast<size_t>(static_cast<const char*>(close) - in);
                attribute.Quote = quote;
                attribute.ValueBegin = i + 1;
                attribute.Value = Input_.substr(i + 1, closeAt - i - 1);
                // No blank is required after the closing quote: a="1"b="2" gives two attributes.
                i = closeAt + 1;
            } else {
                // Unquoted; ">" right after "=" gives an empty value.
                attribute.ValueBegin = i;
                while (i < size && !Is(in[i], kUnquotedEnd)) ++i;
                if (i >= size) return Emit(THtmlTokenKind::Ignored, begin, size);
                attribute.Value = Input_.substr(attribute.ValueBegin, i - attribute.ValueBegin);
            }
        }
        // Past the limit attributes are still parsed, only not stored, so the end of the tag is
        // found correctly.
        if (Attributes_.size() < MaxAttributes) Attributes_.push_back(attribute);
    }
    const THtmlTokenKind kind = endTag ? THtmlTokenKind::EndTag : THtmlTokenKind::StartTag;
    Emit(kind, begin, i);
    Token_.Name = Input_.substr(nameBegin, nameEnd - nameBegin);
    Token_.Tag = LookupHtmlTag(Token_.Name);
    Token_.SelfClosing = selfClosing;
    // A view of the member vector, not a copy, which is why a token's attributes last only until
    // the next one is read.
    Token_.Attributes = Attributes_;
    // The content of a raw-text element follows its start tag even when the
    // tag is written self-closing, as in a browser.
    if (!endTag && !RawTextName(Token_.Tag).empty()) RawElement_ = Token_.Tag;
}

// A comment ends at the first "-->" or "--!>" after "<!--"; the dashes of
// "<!--" may serve as the "--" of "-->" ("<!-->" and "<!--->" are whole
// comments) but not of "--!>".
size_t THtmlTokenizer::CommentEnd(size_t begin) const {
    const char* in = Input_.data();
    const size_t size = Input_.size();
    // Starts at the first dash of "<!--", so in "<!-->" the pair at offset 2 is followed by ">"
    // and the comment ends at 5.
    size_t i = begin + 2;
    while (i < size) {
        const void* found = std::memchr(in + i, '-', size - i);
        if (found == nullptr) break;
        const size_t dash = static_cast<size_t>(static_cast<const char*>(found) - in);
        if (dash + 2 < size && in[dash + 1] == '-') {
            if (in[dash + 2] == '>') return dash + 3;
            // The lower bound on `dash` stops the opener's own dashes from counting: "<!--!> a
            // --!>" ends at the second "!>", not the first.
            if (in[dash + 2] == '!' && dash >= begin + 4 && dash + 3 < size && in[dash + 3] == '>') return dash + 4;
        }
        // Moves on by one dash, not two, so pairs may overlap: in "<!--a--->" the pair at 5 fails
        // on a third dash and the pair at 6 ends the comment.
        i = dash + 1;
    }
    return size;
}

size_t THtmlTokenizer::UntilByte(size_t from, char byte) const {
    // `from` can equal the size when the input ends right after an opener. The result, here and in
    // UntilText, is the offset just past the terminator.
    if (from >= Input_.size()) return Input_.size();
    const void* found = std::memchr(Input_.data() + from, byte, Input_.size() - from);
    if (found == nullptr) return Input_.size();
    return static_cast<size_t>(static_cast<const char*>(found) - Input_.data()) + 1;
}

size_t THtmlTokenizer::UntilText(size_t from, std::string_view terminator) const {
    if (from >= Input_.size()) return Input_.size();
    const size_t at = Input_.find(terminator, from);
    return at == std::string_view::npos ? Input_.size() : at + terminator.size();
}

bool THtmlTokenizer::IsClosingTag(size_t at, std::string_view lowerName) const {
    // The byte after the name must exist, which also keeps the reads below in range. "</title" at
    // the very end of the input is therefore content, and so is "</titles>", whose next byte is no
    // delimiter. The caller has already found "<" at `at`.
    const size_t delimiter = at + 2 + lowerName.size();
    if (delimiter >= Input_.size()) return false;
    if (Input_[at + 1] != '/') return false;
    if (!HtmlNameIs(Input_.substr(at + 2, lowerName.size()), lowerName)) return false;
    return Is(Input_[delimiter], kTagNameEnd);
}

// Returns the offset of the "<" of the end tag, not the one after it, so the end tag becomes a
// token of its own. Plaintext has no end tag, and any other element without one runs to the end of
// the input.
size_t THtmlTokenizer::RawTextEnd(size_t from, THtmlTag element) const {
    if (element == THtmlTag::Plaintext) return Input_.size();
    if (element == THtmlTag::Script) return ScriptEnd(from);
    const std::string_view name = RawTextName(element);
    const char* in = Input_.data();
    const size_t size = Input_.size();
    size_t i = from;
    while (i < size) {
        const void* found = std::memchr(in + i, '<', size - i);
        if (found == nullptr) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(found) - in);
        if (IsClosingTag(at, name)) return at;
        i = at + 1;
    }
    return size;
}

// Script content ends at "</script" followed by a blank, "/" or ">", except
// inside "<!-- ... -->" where a nested "<script ...>" hides the next
// "</script>" (the escaped and double-escaped script states of HTML5).
size_t THtmlTokenizer::ScriptEnd(size_t from) const {
    // In "<!--<script></script></script>" the opener leads to Escaped, the nested tag to
    // DoubleEscaped, the first "</script>" back to Escaped, and the second one ends the content.
    enum class TMode { Normal, Escaped, DoubleEscaped };
    const char* in = Input_.data();
    const size_t size = Input_.size();
    TMode mode = TMode::Normal;
    int dashes = 0;  // length of the run of "-" just read, in the escaped modes
    size_t i = from;
    while (i < size) {
        if (mode == TMode::Normal) {
            const void* found = std::memchr(in + i, '<', size - i);
            if (found == nullptr) return size;
            i = static_cast<size_t>(static_cast<const char*>(found) - in);
            if (IsClosingTag(i, "script")) return i;
            if (Input_.compare(i, 4, "<!--") == 0) {
                mode = TMode::Escaped;
                // The opener's own dashes count, so "<!-->" returns to Normal at once.
                dashes = 2;
                i += 4;
            } else {
                ++i;
            }
            continue;
        }
        const char c = in[i];
        if (c == '-') {
            ++dashes;
            ++i;
            continue;
        }
        // Two or more dashes must stand directly before ">", as any other byte resets the count.
        // "--!>" therefore does not end the escaped part, although it ends an ordinary comment.
        if (c == '>' && dashes >= 2) {
            mode = TMode::Normal;
        } else if (c == '<') {
            if (mode == TMode::Escaped) {
                // Being inside "<!--" alone does not protect an end tag: the content ends here
                // unless a nested "<script" came first.
                if (IsClosingTag(i, "script")) return i;
                // Seven bytes are "<script". The delimiter check keeps "<scripts>" from counting
                // as a nested tag, and the scan resumes on the delimiter itself.
                const size_t delimiter = i + 7;
                if (delimiter < size && StartsWithNoCase(Input_, i + 1, "script") && Is(in[delimiter], kTagNameEnd)) {
                    mode = TMode::DoubleEscaped;
                    i = delimiter;
                    dashes = 0;
                    continue;
                }
            } else if (IsClosingTag(i, "script")) {
                mode = TMode::Escaped;
                i += 8;
                dashes = 0;
                continue;
            }
        }
        dashes = 0;
        ++i;
    }
    // Without an end tag the whole rest of the page is script content, whatever the mode.
    return size;
}

}  // namespace tessarine
