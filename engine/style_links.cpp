/*
 * A scanner walks style sheet text once from left to right and records links as byte offsets into
 * it. Each step looks at one position, jumps over a comment or string or hands over to the import
 * and url handling, and returns the offset where the next step starts. That offset is always
 * greater than the one it was given, which is what makes the loop end.
 */
#include "engine/style_links.h"

#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Bytes from 0x80 up count as name characters, so a UTF-8 letter before "url(" makes it part of a
// longer name.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// `at` must not exceed text.size(), or the unsigned subtraction would wrap.
bool WordAt(std::string_view text, size_t at, std::string_view lowerWord) {
    return text.size() - at >= lowerWord.size() && SameTextNoCase(text.substr(at, lowerWord.size()), lowerWord);
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at;
}

// The offset after the string that opens with the quote at `at`.
size_t StringEnd(std::string_view text, size_t at) {
    const char quote = text[at];
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == quote || text[i] == '\n') {
            return i + 1;
        }
    }
    return text.size();
}

class TStyleScanner {
public:
    explicit TStyleScanner(std::string_view text) : Text_(text) {}

    std::vector<TStyleLink> Run() {
        size_t at = 0;
        while (at < Text_.size()) at = Step(at);
        return std::move(Links_);
    }

private:
    size_t Step(size_t at) {
        const char c = Text_[at];
        if (c == '/' && at + 1 < Text_.size() && Text_[at + 1] == '*') {
            const size_t close = Text_.find("*/", at + 2);
            return close == std::string_view::npos ? Text_.size() : close + 2;
        }
        if (c == '"' || c == '\'') return StringEnd(Text_, at);
        // A name character before "url(" rules it out, as the "-" does in background-url(a.png).
        const bool wordStart = at == 0 || !IsNameChar(Text_[at - 1]);
        if (wordStart && WordAt(Text_, at, "url(")) return URLFunction(at + 4, false);
        if (c == '@' && WordAt(Text_, at, "@import") &&
            (at + 7 == Text_.size() || !IsNameChar(Text_[at + 7]))) {
            return Import(at + 7);
        }
        return at + 1;
    }

    size_t Import(size_t at) {
        at = SkipBlanks(Text_, at);
        if (at >= Text_.size()) return at;
        if (Text_[at] == '"' || Text_[at] == '\'') return QuotedLink(at, true);
        if (WordAt(Text_, at, "url(")) return URLFunction(at + 4, true);
        return at;
    }

    // The string at `at` is a link when it is closed.
    size_t QuotedLink(size_t at, bool import) {
        const size_t end = StringEnd(Text_, at);
        // Two bytes are needed, or a lone quote at the end of the text would count as its own
        // closing quote. A string cut off by a line end fails on its last byte.
        const bool closed = end - at >= 2 && Text_[end - 1] == Text_[at];
        if (closed) Add(at + 1, end - 1, import);
        return end;
    }

    // `at` is just after "url(".
    size_t URLFunction(size_t at, bool import) {
        at = SkipBlanks(Text_, at);
        if (at >= Text_.size()) return at;
        if (Text_[at] == '"' || Text_[at] == '\'') return QuotedLink(at, import);
        size_t end = at;
        while (end < Text_.size() && Text_[end] != ')' && !IsBlank(Text_[end]) && Text_[end] != '"' &&
               Text_[end] != '\'' && Text_[end] != '(') {
            ++end;
        }
        const size_t close = SkipBlanks(Text_, end);
        // An unquoted URL ends at ")" (blanks before it allowed); anything
        // else makes the function invalid, and a browser ignores it.
        if (close < Text_.size() && Text_[close] == ')') Add(at, end, import);
        // Scanning resumes at the byte that stopped the URL, so a quote there still opens a
        // string.
        return end;
    }

    void Add(size_t begin, size_t end, bool import) {
        const std::string_view url = Text_.substr(begin, end - begin);
        // An unclosed string that ends in an escaped quote passes the closing test in QuotedLink;
        // the backslash left in its text gets it dropped here.
        if (url.empty() || url.find('\\') != std::string_view::npos || url.find('\n') != std::string_view::npos) {
            return;
        }
        if (WordAt(url, 0, "data:")) return;
        Links_.push_back({begin, end, import});
    }

    std::string_view Text_;
    std::vector<TStyleLink> Links_;
};

}  // namespace

std::vector<TStyleLink> FindStyleLinks(std::string_view text) { return TStyleScanner(text).Run(); }

bool IsStyleSheetType(std::string_view contentType) {
    contentType = TrimBlanks(contentType);
    // The length test comes first so that the byte after "text/css" is read only when it exists;
    // "text/css2" fails on it.
    return WordAt(contentType, 0, "text/css") &&
           (contentType.size() == 8 || contentType[8] == ';' || IsBlank(contentType[8]));
}

}  // namespace tessarine
