// The export of a project's downloaded files as a web archive: every file
// becomes a resource record of its URL that holds its content (pages as
// they were online: every link written back as its absolute URL), with its
// content type and the date it was downloaded; a warcinfo record comes
// first. As a WACZ package the archive goes with its index and the list of
// pages (the start pages first, then every downloaded page with its title).
//
// The destination is replaced only by a complete archive or package: the
// work is written beside it first. A CDXJ index is also written beside a
// WARC file (CdxjPathFor).
//
// Threads: any one thread, while the project's engine does not download
// (the export reads the engine's lists and the document); the progress and
// the cancel flag are read on that thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessarine {

class TOvelProject;

enum class TWebArchiveFormat { Warc, Wacz };

struct TWebArchiveExport {
    std::filesystem::path Destination;
    TWebArchiveFormat Format = TWebArchiveFormat::Warc;
    // Called before each file: files done, files in all, the file's URL.
    std::function<void(size_t done, size_t total, const std::string& url)> Progress;
    // Set from anywhere to stop; the destination then stays as it was.
    const std::atomic<bool>* Cancel = nullptr;
};

struct TWebArchiveExportResult {
    size_t Files = 0;                  // resource records written
    size_t Pages = 0;                  // of them, HTML pages
    std::vector<std::string> Skipped;  // "URL: why" for each file whose content could not be read
    bool Cancelled = false;
};

// The format a destination's name asks for: ".wacz" a package, anything
// else a WARC file.
TWebArchiveFormat WebArchiveFormatOf(const std::filesystem::path& destination);

// Throws std::system_error or std::runtime_error when the archive cannot be
// written (nothing is left at the destination then).
TWebArchiveExportResult ExportWebArchive(TOvelProject& project, const TWebArchiveExport& request);

}  // namespace tessarine
