// The password verifier of a protected executable e-book: a fixed 16-byte
// text encrypted with Blowfish in CBC mode under the SHA-1 digest of the
// password, as 32 upper-case hexadecimal digits. The exporter writes it as
// "Signature" into the e-book's "index.dat"; the viewer asks for the
// password and compares. The password itself is stored nowhere.
//
// Any thread. Throws std::runtime_error when OpenSSL cannot provide the
// cipher (its legacy provider) or the digest.
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

std::string EbookSignature(std::string_view password);

// Whether `password` gives `signature` (compared in constant time, digits in any case).
bool CheckEbookSignature(std::string_view password, std::string_view signature);

}  // namespace tessarine
