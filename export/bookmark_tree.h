// The bookmarks of a project as data: a tree of named folders and named
// links, as saved in the project file's "Bookmarks.dat" entry. The project
// window's bookmarks view shows and edits such a tree; the export reads it
// (the offline pages to export, the bookmarks page, the help contents).
//
// An address that begins with "(Offline)-" names a downloaded page of the
// project by its project URL; every other address is used as it stands.
//
// Saved form (the tree view's node stream, version 2), integers
// little-endian: the 12-byte identifier 45 20 56 00 54 00 02 00 20 00 46 20,
// the 32-bit count of top-level nodes, then each node as a node chunk
// (type 1, size): a base chunk (type 2, size: child count, node height,
// states, alignment, check state, check type, reserved, then the children as
// node chunks) and a user-data chunk (type 4, size: folder flag byte, caption
// length + 1 and caption + NUL, URL length + 1 and URL + NUL). The reader
// also takes children written after the base chunk, and skips chunks of
// other types.
//
// Threads: a tree is used by one thread at a time (the main thread); the
// export takes a copy when a run starts.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_bindings.h"

namespace tessarine {

inline constexpr std::string_view kOfflineBookmarkPrefix = "(Offline)-";

struct TOvelBookmarkNode {
    std::string Caption;
    std::string URL;  // empty for a folder
    bool Folder = false;
    std::vector<TOvelBookmarkNode> Children;

    static TOvelBookmarkNode MakeFolder(std::string caption, std::vector<TOvelBookmarkNode> children = {});
    static TOvelBookmarkNode MakeBookmark(std::string caption, std::string url);
    bool operator==(const TOvelBookmarkNode&) const = default;
};

// A saved tree that cannot be read.
class EBookmarkStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TOvelBookmarkTree final : public IDownloadExtraData {
public:
    TOvelBookmarkTree() = default;
    TOvelBookmarkTree(const TOvelBookmarkTree&) = default;
    TOvelBookmarkTree& operator=(const TOvelBookmarkTree&) = default;
    ~TOvelBookmarkTree() = default;

    // The top-level nodes in tree order.
    std::vector<TOvelBookmarkNode>& Nodes() { return Nodes_; }
    const std::vector<TOvelBookmarkNode>& Nodes() const { return Nodes_; }
    bool Empty() const { return Nodes_.empty(); }

    // Set by the editing code of the view; cleared by every save and load.
    bool Changed() const { return Changed_; }
    void SetChanged(bool value) { Changed_ = value; }

    std::string SaveToStream() const;
    // Replaces the nodes with those of the stream. Throws EBookmarkStreamError
    // (leaving the tree as it was) for a stream that is not a saved tree.
    void LoadFromStream(std::string_view bytes);

    // IDownloadExtraData, for the engine's archive hooks. Loading a damaged
    // entry leaves an empty tree; a missing entry leaves the tree unchanged.
    void SaveToArchive(IDownloadArchiveWriter& archive, std::string_view entry) override;
    void LoadFromArchive(IDownloadArchiveReader& archive, std::string_view entry) override;

private:
    std::vector<TOvelBookmarkNode> Nodes_;
    bool Changed_ = false;
};

}  // namespace tessarine
