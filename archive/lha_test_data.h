// Deterministic test inputs for the LHA codec tests: text that compresses
// like web pages, random bytes that do not compress, and mixtures.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace tessarine::lha_test {

inline std::string RandomBytes(size_t size, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// Markup-like text: tags and words from a small vocabulary, with numbers.
inline std::string HtmlLikeText(size_t size, uint32_t seed = 2) {
    static const char* const kWords[] = {"<p>", "</p>", "<a href=\"", "\">", "</a>", "the", "archive", "member",
                                         "window", "match", "<div class=\"section\">", "</div>", "of", "and",
                                         "Tessarine", "project", "\n", "  ", "<li>", "</li>"};
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < size) {
        text += kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
        if (rng() % 7 == 0) text += std::to_string(rng() % 100000);
        text += ' ';
    }
    text.resize(size);
    return text;
}

}  // namespace tessarine::lha_test
