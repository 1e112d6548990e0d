/*
 * Encodes a text as encrypted hexadecimal digits and reads it back. EncodeSecret and DecodeSecret
 * mirror each other: a copy of the key setting is taken under a mutex, a TBlowfish is built from
 * its digest, and Chain runs that over the bytes, with the hexadecimal conversion at the outer
 * end. The cipher object lives for a single call, so the key mutex is not held during the cipher
 * work.
 */
#include "foundation/stored_secret.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include "foundation/hex_text.h"

namespace tessarine {
namespace {

constexpr size_t kBlock = 8;
constexpr int kKeyBytes = 20;  // the SHA-1 digest of the key setting
using TBlock = std::array<uint8_t, kBlock>;

std::mutex& KeyMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& KeySetting() {
    static std::string key = "Q8T3WV";
    return key;
}

// Blowfish and SHA-1 from a library context of our own with the legacy and
// default providers; created on first use (thread-safe static) and freed at exit.
class TCryptoContext {
public:
    // A failed load or fetch leaves a null member instead of throwing; Blowfish() and Sha1()
    // report it on use. Both providers are named because a context that is given one explicitly no
    // longer falls back to the default one, and SHA-1 would be missing.
    TCryptoContext() {
        Context_ = OSSL_LIB_CTX_new();
        if (Context_ == nullptr) return;
        Legacy_ = OSSL_PROVIDER_load(Context_, "legacy");
        Default_ = OSSL_PROVIDER_load(Context_, "default");
        Blowfish_ = EVP_CIPHER_fetch(Context_, "BF-ECB", nullptr);
        Sha1_ = EVP_MD_fetch(Context_, "SHA1", nullptr);
    }
    ~TCryptoContext() {
        // The fetched algorithms go first and the context last, since they were obtained from it.
        EVP_MD_free(Sha1_);
        EVP_CIPHER_free(Blowfish_);
        if (Default_ != nullptr) OSSL_PROVIDER_unload(Default_);
        if (Legacy_ != nullptr) OSSL_PROVIDER_unload(Legacy_);
        OSSL_LIB_CTX_free(Context_);
    }
    TCryptoContext(const TCryptoContext&) = delete;
    TCryptoContext& operator=(const TCryptoContext&) = delete;

    const EVP_CIPHER* Blowfish() const {
        if (Blowfish_ == nullptr) throw std::runtime_error("Blowfish is not available (OpenSSL legacy provider)");
        return Blowfish_;
    }
    const EVP_MD* Sha1() const {
        if (Sha1_ == nullptr) throw std::runtime_error("SHA-1 is not available (OpenSSL default provider)");
        return Sha1_;
    }

private:
    OSSL_LIB_CTX* Context_ = nullptr;
    OSSL_PROVIDER* Legacy_ = nullptr;
    OSSL_PROVIDER* Default_ = nullptr;
    EVP_CIPHER* Blowfish_ = nullptr;
    EVP_MD* Sha1_ = nullptr;
};

const TCryptoContext& Crypto() {
    static const TCryptoContext context;
    return context;
}

struct TCipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Blowfish on single 8-byte blocks with the 160-bit key of the key setting;
// the chaining is ours (below), not OpenSSL's.
class TBlowfish {
public:
    explicit TBlowfish(const std::string& keyText) {
        std::array<uint8_t, EVP_MAX_MD_SIZE> key{};
        unsigned keyLength = 0;
        // The buffer has room for the largest digest, but SHA-1 fills 20 bytes of it. An empty
        // setting still gives a digest and so a key.
        if (EVP_Digest(keyText.data(), keyText.size(), key.data(), &keyLength, Crypto().Sha1(), nullptr) != 1 ||
            keyLength != kKeyBytes) {
            throw std::runtime_error("SHA-1 of the stored-secret key failed");
        }
        Encrypt_ = MakeContext(key.data(), 1);
        Decrypt_ = MakeContext(key.data(), 0);
    }

    TBlock Encrypt(const TBlock& in) const { return Run(Encrypt_.get(), in); }
    TBlock Decrypt(const TBlock& in) const { return Run(Decrypt_.get(), in); }

private:
    static std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree> MakeContext(const uint8_t* key, int encrypt) {
        std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree> context(EVP_CIPHER_CTX_new());
        // The order matters: the cipher is chosen without a key, the length is raised from
        // Blowfish's default of 16 bytes to 20, and then the key is given. Padding is off because
        // a padded decryption would hold back the last block and Run would see a length of 0.
        if (!context || EVP_CipherInit_ex2(context.get(), Crypto().Blowfish(), nullptr, nullptr, encrypt, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_key_length(context.get(), kKeyBytes) != 1 ||
            EVP_CipherInit_ex2(context.get(), nullptr, key, nullptr, encrypt, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
            throw std::runtime_error("Blowfish set-up failed");
        }
        return context;
    }

    // ECB carries nothing from block to block, so one context serves a whole chain without a final
    // call. The call still changes the context, although Encrypt and Decrypt are const: one
    // TBlowfish belongs to one thread at a time.
    static TBlock Run(EVP_CIPHER_CTX* context, const TBlock& in) {
        TBlock out{};
        int length = 0;
        if (EVP_CipherUpdate(context, out.data(), &length, in.data(), static_cast<int>(kBlock)) != 1 ||
            length != static_cast<int>(kBlock)) {
            throw std::runtime_error("Blowfish failed");
        }
        return out;
    }

    std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree> Encrypt_;
    std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree> Decrypt_;
};

// Cipher-block chaining from the encryption of a zero block; a final partial
// block is XORed with the encryption of the current chaining value, so the
// output has the input's length. `encrypt` false runs the inverse.
std::string Chain(const TBlowfish& cipher, std::string_view input, bool encrypt) {
    TBlock chain = cipher.Encrypt(TBlock{});
    std::string output(input.size(), '\0');
    size_t at = 0;
    for (; at + kBlock <= input.size(); at += kBlock) {
        TBlock block;
        for (size_t i = 0; i < kBlock; ++i) block[i] = static_cast<uint8_t>(input[at + i]);
        TBlock result;
        if (encrypt) {
            for (size_t i = 0; i < kBlock; ++i) block[i] ^= chain[i];
            result = cipher.Encrypt(block);
            chain = result;
        } else {
            result = cipher.Decrypt(block);
            for (size_t i = 0; i < kBlock; ++i) result[i] ^= chain[i];
            // Both directions chain on the cipher text, which here is the input block, not the
            // result.
            chain = block;
        }
        for (size_t i = 0; i < kBlock; ++i) output[at + i] = static_cast<char>(result[i]);
    }
    if (at < input.size()) {
        // Encrypt serves both directions, as XOR with the same bytes undoes itself. For "password"
        // and its zero byte, 9 bytes, the loop stops at 8 and one byte is left for this step.
        const TBlock pad = cipher.Encrypt(chain);
        for (size_t i = 0; at + i < input.size(); ++i) {
            output[at + i] = static_cast<char>(static_cast<uint8_t>(input[at + i]) ^ pad[i]);
        }
    }
    return output;
}

}  // namespace

std::string StoredSecretKey() {
    std::lock_guard lock(KeyMutex());
    return KeySetting();
}

void SetStoredSecretKey(std::string key) {
    std::lock_guard lock(KeyMutex());
    KeySetting() = std::move(key);
}

std::string EncodeSecret(std::string_view text) {
    if (text.empty()) return {};
    std::string plain(text);
    // The zero byte marks the end for DecodeSecret: "a" becomes 2 bytes and so 4 digits.
    plain += '\0';
    return BytesToHex(Chain(TBlowfish(StoredSecretKey()), plain, true));
}

std::string DecodeSecret(std::string_view stored) {
    if (stored.empty()) return {};
    const std::string cipherText = HexToBytes(stored);
    if (cipherText.empty()) return {};
    std::string plain = Chain(TBlowfish(StoredSecretKey()), cipherText, false);
    // With another key there may be no zero byte; then all the decrypted bytes are kept.
    plain.resize(plain.find('\0') == std::string::npos ? plain.size() : plain.find('\0'));
    return plain;
}

}  // namespace tessarine
