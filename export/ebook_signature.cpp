/*
 * Turns a password into its verifier and checks a given verifier by computing a fresh one, never
 * by decrypting. The password's SHA-1 digest becomes the Blowfish key, a zero block encrypted
 * under that key becomes the starting vector, and the fixed text encrypted with both is written
 * out as hexadecimal. The OpenSSL algorithms come from one shared set, built on first use and kept
 * until the program ends.
 */
#include "export/ebook_signature.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include "foundation/ascii_text.h"
#include "foundation/hex_text.h"

namespace tessarine {
namespace {

// 15 characters and the terminating zero: two cipher blocks.
constexpr char kVerifierText[16] = "Tessarine ebook";
constexpr int kKeyBytes = 20;
constexpr int kBlock = 8;

// Blowfish lives in OpenSSL's legacy provider; a library context of our
// own keeps the default context (TLS) as it is.
class TCipherLibrary {
public:
    // Does not throw: a step that fails leaves its member null, and the accessor throws on use.
    // The default provider is loaded by name because OpenSSL stops adding it by itself once
    // another provider is loaded into a context, and SHA-1 comes from it.
    TCipherLibrary() {
        Context_ = OSSL_LIB_CTX_new();
        if (Context_ == nullptr) return;
        Legacy_ = OSSL_PROVIDER_load(Context_, "legacy");
        Default_ = OSSL_PROVIDER_load(Context_, "default");
        Ecb_ = EVP_CIPHER_fetch(Context_, "BF-ECB", nullptr);
        Cbc_ = EVP_CIPHER_fetch(Context_, "BF-CBC", nullptr);
        Sha1_ = EVP_MD_fetch(Context_, "SHA1", nullptr);
    }
    // Releases in reverse order: the algorithms before the providers that implement them, the
    // context last.
    ~TCipherLibrary() {
        EVP_MD_free(Sha1_);
        EVP_CIPHER_free(Cbc_);
        EVP_CIPHER_free(Ecb_);
        if (Default_ != nullptr) OSSL_PROVIDER_unload(Default_);
        if (Legacy_ != nullptr) OSSL_PROVIDER_unload(Legacy_);
        OSSL_LIB_CTX_free(Context_);
    }
    TCipherLibrary(const TCipherLibrary&) = delete;
    TCipherLibrary& operator=(const TCipherLibrary&) = delete;

    const EVP_CIPHER* Ecb() const { return Require(Ecb_); }
    const EVP_CIPHER* Cbc() const { return Require(Cbc_); }
    const EVP_MD* Sha1() const {
        if (Sha1_ == nullptr) throw std::runtime_error("SHA-1 is not available (OpenSSL default provider)");
        return Sha1_;
    }

private:
    static const EVP_CIPHER* Require(const EVP_CIPHER* cipher) {
        if (cipher == nullptr) throw std::runtime_error("Blowfish is not available (OpenSSL legacy provider)");
        return cipher;
    }

    OSSL_LIB_CTX* Context_ = nullptr;
    OSSL_PROVIDER* Legacy_ = nullptr;
    OSSL_PROVIDER* Default_ = nullptr;
    EVP_CIPHER* Ecb_ = nullptr;
    EVP_CIPHER* Cbc_ = nullptr;
    EVP_MD* Sha1_ = nullptr;
};

// The static is built once even when threads race here. A failed load is kept too, so later calls
// throw again without another try.
const TCipherLibrary& Library() {
    static const TCipherLibrary library;
    return library;
}

struct TContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Encrypts `length` bytes (a multiple of the block) with `cipher` under the
// 160-bit `key` and `iv` (null for ECB).
void Encrypt(const EVP_CIPHER* cipher, const uint8_t* key, const uint8_t* iv, const uint8_t* in, uint8_t* out,
             int length) {
    std::unique_ptr<EVP_CIPHER_CTX, TContextFree> context(EVP_CIPHER_CTX_new());
    int written = 0;
    // The order matters. Blowfish takes 16 key bytes by default, so the cipher is chosen first,
    // the length raised to 20, and only then the key handed over. With padding off, whole blocks
    // leave in the update, 16 bytes in and 16 out, and no final call is needed.
    if (!context || EVP_EncryptInit_ex2(context.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(context.get(), kKeyBytes) != 1 ||
        EVP_EncryptInit_ex2(context.get(), nullptr, key, iv, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_EncryptUpdate(context.get(), out, &written, in, length) != 1 || written != length) {
        throw std::runtime_error("Blowfish failed");
    }
}

}  // namespace

std::string EbookSignature(std::string_view password) {
    std::array<uint8_t, EVP_MAX_MD_SIZE> key{};
    unsigned keyLength = 0;
    if (EVP_Digest(password.data(), password.size(), key.data(), &keyLength, Library().Sha1(), nullptr) != 1 ||
        keyLength != kKeyBytes) {
        throw std::runtime_error("SHA-1 of the password failed");
    }
    // The chaining starts from the encryption of a zero block, as the
    // stored secrets of settings files do.
    std::array<uint8_t, kBlock> iv{};
    Encrypt(Library().Ecb(), key.data(), nullptr, iv.data(), iv.data(), kBlock);
    std::array<uint8_t, sizeof kVerifierText> cipherText{};
    Encrypt(Library().Cbc(), key.data(), iv.data(), reinterpret_cast<const uint8_t*>(kVerifierText),
            cipherText.data(), static_cast<int>(cipherText.size()));
    // A plain fill of an array about to die could be optimised away; this call is not.
    OPENSSL_cleanse(key.data(), key.size());
    return BytesToHex(std::string_view(reinterpret_cast<const char*>(cipherText.data()), cipherText.size()));
}

bool CheckEbookSignature(std::string_view password, std::string_view signature) {
    const std::string expected = EbookSignature(password);
    const std::string given = AsciiUpperCase(signature);
    // The size test comes first because the comparison reads expected.size() bytes from both.
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace tessarine
