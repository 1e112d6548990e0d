// libFuzzer target: examining any bytes as a stored page, under a content
// type and a term taken from the input. Whatever the bytes, the title and the
// snippet are valid UTF-8, the snippet holds at most 250 characters, and a
// term found case-sensitively is found without regard to case as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "search/charset_decoder.h"
#include "search/page_examiner.h"

namespace {

using namespace tessarine;

void Check(bool condition) {
    if (!condition) std::abort();
}

size_t Characters(std::string_view text) {
    size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kContentTypes[] = {"text/html", "text/html; charset=utf-8",
                                                "text/html; charset=windows-1251", "text/html; charset=shift_jis",
                                                "text/html; charset=utf-16le", "text/html; charset=bogus"};
    if (size < 2) return 0;
    const std::string_view contentType = kContentTypes[data[0] % 6];
    const size_t termLength = std::min<size_t>(data[1] % 8, size - 2);
    const std::string_view term(reinterpret_cast<const char*>(data) + 2, termLength);
    const std::string_view page(reinterpret_cast<const char*>(data) + 2 + termLength, size - 2 - termLength);

    TPageExaminer folding(term, false);
    const std::optional<TPageMatch> match = folding.Examine(page, contentType);
    if (match) {
        Check(IsValidUTF8(match->Title) && IsValidUTF8(match->Snippet));
        Check(Characters(match->Snippet) <= kSnippetCharacters);
        Check(!match->Title.empty());
    }
    TPageExaminer exact(term, true);
    if (IsValidUTF8(term) && exact.Examine(page, contentType)) Check(match.has_value());
    return 0;
}
