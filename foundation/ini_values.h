// Text rules shared by every settings store and reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessarine {

// The integer of a settings value: blanks around are ignored; decimal with an
// optional sign in the 32-bit range, or hexadecimal after "0x", "0X" or "$"
// (up to FFFFFFFF, which wraps to -1). False for anything else.
bool ParseIniInteger(std::string_view text, int32_t& value);

// `text` with every CR and LF replaced by a blank: what a line-based store
// can hold without the text turning into further lines.
std::string SingleLine(std::string_view text);

// The same without a copy when `text` has no line break: `text` itself, or
// the cleaned copy kept in `storage`.
std::string_view SingleLine(std::string_view text, std::string& storage);

}  // namespace tessarine
