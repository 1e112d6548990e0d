// Digests of web archive records and packages: SHA-1 in the "sha1:" + base32
// form of the record headers, SHA-256 in the "sha256:" + hex form of package
// manifests. Computed through OpenSSL.
//
// A TWarcDigest belongs to one thread at a time; the functions are safe from
// any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tessarine {

enum class TDigestAlgorithm { Sha1, Sha256 };

class TWarcDigest {
public:
    // Throws std::runtime_error when OpenSSL has no such digest.
    explicit TWarcDigest(TDigestAlgorithm algorithm = TDigestAlgorithm::Sha1);
    ~TWarcDigest();
    TWarcDigest(const TWarcDigest&) = delete;
    TWarcDigest& operator=(const TWarcDigest&) = delete;

    void Update(std::string_view bytes);
    // The labelled digest of everything updated so far ("sha1:" + base32,
    // "sha256:" + lower-case hex); the digest starts afresh after it.
    std::string Finish();

private:
    struct TContext;
    TDigestAlgorithm Algorithm_;
    std::unique_ptr<TContext> Context_;
};

// RFC 4648 base32 (upper case, padded with "=" to a multiple of eight).
std::string Base32(std::string_view bytes);

std::string Sha1Digest(std::string_view bytes);
std::string Sha256Digest(std::string_view bytes);
// Of the whole file; throws std::system_error when it cannot be read.
std::string Sha256DigestOfFile(const std::filesystem::path& path);

}  // namespace tessarine
