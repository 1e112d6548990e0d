/*
 * Splits HTTP response blocks into status, fields and body offset, undoes the codings of a body
 * and reads header dates. Parsing copies the head into strings but gives the body only as an
 * offset into the block, so the caller cuts the body out itself. The transfer coding has to come
 * off before the content coding, since chunk lines sit between the compressed bytes. A malformed
 * head or date gives an empty optional, while a body that cannot be decoded throws.
 */
#include "warc/http_message.h"

#include <ctime>
#include <stdexcept>

#include "foundation/ascii_text.h"
#include "warc/gzip_codec.h"

namespace tessarine {
namespace {

// The next line of `text` from `at` without its line break; moves `at` past it.
std::string_view NextLine(std::string_view text, size_t& at) {
    // `at` must not lie past the end of `text`; at the end itself the line is empty and `at` stays
    // put.
    const size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The comma-separated codings of a header field, in order, lower case.
std::vector<std::string> Codings(std::string_view field) {
    std::vector<std::string> codings;
    while (!field.empty()) {
        const size_t comma = field.find(',');
        std::string_view coding = TrimBlanks(field.substr(0, comma));
        if (const size_t semicolon = coding.find(';'); semicolon != std::string_view::npos) {
            coding = TrimBlanks(coding.substr(0, semicolon));
        }
        if (!coding.empty()) codings.push_back(AsciiLowerCase(coding));
        if (comma == std::string_view::npos) break;
        field.remove_prefix(comma + 1);
    }
    return codings;
}

uint64_t ChunkSize(std::string_view line) {
    line = TrimBlanks(line.substr(0, line.find(';')));
    // Fifteen hex digits stay below 2^60, so the sum below cannot overflow. "1a;x=1" loses its
    // extension and gives 1 * 16 + 10 = 26.
    if (line.empty() || line.size() > 15) throw std::runtime_error("the chunked body has a bad chunk size");
    uint64_t size = 0;
    for (char c : line) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) throw std::runtime_error("the chunked body has a bad chunk size");
        size = size * 16 + static_cast<uint64_t>(digit);
    }
    return size;
}

std::string Dechunk(std::string_view body) {
    std::string out;
    size_t at = 0;
    for (;;) {
        if (at >= body.size()) throw std::runtime_error("the chunked body is cut short");
        const uint64_t size = ChunkSize(NextLine(body, at));
        // The zero chunk ends the body; trailer fields after it are left unread.
        if (size == 0) return out;
        // Compared with what is left instead of being added to `at`, so a huge size cannot wrap
        // around.
        if (size > body.size() - at) throw std::runtime_error("the chunked body is cut short");
        out.append(body.substr(at, static_cast<size_t>(size)));
        at += static_cast<size_t>(size);
        // A line break must follow the data directly: with size 3 and the data "Hello", the
        // remaining "lo" shows that the size was wrong.
        if (!NextLine(body, at).empty()) throw std::runtime_error("a chunk of the chunked body has the wrong size");
    }
}

}  // namespace

std::optional<size_t> HttpBodyOffset(std::string_view block) {
    const size_t crlf = block.find("\r\n\r\n");
    const size_t lf = block.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::nullopt;
    // The earlier blank line wins, so a body that holds the other kind does not move the offset.
    // In "A\r\n\r\nb\n\n" crlf is 1 and lf is 6, so the body starts at 5.
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) return crlf + 4;
    return lf + 2;
}

std::optional<std::string_view> THttpResponseHead::Field(std::string_view name) const {
    for (const auto& [field, value] : Fields) {
        // The view points into this head, so it is valid only while the head lives and its fields
        // stay unchanged.
        if (SameTextNoCase(field, name)) return std::string_view(value);
    }
    return std::nullopt;
}

std::string THttpResponseHead::StatusLine() const {
    std::string line = Version + " " + std::to_string(Status);
    if (!Reason.empty()) line += " " + Reason;
    return line;
}

std::optional<THttpResponseHead> ParseHttpResponseHead(std::string_view block) {
    const std::optional<size_t> bodyOffset = HttpBodyOffset(block);
    if (!bodyOffset || !block.starts_with("HTTP/")) return std::nullopt;
    const std::string_view head = block.substr(0, *bodyOffset);
    size_t at = 0;
    const std::string_view statusLine = NextLine(head, at);
    const size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string_view rest = TrimBlanks(statusLine.substr(space + 1));
    if (rest.size() < 3) return std::nullopt;
    int status = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
        status = status * 10 + (rest[i] - '0');
    }
    // Rejects a longer number such as "2000"; a line that ends after the code is accepted and
    // leaves Reason empty.
    if (rest.size() > 3 && rest[3] != ' ') return std::nullopt;
    THttpResponseHead result;
    result.Version = std::string(statusLine.substr(0, space));
    result.Status = status;
    result.Reason = std::string(TrimBlanks(rest.substr(3)));
    result.BodyOffset = *bodyOffset;
    while (at < head.size()) {
        const std::string_view line = NextLine(head, at);
        if (line.empty()) break;
        // A folded line needs a field to join. Its leading blanks shrink to one space, so "X: a"
        // followed by "  b" gives "a b".
        if ((line.front() == ' ' || line.front() == '\t') && !result.Fields.empty()) {
            result.Fields.back().second += " " + std::string(TrimBlanks(line));
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        result.Fields.emplace_back(std::string(TrimBlanks(line.substr(0, colon))),
                                   std::string(TrimBlanks(line.substr(colon + 1))));
    }
    return result;
}

std::string RemoveTransferCoding(std::string_view body, std::string_view transferEncoding) {
    const std::vector<std::string> codings = Codings(transferEncoding);
    // Chunked is undone only as the last coding listed, which is the outermost; Codings has
    // already made it lower case and dropped its parameters.
    if (!codings.empty() && codings.back() == "chunked") return Dechunk(body);
    return std::string(body);
}

std::string RemoveContentCoding(std::string body, std::string_view contentEncoding, uint64_t maxOutput) {
    const std::vector<std::string> codings = Codings(contentEncoding);
    // Codings are listed in the order they were applied, so "gzip, deflate" takes off deflate
    // first and then gzip. The limit holds for each step on its own.
    for (auto coding = codings.rbegin(); coding != codings.rend(); ++coding) {
        if (*coding == "identity") continue;
        if (*coding == "gzip" || *coding == "x-gzip") {
            body = InflateAll(body, TInflateFormat::Gzip, maxOutput);
        } else if (*coding == "deflate") {
            body = InflateAll(body, TInflateFormat::Deflate, maxOutput);
        } else {
            throw std::runtime_error("the content coding '" + *coding + "' is not supported");
        }
    }
    return body;
}

std::optional<int64_t> ParseHttpDate(std::string_view text) {
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    std::tm parts{};
    // -1 marks a part not seen yet, so a missing one fails the range check at the end.
    int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
    const auto number = [](std::string_view digits) {
        int value = 0;
        for (char c : digits) {
            // Stops before int can overflow: the largest value that can be reached is 100000 * 10
            // + 9.
            if (c < '0' || c > '9' || value > 100000) return -1;
            value = value * 10 + (c - '0');
        }
        return digits.empty() ? -1 : value;
    };
    // Tokens are told apart mostly by shape, so one loop reads all three forms. "Sun, 06 Nov 1994
    // 08:49:37 GMT" gives day 6, month 10 (counted from 0), year 1994 and the time; the weekday
    // and "GMT" match no month and are passed over.
    while (!text.empty()) {
        const size_t start = text.find_first_not_of(" ,-\t");
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const size_t end = text.find_first_of(" ,-\t");
        const std::string_view token = text.substr(0, end);
        text.remove_prefix(token.size());
        if (token.find(':') != std::string_view::npos) {
            if (token.size() != 8 || token[2] != ':' || token[5] != ':') return std::nullopt;
            hour = number(token.substr(0, 2));
            minute = number(token.substr(3, 2));
            second = number(token.substr(6, 2));
        } else if (token[0] >= '0' && token[0] <= '9') {
            const int value = number(token);
            if (value < 0) return std::nullopt;
            // The first short number is the day (every form names it before
            // the year); the other is the year, two digits in RFC 850.
            if (day < 0 && token.size() <= 2) {
                day = value;
            } else {
                // Two digits are split at 70: 94 becomes 1994, 69 becomes 2069.
                year = token.size() == 2 ? (value < 70 ? 2000 + value : 1900 + value) : value;
            }
        } else if (token.size() == 3) {
            const std::string name = AsciiLowerCase(token);
            for (int i = 0; i < 12; ++i) {
                if (name == kMonths[i]) month = i;
            }
        }
    }
    // Second 60 is let in for a leap second.
    if (day < 1 || day > 31 || month < 0 || year < 1900 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60) {
        return std::nullopt;
    }
    parts.tm_year = year - 1900;
    parts.tm_mon = month;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the parts as UTC; mktime would apply the local time zone.
    return static_cast<int64_t>(timegm(&parts));
}

std::string MediaTypeOf(std::string_view contentType) {
    return AsciiLowerCase(TrimBlanks(contentType.substr(0, contentType.find(';'))));
}

}  // namespace tessarine
