// A generated web site for crawl tests and benchmarks, served by fixture
// servers: a tree of nested folders of HTML pages that link to each other
// with relative, root-relative and absolute links, and, on request, the
// awkward cases a crawler meets (images, a file over a size bound, a redirect
// chain, a mail link, query-string pages, a missing page, a file of an
// unknown type, links to a second host).
//
// Every resource is described (URL as the engine names it, area, kind, the
// level of the link that first names it, the resources it links to), so a
// test can work out what a crawl must end with. The site is a tree: apart
// from the links back to the start page and to a page's own parent folder
// (always known before the page is fetched), every resource is named by
// exactly one page, so the outcome of a crawl does not depend on the order
// in which fetches finish.
//
// Threads: built on one thread; the servers answer from their own threads.
// The description is read-only after construction.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "testsupport/fixture_server.h"

namespace tessarine::testing {

enum class TSiteArea {
    Docs,       // under /docs/, the start page's folder
    Private,    // under /docs/private/
    Blog,       // under /blog/, outside the start folder
    OtherHost,  // on the second server
};

enum class TSiteKind {
    Page,         // text/html
    Image,        // image/png within the size bounds of the tests
    BigImage,     // image/png of BigImageBytes
    Missing,      // answered 404
    Redirect,     // answered 302 to RedirectTo
    Mail,         // a mailto: link, never requested
    UnknownType,  // a ".xyz" file served as text/plain
};

struct TSiteResource {
    std::string URL;     // the URL the engine gives the link
    std::string Target;  // the request target on its server
    TSiteArea Area = TSiteArea::Docs;
    TSiteKind Kind = TSiteKind::Page;
    int Depth = 0;              // level of the link that first names it (the start page: 0)
    bool IsFile = true;         // the URL names a file (has a file name), not a folder
    bool HasQuery = false;      // the URL carries a query string
    std::string RedirectTo;     // Redirect: the target's URL
    std::vector<size_t> Links;  // resources this page names for the first time, in page order
};

struct TFixtureSiteShape {
    int SubFolders = 3;      // subfolders per docs folder
    int FolderDepth = 3;     // depth of the deepest docs folder index (the start page is 0)
    int PagesPerFolder = 6;  // leaf pages per docs folder
    bool Outside = true;     // the private and blog trees
    bool Specials = true;    // images, big image, 404, redirects, query pages, mail, .xyz, other host
    size_t BigImageBytes = 300 * 1024;
    std::chrono::milliseconds Delay{0};  // before every answer of the first server
};

class TFixtureSite {
public:
    // Routes the site on `server`; the other-host resources go to `other`,
    // which may be null only when the shape has no specials.
    TFixtureSite(TFixtureServer& server, TFixtureServer* other, const TFixtureSiteShape& shape = {});

    // The start page, "/docs/index.html" on the first server.
    const std::string& StartURL() const { return Resources_.front().URL; }
    const std::vector<TSiteResource>& Resources() const { return Resources_; }
    // The resource with that URL, or null.
    const TSiteResource* Find(const std::string& url) const;
    // Number of resources that are HTML pages of the first server.
    size_t PageCount() const;

private:
    size_t Add(TSiteResource resource);
    // A folder index at `depth` and its leaf pages and subfolders, linked
    // from `parent`. `path` is the folder's path with its trailing "/".
    size_t AddFolder(TSiteArea area, const std::string& path, int depth, int subFolders, int folderDepth,
                     int pages, int style);
    void AddSpecials(size_t start);
    void AddOtherHost(size_t start);
    std::string PageBody(size_t index) const;
    void RouteAll();

    TFixtureServer& Server_;
    TFixtureServer* Other_;
    TFixtureSiteShape Shape_;
    std::vector<TSiteResource> Resources_;
    std::vector<std::string> RawLinks_;  // per resource: how its first naming page writes the link
    static constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> Parents_;        // per resource: the page that names it, or kNone
};

}  // namespace tessarine::testing
