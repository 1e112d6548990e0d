#include "search/page_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/html_tokenizer.h"
#include "search/html_text.h"

namespace tessarine {
namespace {

// Byte classes of the text writer.
constexpr uint8_t kBlank = 1;       // a blank or control character
constexpr uint8_t kMaybeSpace = 2;  // the first byte of U+00A0 (and of other characters)
constexpr uint8_t kReference = 4;   // "&"
constexpr uint8_t kAnySpecial = kBlank | kMaybeSpace | kReference;

constexpr size_t kWriteSlack = 8;

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The high bit of every byte of `word` that is a blank or control character,
// a 0xC2 or (with `references`) a "&". Only the lowest flag is exact (a
// borrow may flag bytes above it), and only the lowest is used.
inline uint64_t SpecialBytes(uint64_t word, bool references) {
    const uint64_t control = (word - 0x21 * kEveryByte) & ~word & kHighBits;
    const uint64_t c2 = word ^ (0xC2 * kEveryByte);
    uint64_t special = control | ((c2 - kEveryByte) & ~c2 & kHighBits);
    if (references) {
        const uint64_t amp = word ^ ('&' * kEveryByte);
        special |= (amp - kEveryByte) & ~amp & kHighBits;
    }
    return special;
}

constexpr std::array<uint8_t, 256> kByteClass = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c <= ' '; ++c) table[c] = kBlank;
    table[0xC2] = kMaybeSpace;
    table['&'] = kReference;
    return table;
}();

// Writes text folding white space: a run of blanks becomes one blank,
// written only once a visible character follows (so the text never starts or
// ends with a blank, nor holds two in a row). The output has room for every
// byte given: decoded text is never longer than its source, and a blank is
// written only for at least one byte of source (a blank, a tag) not copied.
// Eight bytes are stored at a time, so the output needs kWriteSlack bytes
// more than that.
class TBlankFoldingWriter {
public:
    explicit TBlankFoldingWriter(char* out) : Start_(out), Out_(out) {}

    void Blank() { PendingBlank_ = true; }
    size_t Size() const { return static_cast<size_t>(Out_ - Start_); }

    // `raw` is UTF-8 page text; references are decoded when `references`.
    void Append(std::string_view raw, bool references) {
        const char* in = raw.data();
        const char* const end = in + raw.size();
        char* out = Out_;
        bool pending = PendingBlank_;
        const auto settle = [&] {
            if (pending) {
                if (out != Start_) *out++ = ' ';
                pending = false;
            }
        };
        while (in < end) {
            // Eight bytes at a time up to the next byte that needs a look
            // (the output has room for the whole word; only the part before
            // that byte counts).
            if (end - in >= 8) {
                uint64_t word;
                std::memcpy(&word, in, 8);
                const uint64_t special = SpecialBytes(word, references);
                const size_t plain = special == 0 ? 8 : static_cast<size_t>(std::countr_zero(special)) / 8;
                if (plain > 0) {
                    settle();
                    std::memcpy(out, &word, 8);
                    out += plain;
                    in += plain;
                    continue;
                }
            }
            const auto c = static_cast<unsigned char>(*in);
            const uint8_t kind = kByteClass[c] & (references ? kAnySpecial : kAnySpecial & ~kReference);
            char32_t codePoint = 0;
            size_t length = 0;
            if ((kind & kBlank) != 0) {
                codePoint = ' ';
                length = 1;
            } else if ((kind & kMaybeSpace) != 0 && end - in >= 2 && static_cast<unsigned char>(in[1]) == 0xA0) {
                codePoint = 0xA0;
                length = 2;
            } else if ((kind & kReference) != 0) {
                length = DecodeHtmlTextReference(std::string_view(in, static_cast<size_t>(end - in)), codePoint);
            }
            if (length == 0) {
                // An ordinary byte (of a tail shorter than eight), or a "&"
                // that starts no reference.
                settle();
                *out++ = static_cast<char>(c);
                ++in;
                continue;
            }
            in += length;
            if (codePoint <= ' ' || codePoint == 0xA0) {
                pending = true;
                continue;
            }
            settle();
            out = WriteCodePoint(out, codePoint);
        }
        Out_ = out;
        PendingBlank_ = pending;
    }

private:
    static char* WriteCodePoint(char* out, char32_t c) {
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    }

    char* const Start_;
    char* Out_;
    bool PendingBlank_ = false;
};

// `raw` with its white space folded and, with `references`, its character
// references decoded.
std::string FoldedText(std::string_view raw, bool references) {
    std::string out(raw.size() + kWriteSlack, '\0');
    TBlankFoldingWriter writer(out.data());
    writer.Append(raw, references);
    out.resize(writer.Size());
    return out;
}

}  // namespace

std::string FoldBlanks(std::string_view text) { return FoldedText(text, false); }

void TPageText::Extract(std::string_view page, TPageTextOptions options) {
    Title_.clear();
    PieceEnds_.clear();
    Size_ = 0;
    if (page.size() + kWriteSlack > Capacity_) {
        Capacity_ = std::max(page.size() + kWriteSlack, Capacity_ * 2);
        Buffer_ = std::make_unique_for_overwrite<char[]>(Capacity_);
    }
    TBlankFoldingWriter text(Buffer_.get());
    bool haveTitle = false;
    // The element whose raw text comes next (the tokenizer reports it as the
    // token after the start tag).
    THtmlTag rawElement = THtmlTag::Unknown;
    THtmlTokenizer tokenizer(page);
    const auto addPiece = [&](std::string_view raw, bool references) {
        if (!options.Text) return;
        const size_t before = text.Size();
        text.Append(raw, references);
        if (text.Size() != before) PieceEnds_.push_back(text.Size());
    };
    while (tokenizer.Next()) {
        const THtmlToken& token = tokenizer.Token();
        switch (token.Kind) {
            case THtmlTokenKind::Text:
                addPiece(token.Source, true);
                break;
            case THtmlTokenKind::RawText:
                if (rawElement == THtmlTag::Title) {
                    if (options.Title && !haveTitle) {
                        Title_ = FoldedText(token.Source, true);
                        haveTitle = true;
                    }
                    addPiece(token.Source, true);
                } else if (rawElement == THtmlTag::Textarea) {
                    addPiece(token.Source, true);
                } else if (rawElement == THtmlTag::Xmp || rawElement == THtmlTag::Plaintext) {
                    addPiece(token.Source, false);
                }
                break;
            case THtmlTokenKind::StartTag:
            case THtmlTokenKind::EndTag:
                if (BreaksTextFlow(token.Name)) text.Blank();
                break;
            default:
                break;
        }
        rawElement = token.Kind == THtmlTokenKind::StartTag ? token.Tag : THtmlTag::Unknown;
    }
    Size_ = text.Size();
}

size_t TPageText::PieceEnd(size_t offset) const {
    const auto found = std::upper_bound(PieceEnds_.begin(), PieceEnds_.end(), offset);
    return found == PieceEnds_.end() ? Size_ : *found;
}

}  // namespace tessarine
