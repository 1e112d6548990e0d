/*
 * Writes JSON strings and flat objects by walking the text one UTF-8 sequence at a time.
 * Utf8Length tells whether the bytes at a position form a character or a stray byte, and each step
 * moves on by at least one byte, so the walk ends on malformed input too. Objects use the same
 * string writer for names and values, so both get the same escaping.
 */
#include "warc/json_text.h"

#include <cstdint>

namespace tessarine {
namespace {

// The length of the valid UTF-8 sequence at `at` (1 for ASCII); 0 when the
// bytes there are not one.
size_t Utf8Length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t code = 0;
    // 0xC0 and 0xC1 could only start overlong forms, so two-byte sequences begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects what the checks above let through: E0 80 80 decodes to 0, below 0x800, and ED A0 80
    // decodes to the surrogate 0xD800.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

// `value` must be below 256, since only its low eight bits are written.
void AppendEscape(std::string& out, unsigned value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[(value >> 4) & 15];
    out += kHex[value & 15];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const size_t length = Utf8Length(text, at);
        if (length == 0) {
            // A stray byte: the Latin-1 character of its value.
            AppendEscape(out, static_cast<unsigned char>(c));
            // Only one byte is skipped, so a valid sequence right after a stray byte is still
            // recognised.
            ++at;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(at, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            AppendEscape(out, static_cast<unsigned char>(c));
        } else {
            out += c;
        }
        at += length;
    }
    out += '"';
}

std::string JsonObject(const std::vector<std::pair<std::string_view, std::string>>& members) {
    std::string out = "{";
    for (const auto& [name, value] : members) {
        // Before the first member `out` holds just the brace, so no comma is written.
        if (out.size() > 1) out += ", ";
        AppendJsonString(out, name);
        out += ": ";
        AppendJsonString(out, value);
    }
    return out + "}";
}

}  // namespace tessarine
