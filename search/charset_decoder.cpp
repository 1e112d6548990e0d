/*
 * Text passes through two stages here: a label is found and normalised to a lower-case charset
 * name, then the bytes are validated or converted under that name. DecodePage drives both,
 * scanning the page's tags first and the served content type second, and it returns the input view
 * without copying when the bytes already are UTF-8. Decode does the conversions through a cache of
 * ICU converters owned by the decoder, so calls on one decoder share mutable state. The scanning
 * and validating functions keep no state.
 */
#include "search/charset_decoder.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>

#include "engine/html_tokenizer.h"
#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

// DecodePage compares resolved names with this constant by plain equality, so it must stay lower
// case and every UTF-8 alias in the table must map to it.
constexpr std::string_view kUTF8 = "utf-8";
constexpr std::string_view kWindows1252 = "windows-1252";

bool IsHtmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Adding the word's length to `at`, rather than subtracting it from the text's size, keeps the
// unsigned arithmetic from wrapping when the text is shorter than the word.
size_t FindNoCase(std::string_view text, std::string_view lowerWord, size_t from) {
    for (size_t at = from; at + lowerWord.size() <= text.size(); ++at) {
        if (HtmlNameIs(text.substr(at, lowerWord.size()), lowerWord)) return at;
    }
    return std::string_view::npos;
}

// The value of the "charset" parameter in a content-type text, as the
// browsers' algorithm for extracting a charset from a META content reads it.
std::string_view CharsetParameter(std::string_view text) {
    // For "text/html; charset=UTF-8" the word is found at 11, `pos` becomes 18, where the '='
    // stands, and the value starts at 19.
    size_t pos = 0;
    while (true) {
        const size_t found = FindNoCase(text, "charset", pos);
        if (found == std::string_view::npos) return {};
        // Moving past this match lets a "charset" with no '=' after it be skipped and the search
        // go on, and guarantees that the loop ends.
        pos = found + 7;
        size_t at = pos;
        while (at < text.size() && IsHtmlBlank(text[at])) ++at;
        if (at < text.size() && text[at] == '=') {
            pos = at + 1;
            break;
        }
    }
    while (pos < text.size() && IsHtmlBlank(text[pos])) ++pos;
    if (pos == text.size()) return {};
    const char quote = text[pos];
    if (quote == '"' || quote == '\'') {
        const size_t end = text.find(quote, pos + 1);
        // An opening quote that is never closed gives no charset at all, rather than the rest of
        // the text.
        if (end == std::string_view::npos) return {};
        return text.substr(pos + 1, end - pos - 1);
    }
    size_t end = pos;
    while (end < text.size() && !IsHtmlBlank(text[end]) && text[end] != ';') ++end;
    return text.substr(pos, end - pos);
}

// Labels whose meaning in a browser differs from the charset ICU gives the
// same name (the WHATWG encoding labels), lower case.
struct TLabelAlias {
    std::string_view Label;
    std::string_view Charset;
};

// Labels are compared with lower-cased text, so they must be lower case. No charset on the right
// may also be a label on the left with another meaning: DecodePage resolves a label and Decode
// resolves the result again, which must change nothing. An empty charset makes the label count as
// none.
constexpr TLabelAlias kLabelAliases[] = {
    {"ansi_x3.4-1968", kWindows1252},  {"ascii", kWindows1252},
    {"chinese", "gb18030"},            {"cp819", kWindows1252},
    {"cp936", "gb18030"},              {"csgb2312", "gb18030"},
    {"csisolatin1", kWindows1252},     {"csisolatin5", "windows-1254"},
    {"cseuckr", "windows-949"},        {"csksc56011987", "windows-949"},
    {"csshiftjis", "windows-31j"},     {"dos-874", "windows-874"},
    {"euc-kr", "windows-949"},         {"gb2312", "gb18030"},
    {"gb_2312", "gb18030"},            {"gb_2312-80", "gb18030"},
    {"gbk", "gb18030"},                {"ibm819", kWindows1252},
    {"iso-8859-1", kWindows1252},      {"iso-8859-11", "windows-874"},
    {"iso-8859-9", "windows-1254"},    {"iso-ir-100", kWindows1252},
    {"iso-ir-149", "windows-949"},     {"iso-ir-148", "windows-1254"},
    {"iso-ir-58", "gb18030"},          {"iso8859-1", kWindows1252},
    {"iso8859-11", "windows-874"},     {"iso8859-9", "windows-1254"},
    {"iso88591", kWindows1252},        {"iso885911", "windows-874"},
    {"iso88599", "windows-1254"},      {"iso_8859-1", kWindows1252},
    {"iso_8859-1:1987", kWindows1252}, {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"}, {"korean", "windows-949"},
    {"ks_c_5601-1987", "windows-949"}, {"ks_c_5601-1989", "windows-949"},
    {"ksc5601", "windows-949"},        {"ksc_5601", "windows-949"},
    {"l1", kWindows1252},              {"l5", "windows-1254"},
    {"latin1", kWindows1252},          {"latin5", "windows-1254"},
    {"ms932", "windows-31j"},          {"ms_kanji", "windows-31j"},
    {"shift-jis", "windows-31j"},      {"shift_jis", "windows-31j"},
    {"sjis", "windows-31j"},           {"tis-620", "windows-874"},
    {"unicode-1-1-utf-8", kUTF8},      {"unicode11utf8", kUTF8},
    {"unicode20utf8", kUTF8},          {"us-ascii", kWindows1252},
    {"utf8", kUTF8},                   {"x-cp1252", kWindows1252},
    {"x-gbk", "gb18030"},              {"x-sjis", "windows-31j"},
    {"x-unicode20utf8", kUTF8},        {"x-user-defined", {}},
};

bool IsUTF16Label(std::string_view lower) {
    return lower == "utf-16" || lower == "utf-16le" || lower == "utf-16be" || lower == "utf16" ||
           lower == "unicode" || lower == "ucs-2" || lower == "iso-10646-ucs-2";
}

// The charset a label stands for, lower case; empty for none. `fromMeta`:
// the label comes from the page itself, which cannot be UTF-16.
std::string CharsetOfLabel(std::string_view label, bool fromMeta) {
    std::string lower = AsciiLowerCase(TrimBlanks(label));
    // This test comes before the table and applies to META labels only; a served "utf-16" goes
    // through unchanged and reaches ICU.
    if (fromMeta && IsUTF16Label(lower)) return std::string(kUTF8);
    for (const TLabelAlias& alias : kLabelAliases) {
        if (alias.Label == lower) return std::string(alias.Charset);
    }
    // A label without an alias is left for ICU to recognise or refuse. An empty label ends here
    // too and stays empty, which callers take as "nothing declared".
    return lower;
}

// Length of the well-formed UTF-8 sequence at `p` (before `end`), or 0.
size_t UTF8SequenceLength(const unsigned char* p, const unsigned char* end) {
    // The first byte is read unchecked, so `p` must be before `end`; `trail` checks the bound for
    // the later bytes.
    const unsigned char lead = p[0];
    const auto trail = [&](size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return p + i < end && p[i] >= low && p[i] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) return trail(1) ? 2 : 0;
    // The narrowed second byte rules out bad code points: from A0 after E0 and from 90 after F0
    // excludes overlong forms, up to 9F after ED excludes surrogates, and up to 8F after F4 stops
    // at U+10FFFF.
    if (lead == 0xE0) return trail(1, 0xA0) && trail(2) ? 3 : 0;
    if (lead == 0xED) return trail(1, 0x80, 0x9F) && trail(2) ? 3 : 0;
    // This range contains ED, so the stricter ED test has to come first.
    if (lead >= 0xE1 && lead <= 0xEF) return trail(1) && trail(2) ? 3 : 0;
    if (lead == 0xF0) return trail(1, 0x90) && trail(2) && trail(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return trail(1) && trail(2) && trail(3) ? 4 : 0;
    if (lead == 0xF4) return trail(1, 0x80, 0x8F) && trail(2) && trail(3) ? 4 : 0;
    return 0;
}

}  // namespace

std::string_view CharsetOfContentType(std::string_view contentType) { return CharsetParameter(contentType); }

std::string_view DeclaredCharset(std::string_view page) {
    THtmlTokenizer tokenizer(page);
    while (tokenizer.Next()) {
        const THtmlToken& token = tokenizer.Token();
        if (token.Kind != THtmlTokenKind::StartTag) continue;
        // The scan stops at the body tag, which also spares tokenizing the rest of a long page.
        if (token.Tag == THtmlTag::Body) return {};
        if (token.Tag != THtmlTag::Meta) continue;
        if (const THtmlAttribute* charset = token.Find("charset"); charset != nullptr) {
            const std::string_view value = TrimBlanks(charset->Value);
            // An empty charset attribute does not end the search: the http-equiv form of the same
            // tag is tried next, then later META tags.
            if (!value.empty()) return value;
        }
        const THtmlAttribute* equiv = token.Find("http-equiv");
        const THtmlAttribute* content = token.Find("content");
        if (equiv != nullptr && content != nullptr && SameTextNoCase(TrimBlanks(equiv->Value), "content-type")) {
            const std::string_view value = CharsetParameter(content->Value);
            if (!value.empty()) return value;
        }
    }
    return {};
}

bool IsValidUTF8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            // A set top bit marks a non-ASCII byte somewhere in the eight. The code below then
            // advances one character before the fast loop is tried again.
            if ((word & 0x8080808080808080ull) != 0) break;
            p += 8;
        }
        // The fast loop may have consumed everything, and reading `*p` then would go past the end.
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const size_t length = UTF8SequenceLength(p, end);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

struct TCharsetDecoder::TConverters {
    // A site uses one charset or two; the cap only bounds hostile projects
    // that name a new label on every page.
    static constexpr size_t kMaxCached = 32;

    // Kept outside the map so that Clear, which also runs when the cache is full, leaves the
    // output converter open.
    UConverter* UTF8 = nullptr;
    std::map<std::string, UConverter*, std::less<>> ByCharset;  // null: unknown to ICU

    ~TConverters() {
        Clear();
        if (UTF8 != nullptr) ucnv_close(UTF8);
    }

    void Clear() {
        for (auto& [name, converter] : ByCharset) {
            if (converter != nullptr) ucnv_close(converter);
        }
        ByCharset.clear();
    }

    UConverter* Find(const std::string& charset) {
        if (charset.empty()) return nullptr;
        if (auto found = ByCharset.find(charset); found != ByCharset.end()) return found->second;
        // Clearing closes every cached converter, so a pointer from an earlier Find is good only
        // until the next call.
        if (ByCharset.size() >= kMaxCached) Clear();
        UErrorCode error = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(charset.c_str(), &error);
        if (U_FAILURE(error)) converter = nullptr;
        // Failures are stored as null too, so an unknown label repeated on many pages costs one
        // failed ucnv_open until the cache is cleared.
        ByCharset.emplace(charset, converter);
        return converter;
    }
};

TCharsetDecoder::TCharsetDecoder() : Converters_(std::make_unique<TConverters>()) {
    UErrorCode error = U_ZERO_ERROR;
    Converters_->UTF8 = ucnv_open("UTF-8", &error);
    if (U_FAILURE(error)) throw std::runtime_error("the UTF-8 converter is missing");
}

// Defined here because the unique_ptr needs the complete TConverters to destroy it.
TCharsetDecoder::~TCharsetDecoder() = default;

bool TCharsetDecoder::Decode(std::string_view bytes, std::string_view label, std::string& out) {
    // For UTF-8 input this is a second converter from the map, separate from the output one, so
    // each keeps its own state.
    UConverter* source = Converters_->Find(CharsetOfLabel(label, false));
    if (source == nullptr) return false;
    // Every charset ICU knows takes at least one byte for a character that
    // needs three in UTF-8 (U+FFFD included), so three bytes per input byte
    // always suffice; the loop is only a safeguard.
    size_t capacity = bytes.size() * 3 + 16;
    while (true) {
        // Resizing may move the buffer, so the pointers are set anew on each pass. It also
        // overwrites `out`, so `bytes` must not be a view of it.
        out.resize(capacity);
        std::array<UChar, 1024> pivot;
        UChar* pivotSource = pivot.data();
        UChar* pivotTarget = pivot.data();
        char* target = out.data();
        const char* input = bytes.data();
        UErrorCode error = U_ZERO_ERROR;
        // ICU converts through UTF-16 in `pivot`, which starts empty. The first `true` resets both
        // converters, so nothing carries over from an earlier page or pass; the second marks the
        // input as complete, so a character cut off at the end is dealt with in this call.
        ucnv_convertEx(Converters_->UTF8, source, &target, out.data() + out.size(), &input,
                       bytes.data() + bytes.size(), pivot.data(), &pivotSource, &pivotTarget,
                       pivot.data() + pivot.size(), true, true, &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            capacity *= 2;
            continue;
        }
        if (U_FAILURE(error)) {
            out.clear();
            return false;
        }
        out.resize(static_cast<size_t>(target - out.data()));
        return true;
    }
}

// The result views either `page` or `scratch`, so it lasts only while both stay alive and
// unchanged.
std::string_view TCharsetDecoder::DecodePage(std::string_view page, std::string_view servedContentType,
                                             std::string& scratch) {
    // A byte-order mark overrides every declaration.
    if (page.starts_with("\xEF\xBB\xBF")) {
        // The mark is dropped before validation, so it never appears in the result.
        page.remove_prefix(3);
        if (IsValidUTF8(page)) return page;
        Decode(page, kUTF8, scratch);
        return scratch;
    }
    if (page.starts_with("\xFF\xFE") || page.starts_with("\xFE\xFF")) {
        const bool little = page[0] == '\xFF';
        if (Decode(page.substr(2), little ? "utf-16le" : "utf-16be", scratch)) return scratch;
    }

    std::string charset = CharsetOfLabel(DeclaredCharset(page), true);
    if (charset.empty()) charset = CharsetOfLabel(CharsetOfContentType(servedContentType), false);
    if (charset == kUTF8 || charset.empty()) {
        // Undeclared "d\xE9j\xE0" fails here, because E9 needs a trail byte and 'j' is none;
        // windows-1252 then gives "déjà".
        if (IsValidUTF8(page)) return page;
        // Declared UTF-8 with damaged bytes stays UTF-8; undeclared text that
        // is not UTF-8 is most likely in the Western Windows code page.
        if (Decode(page, charset.empty() ? kWindows1252 : kUTF8, scratch)) return scratch;
    } else if (Decode(page, charset, scratch)) {
        return scratch;
    } else if (IsValidUTF8(page)) {
        // Reached when the named charset could not be used; the label is then ignored, and the
        // bytes are judged as if nothing had been declared.
        return page;
    } else if (Decode(page, kWindows1252, scratch)) {
        return scratch;
    }
    // When no conversion succeeded the page counts as empty text, so nothing left in `scratch`
    // from an earlier page is returned.
    scratch.clear();
    return scratch;
}

}  // namespace tessarine
