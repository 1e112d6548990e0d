// The HTTP messages that web archive records hold: a response's status line,
// header fields and body as they came from the server, and the body's
// decoding (transfer coding, then content coding) into the resource's bytes.
//
// Plain functions and value types, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessarine {

// Where the body of an HTTP message in `block` begins: after the blank line
// that ends its head (CR LF CR LF, or LF LF). None when the head has no end.
std::optional<size_t> HttpBodyOffset(std::string_view block);

struct THttpResponseHead {
    std::string Version;  // "HTTP/1.1"
    int Status = 0;
    std::string Reason;
    std::vector<std::pair<std::string, std::string>> Fields;
    size_t BodyOffset = 0;  // in the block

    // The first field of that name (without regard to case), or none.
    std::optional<std::string_view> Field(std::string_view name) const;
    // The status line: "HTTP/1.1 200 OK".
    std::string StatusLine() const;
};

// The head of the HTTP response in `block`; none when the block does not
// start with a status line ("HTTP/x.y NNN") or its head has no end. Folded
// header lines continue the field before them.
std::optional<THttpResponseHead> ParseHttpResponseHead(std::string_view block);

// The body of the message without its transfer coding (chunked); other
// transfer codings and identity leave it as it is. Throws std::runtime_error
// for a malformed or cut short chunked body.
std::string RemoveTransferCoding(std::string_view body, std::string_view transferEncoding);

// The body without its content coding (gzip, x-gzip, deflate, identity; a
// list is undone from its last coding back). Throws std::runtime_error for
// an unknown coding or damaged data, or when it would grow past `maxOutput`.
std::string RemoveContentCoding(std::string body, std::string_view contentEncoding, uint64_t maxOutput);

// A date of an HTTP header field (the IMF-fixdate of RFC 9110, "Sun, 06 Nov
// 1994 08:49:37 GMT", and the obsolete RFC 850 and asctime forms) as
// seconds since 1970-01-01 UTC; none when it is no such date.
std::optional<int64_t> ParseHttpDate(std::string_view text);

// The media type of a content type: "text/html" of "text/html; charset=UTF-8",
// lower case, without blanks.
std::string MediaTypeOf(std::string_view contentType);

}  // namespace tessarine
