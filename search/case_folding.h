// Unicode case folding of UTF-8 text for matching without regard to case:
// the full folding of the Unicode standard ("ÉTÉ" and "été" fold alike, so
// do "Σ", "σ" and the final "ς", and "ß" folds to "ss"). Invalid UTF-8 bytes
// are kept as they are. Plain functions, safe from any thread; the folding
// table is built once, on first use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessarine {

// Folding never takes more than this many bytes per byte of the text.
inline constexpr size_t kMaxFoldGrowth = 3;

// Writes the case folding of `text` to `out`, which has room for
// kMaxFoldGrowth * text.size() bytes; returns the number of bytes written.
size_t FoldCaseInto(char* out, std::string_view text);

// Appends the case folding of `text` to `out`.
void AppendCaseFolded(std::string& out, std::string_view text);

inline std::string CaseFolded(std::string_view text) {
    std::string out;
    AppendCaseFolded(out, text);
    return out;
}

// The offset in `text` of the character whose folded form holds byte
// `foldedOffset` of CaseFolded(text); text.size() past its end.
size_t UnfoldedOffset(std::string_view text, size_t foldedOffset);

}  // namespace tessarine
