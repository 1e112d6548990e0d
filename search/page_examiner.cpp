/*
 * Reduces a stored page to its visible text and looks a term up in it. The constructor prepares
 * the needle once; Examine then restores, decodes and extracts each page into Text_, and Find
 * returns a byte offset into that unfolded text, from which the snippet is cut. The buffers are
 * reused by the next page, so a match holds its own strings.
 */
#include "search/page_examiner.h"

#include <string.h>

#include <algorithm>

#include "engine/stored_page.h"
#include "search/case_folding.h"

namespace tessarine {

std::string SnippetOf(std::string_view text, size_t begin, size_t end, size_t maxCharacters) {
    end = std::min(end, text.size());
    // begin is limited by the already limited end, so the lengths below cannot wrap: "abc" with 1
    // and 99 becomes 1 and 3, giving "bc".
    begin = std::min(begin, end);
    while (end > begin && text[end - 1] == ' ') --end;
    size_t at = begin;
    for (size_t count = 0; at < end && count < maxCharacters; ++count) {
        ++at;
        // Continuation bytes belong to the character before them.
        while (at < end && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return std::string(text.substr(begin, at - begin));
}

TPageExaminer::TPageExaminer(std::string_view term, bool caseSensitive, TPageTextOptions options)
    : CaseSensitive_(caseSensitive), Options_(options) {
    const std::string blanksFolded = FoldBlanks(term);
    // The needle must be folded as Find folds the text, since memmem compares plain bytes.
    Needle_ = CaseSensitive_ ? blanksFolded : CaseFolded(blanksFolded);
}

size_t TPageExaminer::Find() {
    const std::string_view text = Text_.Text();
    if (Needle_.empty()) return std::string::npos;
    std::string_view haystack = text;
    if (!CaseSensitive_) {
        const size_t needed = text.size() * kMaxFoldGrowth;
        if (needed > FoldedCapacity_) {
            // At least doubles, so slowly growing pages do not reallocate each time: capacity 300
            // with 400 needed becomes 600.
            FoldedCapacity_ = std::max(needed, FoldedCapacity_ * 2);
            Folded_ = std::make_unique_for_overwrite<char[]>(FoldedCapacity_);
        }
        haystack = std::string_view(Folded_.get(), FoldCaseInto(Folded_.get(), text));
    }
    // glibc's memmem is much faster here than a generic searcher.
    const void* found = ::memmem(haystack.data(), haystack.size(), Needle_.data(), Needle_.size());
    if (found == nullptr) return std::string::npos;
    const auto offset = static_cast<size_t>(static_cast<const char*>(found) - haystack.data());
    // Folding can change lengths, so a folded offset is not one into the text: "aßb" folds to
    // "assb", where offset 2 leads back to byte 1.
    return CaseSensitive_ ? offset : UnfoldedOffset(text, offset);
}

std::optional<TPageMatch> TPageExaminer::Examine(std::string_view stored, std::string_view contentType) {
    if (Needle_.empty()) return std::nullopt;
    // The placeholders stand in attribute values, which are never searched,
    // so they may as well vanish.
    const TStoredPage parts = ReadStoredPage(stored);
    const std::string page = parts.Render([](size_t) { return std::string_view(); }, TPlaceholderEscape::None);
    Text_.Extract(Decoder_.DecodePage(page, contentType, Decoded_), Options_);
    const size_t at = Find();
    if (at == std::string::npos) return std::nullopt;
    TPageMatch match;
    match.Title = Text_.Title().empty() ? std::string(kNoTitle) : Text_.Title();
    match.Snippet = SnippetOf(Text_.Text(), at, Text_.PieceEnd(at));
    return match;
}

}  // namespace tessarine
