// The CDXJ index of a web archive: one line per captured resource,
//   SURT-KEY TIMESTAMP {"url": ..., "mime": ..., "status": ..., "digest": ...,
//                       "length": ..., "offset": ..., "filename": ...}
// sorted by byte value, so that a replay tool finds a URL's captures by
// binary search and reads each from its offset and length in the archive.
// Only response, resource and revisit records are indexed.
//
// Plain functions, safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "warc/warc_record.h"
#include "warc/warc_writer.h"

namespace tessarine {

// The sort-friendly form of a URL: scheme and "www." dropped, host labels
// reversed and joined by commas, the port kept when it is not the scheme's
// own, ")" and the path, and the query's arguments sorted, all in lower
// case ("http://www.Example.com:8080/A?b=1&a=2" -> "com,example:8080)/a?a=2&b=1").
// Text that is no http or https URL comes back as it is.
std::string SurtKey(std::string_view url);

// The 14 digits of a WARC date ("2024-01-02T03:04:05Z" -> "20240102030405").
std::string CdxjTimestamp(std::string_view warcDate);

// The record's index line for its place in the file `fileName`; none for a
// record that is not indexed.
std::optional<std::string> CdxjLine(const TWarcRecord& record, const TWarcPlacement& placement,
                                    std::string_view fileName);

// Sorts the lines and writes them, one per line, replacing the file at once.
// Throws std::system_error when it cannot be written.
void WriteCdxjIndex(std::vector<std::string> lines, const std::filesystem::path& path);

// The index beside an archive: "site.warc.gz" -> "site.cdxj".
std::filesystem::path CdxjPathFor(const std::filesystem::path& archive);

// What a whole archive holds, read from its start.
struct TWarcScan {
    std::vector<std::string> Lines;  // the index lines of the records read
    uint64_t GoodEnd = 0;            // where the last whole record ends
    std::string Fault;               // the first fault met (empty: none); reading ends there
    bool CutShort = false;           // the fault is a last record the file ends inside of
};
TWarcScan ScanWarcFile(const std::filesystem::path& path, std::string_view fileName);

}  // namespace tessarine
