// Turning a stored page into UTF-8 for the search. Pages keep the bytes and
// the character set they were served in, so the search decodes each one
// itself:
//   1. a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides;
//   2. else the charset the page declares in a META tag;
//   3. else the charset of the link's stored content type (as served);
//   4. else, and when the label is unknown, UTF-8 when the bytes are valid
//      UTF-8, otherwise windows-1252.
// Labels are read as browsers read them: "iso-8859-1", "ascii" and "latin1"
// mean windows-1252, "gb2312" means GB18030, and so on, and a META tag that
// claims UTF-16 means UTF-8 (a page whose META can be read is not UTF-16).
// Bytes that are invalid in the chosen charset become U+FFFD, so the result
// is always valid UTF-8.
//
// The conversions go through ICU. A TCharsetDecoder keeps the converters it
// opened for the next pages (a site rarely uses more than one or two
// charsets); it belongs to one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tessarine {

// The charset parameter of a content type ("text/html; charset=UTF-8" gives
// "UTF-8"), without quotes; empty when there is none.
std::string_view CharsetOfContentType(std::string_view contentType);

// The charset a page declares in a META tag (<meta charset="..."> or
// <meta http-equiv="Content-Type" content="...; charset=...">), looked for
// before the <body> tag; empty when there is none.
std::string_view DeclaredCharset(std::string_view page);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool IsValidUTF8(std::string_view bytes);

class TCharsetDecoder {
public:
    TCharsetDecoder();
    ~TCharsetDecoder();
    TCharsetDecoder(const TCharsetDecoder&) = delete;
    TCharsetDecoder& operator=(const TCharsetDecoder&) = delete;

    // The page as UTF-8, by the rules above; `servedContentType` is the
    // link's stored content type. Returns `page` itself when it already is
    // valid UTF-8 without a byte-order mark, otherwise text built in `scratch`.
    std::string_view DecodePage(std::string_view page, std::string_view servedContentType, std::string& scratch);

    // Converts `bytes` from the charset `label` into UTF-8 in `out`. False,
    // with `out` untouched, when the label names no charset known here.
    bool Decode(std::string_view bytes, std::string_view label, std::string& out);

private:
    struct TConverters;
    std::unique_ptr<TConverters> Converters_;
};

}  // namespace tessarine
