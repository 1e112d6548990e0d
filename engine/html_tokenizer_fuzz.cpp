// libFuzzer target: the tokenizer on any bytes, with the writer's round trip
// as the invariant. Written back unchanged, a page gives its bytes again;
// with attribute values replaced, the page reads back as the same tokens in
// which only those values differ, each reading back as the value written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/html_references.h"
#include "engine/html_tokenizer.h"
#include "engine/html_writer.h"
#include "engine/stored_page.h"

namespace {

using namespace tessarine;

// Aborts rather than asserting, so a broken invariant stops the run as a crash on that input even
// in builds with NDEBUG.
void Check(bool condition) {
    if (!condition) std::abort();
}

// One replaced attribute value. Entries are appended in token order and, within a token, in
// attribute order, which lets the comparison pass walk them with a single cursor.
struct TEdit {
    size_t Token;
    size_t Attribute;
    std::string Expected;  // the value as it must read back
};

void CheckUnchangedRoundTrip(std::string_view input) {
    THtmlTokenizer tokenizer(input);
    size_t at = 0;
    while (tokenizer.Next()) {
        const THtmlToken& token = tokenizer.Token();
        // An empty token would let the loop spin without reaching the end; a gap or overlap would
        // show up as Begin differing from the end of the token before.
        Check(token.Begin == at && !token.Source.empty());
        for (const THtmlAttribute& attribute : token.Attributes) {
            Check(attribute.NameBegin >= token.Begin && attribute.ValueEnd() <= token.End());
            Check(input.substr(attribute.ValueBegin, attribute.Value.size()) == attribute.Value);
        }
        at = token.End();
    }
    Check(at == input.size());
    std::string body;
    TStoredTextWriter out(body);
    THtmlWriter writer(input, out);
    writer.Finish();
    // The body is in the stored encoding, in which some page bytes may be written differently, so
    // it is rendered with no placeholders before it is compared.
    Check(RenderStoredBody(body, 0, {}) == input);
}

void CheckRewrittenRoundTrip(std::string_view input) {
    std::string body;
    TStoredTextWriter out(body);
    THtmlWriter writer(input, out);
    THtmlTokenizer tokenizer(input);
    std::vector<TEdit> expected;
    std::vector<THtmlAttributeValue> values;
    std::vector<THtmlAttributeEdit> edits;
    size_t placeholders = 0;
    size_t tokenIndex = 0;
    for (; tokenizer.Next(); ++tokenIndex) {
        const THtmlToken& token = tokenizer.Token();
        if (token.Kind != THtmlTokenKind::StartTag) continue;
        // edits holds pointers into values, so values gets its size before the first pointer is
        // taken and is left alone until WriteTag has returned.
        values.resize(token.Attributes.size());
        edits.clear();
        for (size_t i = 0; i < token.Attributes.size(); ++i) {
            // Leaves some attributes as they are, in a pattern that shifts from token to token:
            // token 0 skips attributes 1 and 4, token 1 skips 0 and 3.
            if ((i + tokenIndex) % 3 == 1) continue;
            // New text: a slice of the page itself, so every odd byte shows up.
            const std::string_view text = input.substr(token.Begin, (i * 7 + tokenIndex) % 13);
            // Attribute 2 of token 3 takes (14 + 3) % 13 = 4 bytes; a length of 0 gives an empty
            // text. substr cuts the slice at the end of the page.
            THtmlAttributeValue& value = values[i];
            value.Clear();
            std::string reads;
            if (i % 2 == 0) {
                value.AppendPlaceholder(placeholders);
                reads += "L" + std::to_string(placeholders++);
            }
            value.AppendText(text);
            reads += text;
            edits.push_back({i, &value});
            expected.push_back({tokenIndex, i, reads});
        }
        // A tag without edits need not be written: the next WriteTag or Finish copies it along.
        if (!edits.empty()) writer.WriteTag(token, edits);
    }
    writer.Finish();
    std::vector<std::string> names(placeholders);
    for (size_t i = 0; i < placeholders; ++i) names[i] = "L" + std::to_string(i);
    const std::string output =
        RenderStoredBody(body, placeholders, [&](size_t index) -> std::string_view { return names[index]; });

    THtmlTokenizer before(input);
    THtmlTokenizer after(output);
    std::string scratch;
    size_t next = 0;
    for (size_t index = 0; before.Next(); ++index) {
        Check(after.Next());
        const THtmlToken& a = before.Token();
        const THtmlToken& b = after.Token();
        Check(a.Kind == b.Kind);
        if (a.Kind != THtmlTokenKind::StartTag) {
            Check(a.Source == b.Source);
            continue;
        }
        Check(a.Name == b.Name && a.SelfClosing == b.SelfClosing && a.Attributes.size() == b.Attributes.size());
        for (size_t i = 0; i < a.Attributes.size(); ++i) {
            Check(a.Attributes[i].Name == b.Attributes[i].Name);
            // next points at the first edit not yet met; an attribute that is not that edit must
            // have kept its value bytes and its quote.
            if (next < expected.size() && expected[next].Token == index && expected[next].Attribute == i) {
                Check(DecodeHtmlAttribute(b.Attributes[i].Value, scratch) == expected[next].Expected);
                ++next;
            } else {
                Check(a.Attributes[i].Value == b.Attributes[i].Value && a.Attributes[i].Quote == b.Attributes[i].Quote);
            }
        }
    }
    Check(!after.Next());
    // An edit left over would mean its attribute was not met again on reading back.
    Check(next == expected.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckUnchangedRoundTrip(input);
    CheckRewrittenRoundTrip(input);
    return 0;
}
