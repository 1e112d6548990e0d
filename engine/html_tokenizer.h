// A streaming HTML tokenizer over a page held in memory. It splits the page
// into tokens the way an HTML5 tokenizer does (text, tags with attributes,
// comments, declarations, raw-text element content, cut-off junk), without
// building a tree and without changing a byte: every token is a byte range of
// the input, the tokens follow one another without gaps, and writing their
// bytes back in order gives the input. It works on bytes, so the page keeps
// its own character set; only ASCII is interpreted (names, quotes, blanks).
//
// The tokenizer allocates nothing per token: names and values are views into
// the input, and the attribute records of the current tag live in one vector
// that is reused. A tokenizer belongs to one thread at a time; the input must
// outlive it and every token it hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tessarine {

enum class THtmlTokenKind : uint8_t {
    Text,                   // character data between markup, "<" that starts no markup included
    RawText,                // content of script, style, textarea, title, xmp or plaintext
    StartTag,               // "<name ...>"
    EndTag,                 // "</name ...>"
    Comment,                // "<!-- ... -->"
    BogusComment,           // "<!...>" that is no comment, doctype or CDATA; "</ ...>" and the like
    ProcessingInstruction,  // "<?...>" (an HTML5 tokenizer reads it as a bogus comment)
    Doctype,                // "<!DOCTYPE ...>"
    CData,                  // "<![CDATA[ ... ]]>"
    Ignored,                // markup a browser drops: "</>" and a tag cut off by the end of the input
};

// The elements the tokenizer and the page analysis tell apart. Everything
// else is Unknown; its name is still in the token.
enum class THtmlTag : uint8_t {
    Unknown,
    A,
    Applet,
    Area,
    Base,
    BgSound,
    Body,
    Embed,
    Form,
    Frame,
    IFrame,
    Img,
    Input,
    Link,
    Meta,
    Object,
    Param,
    Script,
    Style,
    Table,
    Td,
    Textarea,
    Th,
    Title,
    Tr,
    Xmp,
    Plaintext,
};

// The tag of an element name, without regard to ASCII case.
THtmlTag LookupHtmlTag(std::string_view name);

// Whether `name` equals `lowerName` without regard to ASCII case. `lowerName`
// must be lower case; no string is built.
bool HtmlNameIs(std::string_view name, std::string_view lowerName);

// One attribute of a tag. Offsets count bytes from the start of the input.
struct THtmlAttribute {
    std::string_view Name;   // as written (case kept)
    std::string_view Value;  // as written: quotes excluded, character references not decoded
    size_t NameBegin = 0;
    size_t ValueBegin = 0;   // for an attribute without value: the end of its name
    char Quote = 0;          // '"' or '\'' for a quoted value, 0 otherwise
    bool HasValue = false;   // false for a bare name such as "disabled"

    size_t NameEnd() const { return NameBegin + Name.size(); }
    size_t ValueEnd() const { return ValueBegin + Value.size(); }
};

struct THtmlToken {
    THtmlTokenKind Kind = THtmlTokenKind::Text;
    THtmlTag Tag = THtmlTag::Unknown;  // start and end tags only
    std::string_view Name;             // element name as written; start and end tags only
    std::string_view Source;           // every byte of the token
    size_t Begin = 0;                  // offset of Source in the input
    bool SelfClosing = false;          // the tag ends with "/>"
    // Start and end tags: the attributes in page order, duplicates included
    // (a browser uses the first of several with the same name).
    std::span<const THtmlAttribute> Attributes;

    size_t End() const { return Begin + Source.size(); }
    bool IsTag() const { return Kind == THtmlTokenKind::StartTag || Kind == THtmlTokenKind::EndTag; }
    // The first attribute called `lowerName` (any case in the page), or nullptr.
    const THtmlAttribute* Find(std::string_view lowerName) const;
};

class THtmlTokenizer {
public:
    // A tag keeps at most this many attribute records; attributes after them
    // stay in the tag's bytes but are not reported. Bounds memory on hostile
    // pages; no real page comes near it.
    static constexpr size_t MaxAttributes = 4096;

    explicit THtmlTokenizer(std::string_view input) : Input_(input) {}
    THtmlTokenizer(const THtmlTokenizer&) = delete;
    THtmlTokenizer& operator=(const THtmlTokenizer&) = delete;

    // Reads the next token into Token(); false at the end of the input. The
    // previous token and its attributes are invalid afterwards.
    bool Next();
    const THtmlToken& Token() const { return Token_; }
    std::string_view Input() const { return Input_; }

private:
    void Emit(THtmlTokenKind kind, size_t begin, size_t end);
    // Offset of the first "<" at or after `from` that opens markup, or the end.
    size_t FindMarkup(size_t from) const;
    void ReadMarkup(size_t begin);
    void ReadTag(size_t begin, bool endTag);
    // End offsets of the markup that starts at `begin` (the input's size when
    // its terminator is missing).
    size_t CommentEnd(size_t begin) const;
    size_t UntilByte(size_t from, char byte) const;
    size_t UntilText(size_t from, std::string_view terminator) const;
    // Offset where the content of a raw-text element that starts at `from` ends.
    size_t RawTextEnd(size_t from, THtmlTag element) const;
    size_t ScriptEnd(size_t from) const;
    // Whether "</" + element name + a blank, "/" or ">" starts at `at`.
    bool IsClosingTag(size_t at, std::string_view lowerName) const;

    std::string_view Input_;
    size_t Pos_ = 0;
    // The element whose raw-text content comes next, Unknown when none.
    THtmlTag RawElement_ = THtmlTag::Unknown;
    THtmlToken Token_;
    std::vector<THtmlAttribute> Attributes_;
};

}  // namespace tessarine
