// Writes a tokenized page back in the body encoding of the stored form, with
// chosen attribute values replaced. Everything not replaced is copied byte
// for byte from the input; a replaced value is written quoted.
//
// The writer does not need every token: it keeps the offset up to which the
// input has been written, and each rewritten tag (and Finish) first copies the
// input from there. Tokens that stay as they are cost nothing. One writer per
// page, used by one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/html_tokenizer.h"
#include "engine/stored_page.h"

namespace tessarine {

// A new attribute value: decoded text (as DecodeHtmlAttribute gives it) and
// placeholders, in order. The text is escaped for the attribute when written,
// so it reads back exactly as given.
class THtmlAttributeValue {
public:
    void Clear();
    void AppendText(std::string_view text);
    void AppendPlaceholder(size_t index);
    bool Empty() const { return Parts_.empty(); }
    // The quote the value is written with: '"' unless the text holds '"' and
    // no '\'' (then '\''); a value holding both gets '"' and "&quot;".
    char Quote() const;
    // Writes the value, quote characters included.
    void WriteTo(TStoredTextWriter& out, std::string& scratch) const;

private:
    struct TPart {
        size_t Begin;        // text: range in Text_
        size_t End;
        size_t Placeholder;  // npos for text
    };
    std::string Text_;
    std::vector<TPart> Parts_;
};

// One replaced attribute of a tag: the attribute's position in the token's
// Attributes, and its new value.
struct THtmlAttributeEdit {
    size_t Attribute;
    const THtmlAttributeValue* Value;
};

class THtmlWriter {
public:
    // `input` is the page the tokens come from; it must outlive the writer.
    THtmlWriter(std::string_view input, TStoredTextWriter& out) : Input_(input), Out_(out) {}
    THtmlWriter(const THtmlWriter&) = delete;
    THtmlWriter& operator=(const THtmlWriter&) = delete;

    // Writes the input up to the end of `tag` with the attributes in `edits`
    // given their new values. An attribute without value gains one
    // ("disabled" -> disabled="..."). Tags must come in input order; edits in
    // ascending attribute order, each attribute at most once.
    void WriteTag(const THtmlToken& tag, std::span<const THtmlAttributeEdit> edits);
    // Writes the input up to `begin`, then what `write` writes in place of
    // the input up to `end`. Ranges must come in input order, like tags.
    void Replace(size_t begin, size_t end, const std::function<void(TStoredTextWriter&)>& write);
    // Writes the rest of the input.
    void Finish();

private:
    void CopyInputTo(size_t offset);

    std::string_view Input_;
    TStoredTextWriter& Out_;
    size_t Written_ = 0;  // input bytes written so far
    std::string Scratch_;
};

}  // namespace tessarine
