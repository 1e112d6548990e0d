// The import of a web archive into a new project: every capture of a
// resource with status 200 (a response record, or a resource record such as
// this program's own export writes) becomes a downloaded link whose content
// is the resource's bytes, the transfer and content codings undone; pages go
// through the page analysis into the stored form, so that links between
// imported files work as in a crawled project; a redirect becomes the
// redirection page the crawl would store; any other status becomes a failed
// link (unless the same URL was also captured whole). A later capture of a
// URL replaces an earlier one. Request, warcinfo, metadata and revisit
// records hold no resource and are passed over.
//
// Levels and referring pages are those of a crawl from the start URL (the
// one asked for, else the archive's first page) along the imported links;
// files it does not reach are counted from themselves.
//
// Nothing is dropped without a word: each record that cannot be imported is
// named in the result with its offset and why, and a fault that ends the
// reading (a damaged or truncated gzip member, a length past the end of the
// file) leaves the result incomplete.
//
// Threads: the project's main thread, on a new project whose engine is
// ready; the progress and the cancel flag are read on that thread. The
// caller saves the project afterwards.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessarine {

class TOvelProject;

struct TWebArchiveImport {
    std::filesystem::path Archive;
    std::string StartURL;  // empty: the archive's first page
    // Called before each record: bytes read, bytes in all.
    std::function<void(uint64_t done, uint64_t total)> Progress;
    const std::atomic<bool>* Cancel = nullptr;
};

struct TWebArchiveImportResult {
    size_t Records = 0;     // records read
    size_t Downloaded = 0;  // downloaded links made (pages, files and redirection pages)
    size_t Pages = 0;       // of them, analysed pages
    size_t Redirects = 0;   // of them, redirection pages
    size_t Failed = 0;      // failed links made
    std::string StartURL;   // the project's start URL
    // "record at offset N: why" for every record that was not imported.
    std::vector<std::string> Problems;
    bool Complete = true;  // the archive was read to its end
    bool Cancelled = false;
};

// The archive's file name without ".gz" and ".warc" ("site.warc.gz" ->
// "site"): the name of the project made from it.
std::string WebArchiveBaseName(const std::filesystem::path& archive);

// Throws std::system_error when the archive cannot be opened, and
// std::runtime_error when it holds nothing to import.
TWebArchiveImportResult ImportWebArchive(TOvelProject& project, const TWebArchiveImport& request);

}  // namespace tessarine
