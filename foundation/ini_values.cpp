/*
 * Turns settings text into 32-bit integers and flattens line breaks to blanks, so that a value
 * stays on its line.
 */
#include "foundation/ini_values.h"

#include "foundation/ascii_text.h"

namespace tessarine {

bool ParseIniInteger(std::string_view text, int32_t& value) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    // A lone "0x" or "$" is too short to count as a prefix, stays decimal and fails on its first
    // non-digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    // Negative decimals reach one further, so "-2147483648" parses while "2147483648" does not.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'F') {
            digit = static_cast<unsigned>(AsciiUpper(c) - 'A' + 10);
        } else {
            return false;
        }
        magnitude = magnitude * base + digit;
        // Checking after each digit keeps the sum far below the 64-bit range, however long the
        // text.
        if (magnitude > limit) return false;
    }
    // Negation is done unsigned, where wrapping is defined: "-5" gives FFFFFFFB, which reads back
    // as -5.
    const auto bits = static_cast<uint32_t>(negative ? 0u - static_cast<uint32_t>(magnitude)
                                                     : static_cast<uint32_t>(magnitude));
    value = static_cast<int32_t>(bits);
    return true;
}

std::string SingleLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

// The result may point into `storage`, which must then outlive it.
std::string_view SingleLine(std::string_view text, std::string& storage) {
    if (text.find_first_of("\r\n") == std::string_view::npos) return text;
    storage = SingleLine(text);
    return storage;
}

}  // namespace tessarine
