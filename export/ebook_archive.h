// The executable e-book's layout, shared by the exporter and the viewer:
// the viewer program, then a ZIP archive of the pages, then a 32-byte
// trailer (the archive's offset and length as 64-bit little-endian numbers,
// then the 16-byte mark "TessarineEbook\x01\x00").
//
// Entries: "index.dat" (key=value lines: "StartPage" 2000 + the start
// file's index or 1999 for none, "Title", and for a protected e-book
// "Signature", the password verifier); "types.dat" ("2000=text/html" and so
// on: each file's content type); "1001" the bookmarks page; "994" to "998"
// its pictures; "2000" + index for every exported file. Every entry but
// "index.dat" of a protected e-book is AES-256 encrypted under the password.
//
// TEbookArchive reads such a file. Threads: any, one lock around the archive.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace tessarine {

inline constexpr std::string_view kEbookIndexEntry = "index.dat";
inline constexpr std::string_view kEbookTypesEntry = "types.dat";
inline constexpr int kEbookResourceBase = 2000;
inline constexpr size_t kEbookTrailerSize = 32;

std::string EbookTrailer(uint64_t archiveOffset, uint64_t archiveLength);

// A file that holds no e-book, or one that cannot be read.
class EEbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TEbookArchive {
public:
    // Opens the archive appended to `file`. Throws EEbookError.
    explicit TEbookArchive(const std::string& file);
    ~TEbookArchive();
    TEbookArchive(const TEbookArchive&) = delete;
    TEbookArchive& operator=(const TEbookArchive&) = delete;

    // The "index.dat" values.
    const std::string& Title() const { return Title_; }
    int StartPage() const { return StartPage_; }
    bool Protected() const { return !Signature_.empty(); }

    // Checks `password` against the verifier and, when right, lets the
    // encrypted entries be read. True for an unprotected e-book.
    bool Unlock(const std::string& password);

    // The bytes of entry `name`, or none (no such entry, or it cannot be
    // read, for instance while locked).
    std::optional<std::string> Read(std::string_view name);
    // The content type of entry `name` for an HTTP answer.
    std::string ContentType(std::string_view name);
    // The names of the exported files' entries ("2000", "2001", ...) in order;
    // empty while locked.
    std::vector<std::string> FileEntries();

private:
    std::optional<std::string> ReadLocked(std::string_view name);
    void LoadTypes();

    std::mutex Mutex_;
    zip* Archive_ = nullptr;
    std::string Title_;
    std::string Signature_;
    int StartPage_ = kEbookResourceBase - 1;
    bool TypesLoaded_ = false;
    std::map<std::string, std::string, std::less<>> Types_;
};

}  // namespace tessarine
