// The visible text and the title of an HTML page, as the content search
// reads them. The page, already in UTF-8, goes through our tokenizer once:
// - text pieces (and the content of title, textarea, xmp and plaintext) are
//   visible text, with character references decoded;
// - tags, attributes, comments, declarations, scripts and styles are not;
// - every run of white space (NBSP and control characters included) becomes
//   one blank, and so does every tag that starts a block, cell or line, so
//   words never run together across them; the text starts and ends with no
//   blank;
// - the title is the text of the first title element, its white space
//   folded the same way.
// The text remembers where each piece ends, for the snippet of a match.
//
// A TPageText is reused from page to page (its buffers stay allocated); it
// belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

// `text` (UTF-8) with its white space folded as in the visible text: runs of
// blanks, control characters and no-break spaces become one blank, and none
// is left at either end.
std::string FoldBlanks(std::string_view text);

struct TPageTextOptions {
    bool Text = true;   // collect the visible text
    bool Title = true;  // collect the title
};

class TPageText {
public:
    // Replaces the text and title with those of `page` (UTF-8).
    void Extract(std::string_view page, TPageTextOptions options = {});

    std::string_view Text() const { return std::string_view(Buffer_.get(), Size_); }
    const std::string& Title() const { return Title_; }
    // The end of the text piece that holds byte `offset` of Text() (without
    // the blank that may follow it); Text().size() past the last piece.
    size_t PieceEnd(size_t offset) const;

private:
    // The text, in a buffer as large as the largest page so far.
    std::unique_ptr<char[]> Buffer_;
    size_t Capacity_ = 0;
    size_t Size_ = 0;
    std::string Title_;
    std::vector<size_t> PieceEnds_;
};

}  // namespace tessarine
