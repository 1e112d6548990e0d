// What the export makes of a project's bookmarks: the list of offline pages
// (and their pictures and other files) to export, the stand-alone bookmarks
// page with its folding tree, and the contents file of a compiled help file.
//
// The bookmarks page is plain ASCII whatever the captions hold (they are
// written as script escapes and character references), so it reads the
// same in any character set; captions reach the page as text nodes, never
// as markup.
//
// Plain functions over values: any thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "export/bookmark_tree.h"
#include "export/deploy_files.h"
#include "document/document.h"
#include "foundation/url_functions.h"

namespace tessarine {

// The project's downloaded links by URL, compared as the engine's lists
// compare them (SameURL).
class TDownloadedURLs {
public:
    void Add(std::string url) { URLs_.insert(std::move(url)); }
    // The downloaded link's own URL, or null.
    const std::string* Find(std::string_view url) const {
        const auto found = URLs_.find(url);
        return found == URLs_.end() ? nullptr : &*found;
    }
    size_t Size() const { return URLs_.size(); }

private:
    std::unordered_set<std::string, TURLHash, TURLEqual> URLs_;
};

// The URLs the offline bookmarks lead to, depth first in tree order: each
// offline bookmark's page when it is downloaded and, with `includeLinked`,
// for an HTML page every downloaded non-HTML resource its stored header
// lists. Duplicates stay. `document` gives content types and stored pages.
std::vector<std::string> CollectOfflineUrls(const TOvelBookmarkTree& tree, const TDownloadedURLs& downloaded,
                                            IOvelDocument& document, bool includeLinked);

// The bookmarks as lines of HTML: the bookmarks page (`pageForm`) or the
// help contents file. An offline bookmark whose page is among `files` links
// to that file (2000 + its index in resource mode, else its local name);
// other offline bookmarks keep their project URL.
std::vector<std::string> BuildBookmarksPage(const TOvelBookmarkTree& tree, std::string_view projectName,
                                            const TOvelDepFiles& files, bool pageForm);

// The pictures of the bookmarks page, under their file names and their
// numbers in the executable target.
struct TBookmarkImage {
    std::string_view FileName;
    int Resource;
    std::string_view Bytes;
};
const std::vector<TBookmarkImage>& BookmarkImages();

inline constexpr std::string_view kBookmarksPageName = "bookmarks.html";
inline constexpr int kBookmarksPageResource = 1001;

// Lines joined with CR LF, the line end of every text file the export writes.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace tessarine
