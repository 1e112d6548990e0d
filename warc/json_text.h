// JSON text for the index and package files of web archives: strings are
// written with the escapes JSON needs, and bytes that are not valid UTF-8
// (a URL or title in another character set) as the Latin-1 characters of
// the same value, so the output is always valid JSON.
//
// Plain functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessarine {

// Appends `text` as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view text);

// A flat JSON object of string values, in the given order: {"a": "1", ...}.
std::string JsonObject(const std::vector<std::pair<std::string_view, std::string>>& members);

}  // namespace tessarine
