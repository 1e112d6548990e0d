/*
 * Converts HTML attribute values to plain text and back. DecodeHtmlAttribute moves from one "&" to
 * the next, copies the text between them and lets DecodeReference try each; what is not recognised
 * stays as written. Decoding yields ASCII characters only, so "&#233;" and "&copy;" pass through
 * unchanged. AppendHtmlAttributeText works in the other direction and escapes just the ampersand
 * and the quotes that could end the value.
 */
#include "engine/html_references.h"

#include <cstring>

namespace tessarine {
namespace {

// One named reference. Name excludes the "&" and the ";", and is compared case-sensitively.
struct TNamedReference {
    std::string_view Name;
    char Character;
    bool Legacy;  // also recognised without the closing ";"
};

// The HTML5 names of ASCII characters.
constexpr TNamedReference kNamedReferences[] = {
    {"amp", '&', true},       {"AMP", '&', true},      {"lt", '<', true},          {"LT", '<', true},
    {"gt", '>', true},        {"GT", '>', true},       {"quot", '"', true},        {"QUOT", '"', true},
    {"apos", '\'', false},    {"Tab", '\t', false},    {"NewLine", '\n', false},   {"excl", '!', false},
    {"num", '#', false},      {"dollar", '$', false},  {"percnt", '%', false},     {"lpar", '(', false},
    {"rpar", ')', false},     {"ast", '*', false},     {"midast", '*', false},     {"plus", '+', false},
    {"comma", ',', false},    {"period", '.', false},  {"sol", '/', false},        {"colon", ':', false},
    {"semi", ';', false},     {"equals", '=', false},  {"quest", '?', false},      {"commat", '@', false},
    {"lsqb", '[', false},     {"lbrack", '[', false},  {"bsol", '\\', false},      {"rsqb", ']', false},
    {"rbrack", ']', false},   {"Hat", '^', false},     {"lowbar", '_', false},     {"UnderBar", '_', false},
    {"grave", '`', false},    {"DiacriticalGrave", '`', false},                    {"lcub", '{', false},
    {"lbrace", '{', false},   {"verbar", '|', false},  {"vert", '|', false},       {"VerticalLine", '|', false},
    {"rcub", '}', false},     {"rbrace", '}', false},
};

// The length of "DiacriticalGrave", the longest name in the table. A longer entry needs a larger
// value here, or it may never match.
constexpr size_t kLongestName = 16;

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Returns -1 for anything but a hex digit, which ends the number in DecodeReference.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the reference that starts with the "&" at `at`. On success appends
// the character, and returns the offset after the reference; otherwise returns
// `at` and appends nothing.
size_t DecodeReference(std::string_view raw, size_t at, std::string& out) {
    size_t i = at + 1;
    if (i < raw.size() && raw[i] == '#') {
        ++i;
        const bool hex = i < raw.size() && (raw[i] == 'x' || raw[i] == 'X');
        if (hex) ++i;
        const size_t digitsBegin = i;
        unsigned long value = 0;
        for (; i < raw.size(); ++i) {
            const int digit = hex ? HexValue(raw[i]) : (raw[i] >= '0' && raw[i] <= '9' ? raw[i] - '0' : -1);
            if (digit < 0) break;
            // Once the value reaches 0x110000 it stops growing, though the digits are still
            // consumed. This keeps a very long number from wrapping round to a small value that
            // would pass for ASCII.
            if (value < 0x110000) value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        }
        // Rejects a reference without digits, the null character and everything beyond ASCII.
        // "&#x41;" gives 4 * 16 + 1 = 65, an "A".
        if (i == digitsBegin || value == 0 || value >= 0x80) return at;
        // The semicolon is optional after a number: "&#65-" yields "A-".
        if (i < raw.size() && raw[i] == ';') ++i;
        out.push_back(static_cast<char>(value));
        return i;
    }
    // The scan takes at most 17 characters, so a long word after an "&" costs little.
    size_t runEnd = i;
    while (runEnd < raw.size() && runEnd - i <= kLongestName && IsAlnum(raw[runEnd])) ++runEnd;
    const std::string_view run = raw.substr(i, runEnd - i);
    if (runEnd < raw.size() && raw[runEnd] == ';') {
        for (const TNamedReference& reference : kNamedReferences) {
            if (reference.Name == run) {
                out.push_back(reference.Character);
                return runEnd + 1;
            }
        }
    }
    // The longest legacy name that starts the run, unless what follows it
    // continues a word or is "=" (an attribute value keeps "&copy=2").
    const TNamedReference* best = nullptr;
    for (const TNamedReference& reference : kNamedReferences) {
        if (reference.Legacy && run.starts_with(reference.Name) &&
            (best == nullptr || reference.Name.size() > best->Name.size())) {
            best = &reference;
        }
    }
    if (best == nullptr) return at;
    const size_t after = i + best->Name.size();
    // "&lt-5" becomes "<-5", while "&lt5" and "&lt=5" stay as they are.
    if (after < raw.size() && (IsAlnum(raw[after]) || raw[after] == '=')) return at;
    out.push_back(best->Character);
    return after;
}

}  // namespace

// The result points into `raw` when there is no "&", otherwise into `scratch`, so it lasts only as
// long as that text is unchanged. `raw` must not refer to `scratch`, which is cleared before the
// copying starts.
std::string_view DecodeHtmlAttribute(std::string_view raw, std::string& scratch) {
    size_t amp = raw.find('&');
    if (amp == std::string_view::npos) return raw;
    scratch.clear();
    size_t copied = 0;
    while (amp != std::string_view::npos) {
        scratch.append(raw, copied, amp - copied);
        const size_t after = DecodeReference(raw, amp, scratch);
        // An unchanged offset means that nothing was decoded; the "&" is kept and skipped, so the
        // loop still advances.
        if (after == amp) {
            scratch.push_back('&');
            copied = amp + 1;
        } else {
            copied = after;
        }
        // The search resumes behind the decoded reference, so its output is not decoded again:
        // "&amp;lt;" gives "&lt;" and not "<".
        amp = raw.find('&', copied);
    }
    scratch.append(raw, copied);
    return scratch;
}

// With a double or single quote as `quote`, only that kind is escaped; any other value escapes
// both. `text` must not point into `out`, which may reallocate while it grows.
void AppendHtmlAttributeText(std::string& out, std::string_view text, char quote) {
    size_t copied = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string_view replacement;
        // An "&" is escaped even where it already begins a reference, so that decoding returns the
        // same text: "&lt;" is written as "&amp;lt;".
        if (c == '&') {
            replacement = "&amp;";
        } else if (c == '"' && quote != '\'') {
            replacement = "&quot;";
        } else if (c == '\'' && quote != '"') {
            replacement = "&#39;";
        } else {
            continue;
        }
        // Appends the unchanged stretch since the last replacement in one piece.
        out.append(text, copied, i - copied);
        out.append(replacement);
        copied = i + 1;
    }
    out.append(text, copied);
}

}  // namespace tessarine
