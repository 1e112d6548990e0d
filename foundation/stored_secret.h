// The reversible form in which passwords are stored in settings files
// (project password, site logins, proxy password): Blowfish with a key
// derived from the StoredSecretKey setting, as upper-case hexadecimal. Files
// written by one installation are read by another with the same setting.
//
// This hides passwords from a casual look at the file; it is not protection
// against anyone who knows the key setting (its default is public).
//
// Any thread. The cipher comes from OpenSSL's legacy provider, loaded once
// into a library context of our own so that the default context used for TLS
// keeps its own providers.
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

// The text the cipher key is derived from; "Q8T3WV" until the options set it.
std::string StoredSecretKey();
void SetStoredSecretKey(std::string key);

// Empty for an empty text; otherwise the text's bytes and one zero byte,
// encrypted, as two upper-case hexadecimal digits per byte. Throws
// std::runtime_error when the cipher is not available.
std::string EncodeSecret(std::string_view text);

// Empty for an empty value; otherwise the hexadecimal digits up to the first
// pair that is not hexadecimal (an odd final digit dropped) are decrypted and
// the text is read up to the first zero byte. Throws like EncodeSecret.
std::string DecodeSecret(std::string_view stored);

}  // namespace tessarine
