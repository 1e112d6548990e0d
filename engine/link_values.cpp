#include "engine/link_values.h"

#include "engine/html_writer.h"
#include "foundation/ascii_text.h"
#include "foundation/url_functions.h"

namespace tessarine {
namespace {

// Placeholders one value gets at most. Each costs a part of the rewritten
// value; a hostile page of nothing but quoted names in one attribute would
// otherwise take many times its size. No real script comes near it.
constexpr size_t kMaxScriptLinks = 4096;

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

bool ContainsNoCase(std::string_view text, std::string_view upperNeedle) {
    if (upperNeedle.size() > text.size()) return false;
    for (size_t i = 0; i + upperNeedle.size() <= text.size(); ++i) {
        if (StartsWithNoCase(text.substr(i), upperNeedle)) return true;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `text` without its line breaks; a view of `text` when it has none.
std::string_view WithoutLineBreaks(std::string_view text, std::string& scratch) {
    if (text.find_first_of("\r\n") == std::string_view::npos) return text;
    scratch.clear();
    for (char c : text) {
        if (!IsLineBreak(c)) scratch += c;
    }
    return scratch;
}

// Offset in `piece` of the bytes that become the first "#" once the line
// breaks are gone and, for an event attribute, DecodeURL has run: a written
// "#", or a "%23" escape, read with the escape rule of DecodeURL (a "%" and
// the next two bytes when both are hexadecimal digits). The size of `piece`
// when none.
size_t FragmentStart(std::string_view piece, TScriptSource source) {
    auto nextByte = [&](size_t from) {
        while (from < piece.size() && IsLineBreak(piece[from])) ++from;
        return from;
    };
    for (size_t i = nextByte(0); i < piece.size(); i = nextByte(i + 1)) {
        if (piece[i] == '#') return i;
        if (source != TScriptSource::EventAttribute || piece[i] != '%') continue;
        const size_t high = nextByte(i + 1);
        const size_t low = high < piece.size() ? nextByte(high + 1) : piece.size();
        if (low >= piece.size() || HexDigit(piece[high]) < 0 || HexDigit(piece[low]) < 0) continue;
        if (HexDigit(piece[high]) * 16 + HexDigit(piece[low]) == '#') return i;
        i = low;
    }
    return piece.size();
}

// A quoted piece judged and registered: its placeholder, and where in the
// piece the registered part ends (the fragment that follows stays).
struct TCandidate {
    size_t Placeholder = std::string::npos;
    size_t End = 0;
};

TCandidate RegisterCandidate(std::string_view piece, TScriptSource source, const TLinkRegistrar& registrar) {
    const bool decode = source == TScriptSource::EventAttribute;
    // Cheap refusals first: a space stays a space, and "+" decodes to one.
    if (piece.find(decode ? std::string_view(" +") : std::string_view(" ")) != std::string_view::npos) return {};
    if (piece.find_first_of(decode ? std::string_view(".%") : std::string_view(".")) == std::string_view::npos) {
        return {};
    }
    std::string scratch;
    const std::string_view joined = WithoutLineBreaks(piece, scratch);
    std::string decoded;
    if (decode) decoded = DecodeURL(joined);
    const std::string_view text = decode ? std::string_view(decoded) : joined;
    if (text.find(' ') != std::string_view::npos || text.find('.') == std::string_view::npos) return {};
    if (ContainsNoCase(text, "DOCUMENT")) return {};
    const size_t hash = text.find('#');
    const std::string_view link = text.substr(0, hash);
    if (StartsWithNoCase(link, "FILE://")) return {};
    TCandidate candidate;
    candidate.Placeholder = registrar(link);
    candidate.End = hash == std::string_view::npos ? piece.size() : FragmentStart(piece, source);
    return candidate;
}

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view upperPrefix) {
    return text.size() >= upperPrefix.size() && SameTextNoCase(text.substr(0, upperPrefix.size()), upperPrefix);
}

std::string_view CleanAttributeValue(std::string_view value, std::string& scratch) {
    const bool hasBreaks = value.find_first_of("\r\n") != std::string_view::npos;
    if (!hasBreaks && value.find("  ") == std::string_view::npos) return TrimBlanks(value);
    std::string_view joined = WithoutLineBreaks(value, scratch);
    std::string collapsed;
    collapsed.reserve(joined.size());
    for (size_t i = 0; i < joined.size(); ++i) {
        collapsed += joined[i];
        if (joined[i] == ' ' && i + 1 < joined.size() && joined[i + 1] == ' ') ++i;
    }
    scratch = std::move(collapsed);
    return TrimBlanks(scratch);
}

bool ScanScript(std::string_view text, TScriptSource source, const TLinkRegistrar& registrar,
                THtmlAttributeValue& out) {
    // The clean-up trims the value before it is cut, so a quote left open
    // does not reach into the blanks at the end.
    const std::string_view trimmed = TrimBlanks(text);
    const size_t begin = static_cast<size_t>(trimmed.data() - text.data());
    const size_t end = begin + trimmed.size();
    size_t written = 0;  // bytes of `text` already in `out`
    size_t registered = 0;
    bool any = false;
    bool inside = false;
    for (size_t at = begin; at < end;) {
        if (text[at] == '\'') {
            inside = !inside;
            ++at;
            continue;
        }
        size_t next = text.find('\'', at);
        if (next == std::string_view::npos || next > end) next = end;
        if (inside && registered < kMaxScriptLinks) {
            const TCandidate candidate = RegisterCandidate(text.substr(at, next - at), source, registrar);
            if (candidate.Placeholder != std::string::npos) {
                if (!any) out.Clear();
                any = true;
                ++registered;
                out.AppendText(text.substr(written, at - written));
                out.AppendPlaceholder(candidate.Placeholder);
                written = at + candidate.End;
            }
        }
        at = next;
    }
    if (any) out.AppendText(text.substr(written));
    return any;
}

}  // namespace tessarine
