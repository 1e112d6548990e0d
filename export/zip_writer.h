// A ZIP archive written through libzip, entry by entry, with bounded memory:
// each entry's bytes go at once into a spool file, and the archive (deflate
// at the default level, names as given, the time of writing, optionally
// AES-256 encrypted) is built from the spool when it is closed. libzip writes
// the archive beside its destination and renames it over it, so an existing
// file is replaced only by a complete archive.
//
// One thread at a time. The spool file is removed with the writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct zip;

namespace tessarine {

class TZipWriter {
public:
    // Creates the archive at `path` (replacing any file there when closed)
    // and the spool file `spoolPath`. Throws std::runtime_error when either
    // cannot be created.
    TZipWriter(const std::string& path, const std::string& spoolPath);
    // Discards an archive that was not closed.
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Entries added after this are encrypted with AES-256 under `password`
    // (empty: not encrypted).
    void SetPassword(std::string password) { Password_ = std::move(password); }

    // Adds an entry; false (with LastError set) when its bytes cannot be
    // spooled or libzip refuses the name.
    bool Add(const std::string& name, std::string_view bytes);
    size_t Count() const { return Count_; }

    // Writes the archive; `progress` gets 0..100 while libzip compresses.
    // False (with LastError set) when it cannot be written; Close may then
    // be called again. An archive with no entries is written as an empty ZIP.
    bool Close(const std::function<void(int percent)>& progress = {});
    // Gives up the archive: the destination stays as it was.
    void Discard();

    const std::string& LastError() const { return LastError_; }

private:
    std::string Path_;
    std::string SpoolPath_;
    zip* Archive_ = nullptr;
    std::FILE* Spool_ = nullptr;
    uint64_t SpoolSize_ = 0;
    size_t Count_ = 0;
    std::string Password_;
    std::string LastError_;
    std::function<void(int)> Progress_;
};

}  // namespace tessarine
