// One record of a web archive (WARC 1.1): its version line, its named
// header fields in their order and its content block, plus the texts every
// writer of records needs (dates, record identifiers).
//
// Value types and plain functions: safe from any thread on distinct objects.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessarine {

inline constexpr std::string_view kWarcVersion = "WARC/1.1";

// The record types this program writes and reads.
namespace warc_type {
inline constexpr std::string_view kWarcinfo = "warcinfo";
inline constexpr std::string_view kRequest = "request";
inline constexpr std::string_view kResponse = "response";
inline constexpr std::string_view kResource = "resource";
inline constexpr std::string_view kRevisit = "revisit";
}  // namespace warc_type

// The content type of a block that holds an HTTP message.
inline constexpr std::string_view kHttpResponseBlockType = "application/http; msgtype=response";
inline constexpr std::string_view kHttpRequestBlockType = "application/http; msgtype=request";

// Named fields in their order; names compare without regard to case.
class TWarcHeaders {
public:
    // The value of the first field of that name, or none.
    std::optional<std::string_view> Get(std::string_view name) const;
    std::string GetOr(std::string_view name, std::string_view fallback = {}) const;
    bool Has(std::string_view name) const { return Get(name).has_value(); }
    // Replaces the first field of that name (dropping any others), or appends one.
    void Set(std::string_view name, std::string value);
    void Add(std::string name, std::string value) { Fields_.emplace_back(std::move(name), std::move(value)); }
    // A folded header line: more text for the last field, after a blank.
    void ContinueLast(std::string_view more) {
        if (!Fields_.empty()) Fields_.back().second.append(" ").append(more);
    }
    void Remove(std::string_view name);
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return Fields_; }

private:
    std::vector<std::pair<std::string, std::string>> Fields_;
};

struct TWarcRecord {
    std::string Version{kWarcVersion};
    TWarcHeaders Headers;
    std::string Block;

    std::string_view Type() const { return Headers.Get("WARC-Type").value_or(std::string_view()); }
    std::string_view TargetURI() const;
};

// "YYYY-MM-DDThh:mm:ssZ" in UTC.
std::string WarcDate(std::chrono::system_clock::time_point when);
// Reads a WARC date (seconds, optional fraction, "Z"; a date alone or with
// fewer fields as the W3C profile of ISO 8601 allows). None when malformed.
std::optional<std::chrono::system_clock::time_point> ParseWarcDate(std::string_view text);
// "<urn:uuid:...>" with a random (version 4) UUID.
std::string NewWarcRecordId();

}  // namespace tessarine
