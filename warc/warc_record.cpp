/*
 * Implements the header fields of a record and the texts that go into them. TWarcHeaders searches
 * its list from the front, so a lookup answers with the first field of a name, while Set and
 * Remove also deal with the duplicates that Add can leave. WarcDate and ParseWarcDate convert
 * between UTC text and whole seconds, and NewWarcRecordId makes random identifiers.
 */
#include "warc/warc_record.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "foundation/ascii_text.h"

namespace tessarine {
namespace {

// Reads exactly `count` digits at `at`; none when they are not all digits.
std::optional<int> Digits(std::string_view text, size_t at, size_t count) {
    // Checked before the loop so that no index runs past the text; callers can ask for digits at
    // or beyond its end.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

// The view points into the stored value, so it holds only until the fields change or the object
// goes; GetOr returns a copy instead.
std::optional<std::string_view> TWarcHeaders::Get(std::string_view name) const {
    for (const auto& [field, value] : Fields_) {
        if (SameTextNoCase(field, name)) return std::string_view(value);
    }
    return std::nullopt;
}

std::string TWarcHeaders::GetOr(std::string_view name, std::string_view fallback) const {
    return std::string(Get(name).value_or(fallback));
}

// The field keeps its place and the spelling of its name; only the value is new. Later duplicates
// are erased, so exactly one field of that name is left.
void TWarcHeaders::Set(std::string_view name, std::string value) {
    auto first =
        std::find_if(Fields_.begin(), Fields_.end(), [&](const auto& f) { return SameTextNoCase(f.first, name); });
    if (first == Fields_.end()) {
        Fields_.emplace_back(std::string(name), std::move(value));
        return;
    }
    first->second = std::move(value);
    Fields_.erase(
        std::remove_if(first + 1, Fields_.end(), [&](const auto& f) { return SameTextNoCase(f.first, name); }),
        Fields_.end());
}

void TWarcHeaders::Remove(std::string_view name) {
    Fields_.erase(
        std::remove_if(Fields_.begin(), Fields_.end(), [&](const auto& f) { return SameTextNoCase(f.first, name); }),
        Fields_.end());
}

std::string_view TWarcRecord::TargetURI() const {
    // The view refers to the header's own text. Only one enclosing pair of brackets is taken off,
    // and the size test keeps front() and back() away from an empty value.
    std::string_view uri = Headers.Get("WARC-Target-URI").value_or(std::string_view());
    // WARC 1.0 writers put the URI in angle brackets.
    if (uri.size() >= 2 && uri.front() == '<' && uri.back() == '>') uri = uri.substr(1, uri.size() - 2);
    return uri;
}

std::string WarcDate(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Six ints of at most 11 characters, 6 separators and the final NUL come to 73, so even
    // extreme values fit.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::optional<std::chrono::system_clock::time_point> ParseWarcDate(std::string_view text) {
    std::tm parts{};
    // Month and day may be absent: "2024-05" then means the first of May. A day left at 0 would
    // make timegm step back to the last day of the month before.
    parts.tm_mday = 1;
    const std::optional<int> year = Digits(text, 0, 4);
    if (!year) return std::nullopt;
    parts.tm_year = *year - 1900;
    size_t at = 4;
    // "-MM", "-DD", "Thh:mm", ":ss", each optional in turn.
    const auto field = [&](char separator, int& target, int low, int high) {
        // A missing separator returns false and leaves the position alone, so the text may stop
        // there. A separator followed by a bad number throws instead, which makes the whole date
        // malformed.
        if (at >= text.size() || text[at] != separator) return false;
        const std::optional<int> value = Digits(text, at + 1, 2);
        if (!value || *value < low || *value > high) throw std::invalid_argument("date");
        target = *value;
        at += 3;
        return true;
    };
    try {
        int month = 1;
        if (field('-', month, 1, 12)) {
            parts.tm_mon = month - 1;
            if (field('-', parts.tm_mday, 1, 31) && field('T', parts.tm_hour, 0, 23)) {
                // Once an hour is given, minutes and the closing "Z" are required; seconds stay
                // optional, and a fraction is looked for only behind them.
                if (!field(':', parts.tm_min, 0, 59)) return std::nullopt;
                if (field(':', parts.tm_sec, 0, 60) && at < text.size() && text[at] == '.') {
                    ++at;
                    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
                }
                if (at >= text.size() || text[at] != 'Z') return std::nullopt;
                ++at;
            }
        }
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    // Rejects whatever the steps above did not consume, such as "2024-05-06x", where the position
    // stops at 10 of 11.
    if (at != text.size()) return std::nullopt;
    // timegm takes the fields as UTC; mktime would shift them by the machine's time zone.
    const std::time_t seconds = timegm(&parts);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds);
}

std::string NewWarcRecordId() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random numbers for a record identifier");
    // Fixes the bits that mark a version 4 UUID: a byte 6 of 0xFF becomes 0x4F, and a byte 8 of
    // 0xFF becomes 0xBF. The other 122 bits stay random.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = "<urn:uuid:";
    for (int i = 0; i < 16; ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives the usual groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += kHex[bytes[i] >> 4];
        id += kHex[bytes[i] & 15];
    }
    return id + ">";
}

}  // namespace tessarine
