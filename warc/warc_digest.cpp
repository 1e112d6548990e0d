/*
 * Computes labelled digests with one streaming object, on which the one-shot functions are built.
 * The constructor readies an OpenSSL context, Update feeds it pieces of any size, and Finish reads
 * the result and readies the same context again, so one object can digest several inputs in turn.
 */
#include "warc/warc_digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace tessarine {

struct TWarcDigest::TContext {
    EVP_MD_CTX* Context = nullptr;
    const EVP_MD* Method = nullptr;
    // OpenSSL accepts null here. When the constructor throws, Context_ is already built, so its
    // destruction still frees the context.
    ~TContext() { EVP_MD_CTX_free(Context); }
};

TWarcDigest::TWarcDigest(TDigestAlgorithm algorithm) : Algorithm_(algorithm), Context_(std::make_unique<TContext>()) {
    Context_->Method = algorithm == TDigestAlgorithm::Sha1 ? EVP_sha1() : EVP_sha256();
    Context_->Context = EVP_MD_CTX_new();
    if (Context_->Context == nullptr || Context_->Method == nullptr ||
        EVP_DigestInit_ex(Context_->Context, Context_->Method, nullptr) != 1) {
        throw std::runtime_error("the digest cannot be computed (OpenSSL)");
    }
}

// Defined here because unique_ptr can destroy a TContext only where the type is complete.
TWarcDigest::~TWarcDigest() = default;

void TWarcDigest::Update(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(Context_->Context, bytes.data(), bytes.size());
}

std::string TWarcDigest::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(Context_->Context, digest, &size);
    // A finalised context takes no more bytes until it is initialised again; Method is kept for
    // this.
    EVP_DigestInit_ex(Context_->Context, Context_->Method, nullptr);
    const std::string_view bytes(reinterpret_cast<const char*>(digest), size);
    if (Algorithm_ == TDigestAlgorithm::Sha1) return "sha1:" + Base32(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "sha256:";
    for (unsigned char byte : bytes) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

std::string Base32(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string text;
    text.reserve((bytes.size() + 4) / 5 * 8);
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : bytes) {
        // At most four bits wait from earlier bytes, so twelve are in use; older ones drop off the
        // top unread.
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text += kAlphabet[(buffer >> bits) & 31];
        }
    }
    // Leftover bits are filled up with zeros on the right: the byte 0x66 gives 01100 (M), then 110
    // becomes 11000 (Y), and six "=" follow.
    if (bits > 0) text += kAlphabet[(buffer << (5 - bits)) & 31];
    while (text.size() % 8 != 0) text += '=';
    return text;
}

std::string Sha1Digest(std::string_view bytes) {
    TWarcDigest digest(TDigestAlgorithm::Sha1);
    digest.Update(bytes);
    return digest.Finish();
}

std::string Sha256Digest(std::string_view bytes) {
    TWarcDigest digest(TDigestAlgorithm::Sha256);
    digest.Update(bytes);
    return digest.Finish();
}

std::string Sha256DigestOfFile(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw std::system_error(errno, std::generic_category(), path.string());
    TWarcDigest digest(TDigestAlgorithm::Sha256);
    std::string buffer(1 << 16, '\0');
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        digest.Update(std::string_view(buffer.data(), got));
        // A short read means the end or an error; ferror tells them apart below.
        if (got < buffer.size()) break;
    }
    if (std::ferror(file.get())) throw std::system_error(EIO, std::generic_category(), path.string());
    return digest.Finish();
}

}  // namespace tessarine
