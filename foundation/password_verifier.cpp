/*
 * Turns a password into a salted text that can be stored, and checks later attempts against it.
 * Making and checking share Derive, which must get the same salt and round count to give the same
 * hash; both are therefore kept in the text. Parse is the one gate for stored text, and its limits
 * hold before any hashing starts.
 */
#include "foundation/password_verifier.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>
#include <vector>

#include "foundation/hex_text.h"

namespace tessarine {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;
// A stored round count above this is a damaged or hostile file, not a
// stronger verifier: checking it would hang the program.
constexpr int kMaxRounds = 10'000'000;

struct TVerifierParts {
    int Rounds = 0;
    std::string Salt;
    std::string Hash;
};

// Splits at each "$" and accepts exactly four fields. On false, parts may be partly filled and
// must not be used.
bool Parse(std::string_view text, TVerifierParts& parts) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('$', start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (fields.size() != 4 || fields[0] != kScheme) return false;
    const auto [end, error] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), parts.Rounds);
    // The number must take up the whole field: "210000x" stops before the x and is refused, as are
    // an empty field and a value too big for int.
    if (error != std::errc() || end != fields[1].data() + fields[1].size()) return false;
    if (parts.Rounds < 1 || parts.Rounds > kMaxRounds) return false;
    parts.Salt = HexToBytes(fields[2]);
    parts.Hash = HexToBytes(fields[3]);
    // Comparing sizes shows that every digit was decoded: 64 digits must give 32 bytes. The salt
    // may have any length but zero, so it is not tied to kSaltSize.
    return parts.Salt.size() * 2 == fields[2].size() && parts.Hash.size() == kHashSize &&
           fields[3].size() == kHashSize * 2 && !parts.Salt.empty();
}

std::string Derive(std::string_view password, const std::string& salt, int rounds) {
    std::string hash(kHashSize, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                          EVP_sha256(), static_cast<int>(hash.size()), reinterpret_cast<unsigned char*>(hash.data())) != 1) {
        throw std::runtime_error("the password verifier cannot be computed");
    }
    return hash;
}

}  // namespace

std::string MakePasswordVerifier(std::string_view password) {
    std::string salt(kSaltSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1) {
        throw std::runtime_error("no random salt for the password verifier");
    }
    // The fresh salt makes two verifiers of one password differ.
    const std::string hash = Derive(password, salt, kPasswordVerifierRounds);
    return std::string(kScheme) + "$" + std::to_string(kPasswordVerifierRounds) + "$" + BytesToHex(salt) + "$" +
           BytesToHex(hash);
}

bool CheckPasswordVerifier(std::string_view verifier, std::string_view attempt) {
    TVerifierParts parts;
    if (!Parse(verifier, parts)) return false;
    try {
        // Uses the stored rounds, not the constant, so older verifiers still work after
        // kPasswordVerifierRounds is changed.
        const std::string hash = Derive(attempt, parts.Salt, parts.Rounds);
        // Takes the same time wherever the hashes differ. Parse has ensured that the stored one is
        // kHashSize long.
        return CRYPTO_memcmp(hash.data(), parts.Hash.data(), kHashSize) == 0;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// Checks the form alone and derives nothing, so it is quick and says nothing about which password
// fits.
bool IsPasswordVerifier(std::string_view text) {
    TVerifierParts parts;
    return Parse(text, parts);
}

}  // namespace tessarine
