/*
 * Builds the stored body of a page by copying the input in order and putting new values where
 * edits ask for them. Written_ is the cursor shared by the writer's methods: CopyInputTo moves it
 * forward while copying, and a replaced range moves it past the old bytes without copying them.
 * Values are kept as a list of text ranges and placeholder numbers and are escaped when they are
 * written.
 */
#include "engine/html_writer.h"

#include <stdexcept>

#include "engine/html_references.h"

namespace tessarine {

void THtmlAttributeValue::Clear() {
    Text_.clear();
    Parts_.clear();
}

void THtmlAttributeValue::AppendText(std::string_view text) {
    if (text.empty()) return;
    const size_t begin = Text_.size();
    Text_.append(text);
    // Offsets, not views: a later append may move Text_ to a new buffer.
    Parts_.push_back({begin, Text_.size(), std::string::npos});
}

void THtmlAttributeValue::AppendPlaceholder(size_t index) { Parts_.push_back({0, 0, index}); }

char THtmlAttributeValue::Quote() const {
    if (Text_.find('"') == std::string::npos) return '"';
    return Text_.find('\'') == std::string::npos ? '\'' : '"';
}

void THtmlAttributeValue::WriteTo(TStoredTextWriter& out, std::string& scratch) const {
    // Chosen once for the whole value, since each text part is escaped for the same surrounding
    // quotes.
    const char quote = Quote();
    out.AppendPage(quote);
    for (const TPart& part : Parts_) {
        if (part.Placeholder != std::string::npos) {
            out.AppendPlaceholder(part.Placeholder);
            continue;
        }
        scratch.clear();
        AppendHtmlAttributeText(scratch, std::string_view(Text_).substr(part.Begin, part.End - part.Begin), quote);
        out.AppendPage(scratch);
    }
    out.AppendPage(quote);
}

void THtmlWriter::CopyInputTo(size_t offset) {
    // Going back would write input twice, so tags or ranges out of order throw before anything is
    // copied.
    if (offset < Written_ || offset > Input_.size()) throw std::logic_error("THtmlWriter: tokens out of order");
    Out_.AppendPage(Input_.substr(Written_, offset - Written_));
    Written_ = offset;
}

void THtmlWriter::WriteTag(const THtmlToken& tag, std::span<const THtmlAttributeEdit> edits) {
    CopyInputTo(tag.Begin);
    for (const THtmlAttributeEdit& edit : edits) {
        if (edit.Attribute >= tag.Attributes.size()) throw std::out_of_range("THtmlWriter: no such attribute");
        const THtmlAttribute& attribute = tag.Attributes[edit.Attribute];
        if (!attribute.HasValue) {
            CopyInputTo(attribute.NameEnd());
            Out_.AppendPage('=');
        } else {
            // A quoted value is replaced together with its quotes.
            const size_t quotes = attribute.Quote != 0 ? 1 : 0;
            CopyInputTo(attribute.ValueBegin - quotes);
            // Skips the old value: for "<a href='x' id=1>" the copy stops at 8 and goes on from
            // 11, so " id=1>" follows the new value.
            Written_ = attribute.ValueEnd() + quotes;
        }
        edit.Value->WriteTo(Out_, Scratch_);
    }
    CopyInputTo(tag.End());
}

void THtmlWriter::Replace(size_t begin, size_t end, const std::function<void(TStoredTextWriter&)>& write) {
    CopyInputTo(begin);
    if (end < begin || end > Input_.size()) throw std::logic_error("THtmlWriter: range out of the input");
    write(Out_);
    Written_ = end;
}

void THtmlWriter::Finish() { CopyInputTo(Input_.size()); }

}  // namespace tessarine
