#include "search/case_folding.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "search/html_text.h"

namespace tessarine {
namespace {

// Folded forms of the Basic Multilingual Plane, looked up per character
// (ICU's string folding costs a call and two conversions per character,
// which dominated the search of non-Latin pages). An entry is the folded
// code point, or kMulti + the index of a folded form of several characters
// (UTF-8) in Multi.
class TFoldTable {
public:
    static constexpr uint32_t kMulti = 0x80000000u;

    TFoldTable() : Single(0x10000) {
        for (uint32_t c = 0; c < 0x10000; ++c) {
            Single[c] = c;
            if (c < 0x80 || U_IS_SURROGATE(c)) continue;
            const std::u32string folded = FoldOne(static_cast<char32_t>(c));
            if (folded.size() == 1) {
                Single[c] = folded[0];
            } else {
                std::string bytes;
                for (char32_t f : folded) AppendUTF8(bytes, f);
                Single[c] = kMulti | static_cast<uint32_t>(Multi.size());
                Multi.push_back(std::move(bytes));
            }
        }
    }

    // The full folding of one character through ICU.
    static std::u32string FoldOne(char32_t c) {
        std::array<UChar, 2> source{};
        int32_t length = 0;
        U16_APPEND_UNSAFE(source.data(), length, c);
        std::array<UChar, 8> folded{};
        UErrorCode error = U_ZERO_ERROR;
        const int32_t count = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), source.data(), length,
                                            U_FOLD_CASE_DEFAULT, &error);
        if (U_FAILURE(error)) return std::u32string(1, c);
        std::u32string out;
        for (int32_t i = 0; i < count;) {
            UChar32 f;
            U16_NEXT(folded.data(), i, count, f);
            out.push_back(static_cast<char32_t>(f));
        }
        return out;
    }

    std::vector<uint32_t> Single;
    std::vector<std::string> Multi;
};

const TFoldTable& FoldTable() {
    static const TFoldTable table;
    return table;
}

constexpr std::array<char, 128> kAsciiLower = [] {
    std::array<char, 128> table{};
    for (int c = 0; c < 128; ++c) table[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return table;
}();

inline char* WriteUTF8(char* out, char32_t c) {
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

// Eight ASCII bytes lower-cased at once: a byte gets 0x20 added when it lies
// in 'A'..'Z' (no sum carries into the next byte, every byte being below 0x80).
inline uint64_t AsciiLower8(uint64_t word) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t atLeastA = word + 0x3F3F3F3F3F3F3F3Full;  // 'A' + 0x3F = 0x80
    const uint64_t aboveZ = word + 0x2525252525252525ull;    // '[' + 0x25 = 0x80
    return word | (((atLeastA & ~aboveZ) & kHigh) >> 2);
}

// Writes the folding of the character at text[at] to `out`; returns the end
// of what was written and sets `taken` to the character's length in `text`.
inline char* FoldCharacter(char* out, std::string_view text, size_t at, size_t& taken, const TFoldTable& table) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        taken = 1;
        *out = kAsciiLower[byte];
        return out + 1;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    auto i = static_cast<int32_t>(at);
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    taken = static_cast<size_t>(i) - at;
    if (c < 0) {
        std::memcpy(out, text.data() + at, taken);
        return out + taken;
    }
    if (c < 0x10000) {
        const uint32_t entry = table.Single[static_cast<uint32_t>(c)];
        if ((entry & TFoldTable::kMulti) == 0) return WriteUTF8(out, entry);
        const std::string& multi = table.Multi[entry & ~TFoldTable::kMulti];
        std::memcpy(out, multi.data(), multi.size());
        return out + multi.size();
    }
    for (char32_t f : TFoldTable::FoldOne(static_cast<char32_t>(c))) out = WriteUTF8(out, f);
    return out;
}

}  // namespace

size_t FoldCaseInto(char* out, std::string_view text) {
    const TFoldTable& table = FoldTable();
    char* const start = out;
    const size_t size = text.size();
    for (size_t at = 0; at < size;) {
        // Runs of ASCII go eight bytes at a time.
        while (size - at >= 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + at, 8);
            if ((word & 0x8080808080808080ull) != 0) break;
            word = AsciiLower8(word);
            std::memcpy(out, &word, 8);
            out += 8;
            at += 8;
        }
        if (at == size) break;
        size_t taken = 0;
        out = FoldCharacter(out, text, at, taken, table);
        at += taken;
    }
    return static_cast<size_t>(out - start);
}

void AppendCaseFolded(std::string& out, std::string_view text) {
    const size_t before = out.size();
    out.resize(before + text.size() * kMaxFoldGrowth);
    out.resize(before + FoldCaseInto(out.data() + before, text));
}

size_t UnfoldedOffset(std::string_view text, size_t foldedOffset) {
    const TFoldTable& table = FoldTable();
    std::array<char, 32> scratch;
    size_t folded = 0;
    for (size_t at = 0; at < text.size();) {
        size_t taken = 0;
        folded += static_cast<size_t>(FoldCharacter(scratch.data(), text, at, taken, table) - scratch.data());
        if (folded > foldedOffset) return at;
        at += taken;
    }
    return text.size();
}

}  // namespace tessarine
