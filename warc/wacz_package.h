// A WACZ package (version 1.1.1): one ZIP file that holds a web archive
// with what a replay tool needs to open it without reading all of it:
//   archive/NAME.warc.gz   the archive, stored as it is (not compressed
//                          again), so that the index's offsets reach into it
//   indexes/index.cdxj     its CDXJ index, sorted
//   pages/pages.jsonl      the pages a visitor starts from, one JSON object
//                          a line after the header line
//   datapackage.json       the manifest: every file above with its size and
//                          SHA-256 digest
//   datapackage-digest.json  the digest of the manifest
// libzip writes the package beside its destination and renames it over it,
// so an existing file is replaced only by a complete package.
//
// Plain functions, safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessarine {

struct TWaczPage {
    std::string URL;
    std::string Date;   // WARC date of its capture
    std::string Title;  // may be empty
};

struct TWaczContent {
    std::filesystem::path Archive;   // the .warc.gz file to package
    std::string ArchiveName;         // its name in the package ("data.warc.gz")
    std::vector<std::string> Index;  // its CDXJ lines, in any order
    std::vector<TWaczPage> Pages;    // in the order to list them
    std::string Title;               // of the package (the project's name)
    std::string Software;
};

// The text of pages/pages.jsonl for `pages`.
std::string WaczPagesText(const std::vector<TWaczPage>& pages);

// Writes the package. Throws std::runtime_error naming the file when it
// cannot be written.
void WriteWaczPackage(const std::filesystem::path& destination, const TWaczContent& content);

}  // namespace tessarine
