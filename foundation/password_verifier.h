// A salted, slow verifier of a password (PBKDF2-HMAC-SHA256 through
// OpenSSL): what a project file keeps to check the password typed when it
// is opened, so that the password itself cannot be read back from the file.
//
// The text form is "pbkdf2-sha256$ROUNDS$SALT$HASH" with the salt and hash
// as hexadecimal. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

inline constexpr int kPasswordVerifierRounds = 210000;

// A verifier of `password` with a fresh random salt. Throws
// std::runtime_error when OpenSSL fails.
std::string MakePasswordVerifier(std::string_view password);

// Whether `attempt` is the password `verifier` was made from; false for a
// verifier that is not in the form above (never throws).
bool CheckPasswordVerifier(std::string_view verifier, std::string_view attempt);

// Whether `text` has the verifier form (what a settings reader uses to tell
// it from an older stored form).
bool IsPasswordVerifier(std::string_view text);

}  // namespace tessarine
