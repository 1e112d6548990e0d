// Bytes as upper-case hexadecimal text and back, two digits per byte: the
// form of binary settings and of stored secrets.
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

std::string BytesToHex(std::string_view bytes);

// The value of one hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);

// Decodes pairs of hexadecimal digits (either case) from the start of `text`
// up to the first pair that is not hexadecimal; an odd final digit is dropped.
std::string HexToBytes(std::string_view text);

}  // namespace tessarine
