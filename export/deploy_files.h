// The files of one export run: TOvelDepFile is one exported resource,
// TOvelDepFiles the run's list of them, built by the index phase and read by
// the storage targets.
//
// A file's stored content is read from the project document when the save
// phase reaches it and dropped once the file is written, so an export of any
// size holds one file's bytes at a time.
//
// Ownership: the list owns its files; a file refers to the document it reads
// from, which outlives the run. Threads: the manager's worker thread builds
// and uses the list; nobody else touches it during a run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/deploy_local_name.h"
#include "document/document.h"

namespace tessarine {

class TOvelDeployManager;

class TOvelDepFile {
public:
    TOvelDepFile(IOvelDocument* document, TOvelDeployManager* manager, std::string url, int index,
                 std::string mimeType);

    // Reads the stored content from the document into Content (empty when
    // the document has none). False when the document could not read it.
    bool LoadContent();
    // Drops Content and Output.
    void Release();

    std::string Content;         // the document's stored bytes for URL
    std::string ContentType;     // the stored "ContentType", upper-cased
    std::string MimeType;        // the stored "ContentType" as the server sent it
    std::string Output;          // the prepared bytes, what the targets write
    IOvelDocument* Download = nullptr;
    TOvelDeployManager* Manager = nullptr;
    std::string URL;
    std::string LocalName;       // relative path under the destination, "/"-separated
    int Index = 0;               // position in the list, fixed when added

    bool IsHtml() const;
};

class TOvelDepFiles {
public:
    // Appends a file for `url`: its content type from the document, its
    // index, and a local name no other file of the list has.
    TOvelDepFile& Add(IOvelDocument* document, TOvelDeployManager* manager, const std::string& url);
    void Clear();

    int Count() const { return static_cast<int>(Files_.size()); }
    TOvelDepFile& Get(int index) { return *Files_.at(static_cast<size_t>(index)); }
    const TOvelDepFile& Get(int index) const { return *Files_.at(static_cast<size_t>(index)); }
    // The first file whose URL equals `url` exactly (case-sensitive), or -1.
    int IndexOfURL(std::string_view url) const;

    // The executable target's numbering of files instead of paths.
    bool ResourceMode = false;
    // The start page's index among the files, -1 for none.
    int StartIndex = -1;

private:
    std::vector<std::unique_ptr<TOvelDepFile>> Files_;
    // Exact, case-sensitive lookup by URL without building a string.
    struct TExactHash {
        using is_transparent = void;
        size_t operator()(std::string_view url) const { return std::hash<std::string_view>()(url); }
    };
    std::unordered_map<std::string, int, TExactHash, std::equal_to<>> ByURL_;  // first file of each URL
    TDeployNames Names_;
};

}  // namespace tessarine
