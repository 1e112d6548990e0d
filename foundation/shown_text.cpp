/*
 * Replaces control characters in a string with printable escapes and copies all other bytes.
 * ShownURL and ShownText share one scanning loop and differ in the callback that writes a single
 * byte.
 */
#include "foundation/shown_text.h"

namespace tessarine {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

// Length of the control character at `at` (1, or 2 for a C1 control in
// UTF-8), 0 when there is none.
size_t ControlLength(std::string_view text, size_t at) {
    // Needs `at` within the text. The cast keeps bytes from 0x80 up from comparing as negative
    // where char is signed.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (c == 0xC2 && at + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[at + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

template <typename EscapeByte>
std::string Escaped(std::string_view text, EscapeByte escape) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t control = ControlLength(text, i);
        if (control == 0) {
            shown += text[i++];
            continue;
        }
        // Both bytes of a C1 control are escaped, so 0xC2 0x9B becomes "%C2%9B" in a URL.
        for (size_t end = i + control; i < end; ++i) escape(shown, static_cast<unsigned char>(text[i]));
    }
    return shown;
}

}  // namespace

std::string ShownURL(std::string_view url) {
    return Escaped(url, [](std::string& out, unsigned char c) {
        out += '%';
        out += kUpperHex[c >> 4];
        out += kUpperHex[c & 15];
    });
}

std::string ShownText(std::string_view text) {
    return Escaped(text, [](std::string& out, unsigned char c) {
        out += "\\x";
        out += kLowerHex[c >> 4];
        out += kLowerHex[c & 15];
    });
}

}  // namespace tessarine
