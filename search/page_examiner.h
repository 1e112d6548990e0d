// Examining one stored page for the content search: does its visible text
// hold the term, and if so, with which title and snippet.
//
// The page is read from its stored form (the link header is dropped and the
// escaped page bytes restored), decoded to UTF-8 by its own charset
// (search/charset_decoder.h), reduced to its visible text and title
// (search/page_text.h) and searched for the term without regard to case
// (Unicode case folding, search/case_folding.h) or, on request, exactly.
// White space in the term is folded as in the text, so "big   cat" finds
// "big cat" whatever the page's line breaks.
//
// A TPageExaminer keeps its buffers and converters from page to page; it
// belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "search/charset_decoder.h"
#include "search/page_text.h"

namespace tessarine {

// A snippet holds at most this many characters (code points).
inline constexpr size_t kSnippetCharacters = 250;
// The title of a hit on a page without one.
inline constexpr std::string_view kNoTitle = "no title";

struct TPageMatch {
    std::string Title;    // the page's title, or "no title"
    std::string Snippet;  // from the match to the end of its text piece, at most kSnippetCharacters
};

// The text from `begin` to `end` (byte offsets of valid UTF-8) without a
// trailing blank, cut to its first `maxCharacters` characters.
std::string SnippetOf(std::string_view text, size_t begin, size_t end, size_t maxCharacters = kSnippetCharacters);

class TPageExaminer {
public:
    // An empty term (or one of blanks only) matches nothing.
    TPageExaminer(std::string_view term, bool caseSensitive, TPageTextOptions options = {});
    TPageExaminer(const TPageExaminer&) = delete;
    TPageExaminer& operator=(const TPageExaminer&) = delete;

    // `stored`: the bytes the project keeps for the page (the stored form, or
    // plain HTML); `contentType`: the link's stored content type, whose
    // charset is used when the page declares none. Throws only on failures
    // of the machine (out of memory).
    std::optional<TPageMatch> Examine(std::string_view stored, std::string_view contentType);

    // The term as it is looked for (blanks folded; case-folded unless case
    // sensitive).
    const std::string& Needle() const { return Needle_; }

private:
    // Offset of the needle in Text_.Text(), or npos.
    size_t Find();

    const bool CaseSensitive_;
    const TPageTextOptions Options_;
    std::string Needle_;
    TCharsetDecoder Decoder_;
    TPageText Text_;
    std::string Decoded_;
    // The folded text (kMaxFoldGrowth bytes per byte of text), kept from page to page.
    std::unique_ptr<char[]> Folded_;
    size_t FoldedCapacity_ = 0;
};

}  // namespace tessarine
