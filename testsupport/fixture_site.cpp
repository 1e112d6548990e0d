/*
 * Builds a description of a linked site and turns it into routes on one or two fixture servers.
 * Resources sit in one flat vector and refer to each other by index, while two parallel vectors
 * hold the written link and the naming page of each. The constructor adds the folder trees and the
 * optional extras first, and only then renders the pages and routes everything, because a page
 * body needs its complete list of links.
 */
#include "testsupport/fixture_site.h"

#include <stdexcept>

namespace tessarine::testing {
namespace {

// Keeps everything up to and including the last slash: "/docs/s0/p1.html" gives "/docs/s0/".
// Without a slash, npos + 1 wraps to 0 and the result is empty.
std::string FolderOf(const std::string& target) { return target.substr(0, target.rfind('/') + 1); }

// How a page writes a link: 0 relative, 1 root-relative, 2 absolute.
std::string RawLinkFor(const std::string& fromTarget, const TSiteResource& to, int style) {
    const std::string folder = FolderOf(fromTarget);
    // The modulo lets callers pass running sums such as style + j and cycle through the three
    // forms.
    switch (style % 3) {
        case 0:
            // A relative link is possible only below the page's own folder: from
            // "/docs/index.html", "/docs/s0/index.html" becomes "s0/index.html". Other targets
            // stay root-relative, as no "../" is ever written.
            if (to.Target.compare(0, folder.size(), folder) == 0) return to.Target.substr(folder.size());
            return to.Target;
        case 1:
            return to.Target;
        default:
            return to.URL;
    }
}

// Replaces only "&"; quotes and angle brackets pass through, so targets must not contain them.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

}  // namespace

TFixtureSite::TFixtureSite(TFixtureServer& server, TFixtureServer* other, const TFixtureSiteShape& shape)
    : Server_(server), Other_(other), Shape_(shape) {
    if (shape.Specials && other == nullptr) throw std::invalid_argument("the site's specials need a second server");
    // This must be the first resource added: StartURL and PageBody both take the front of
    // Resources_ as the start page.
    const size_t start = AddFolder(TSiteArea::Docs, "/docs/", 0, shape.SubFolders, shape.FolderDepth,
                                   shape.PagesPerFolder, 0);
    auto link = [&](size_t from, size_t to, int style) {
        Resources_[from].Links.push_back(to);
        Parents_[to] = from;
        RawLinks_[to] = RawLinkFor(Resources_[from].Target, Resources_[to], style);
    };
    if (shape.Outside) {
        // The private tree is an index and three pages. The blog tree has three folders, each an
        // index and two pages, nine pages in all.
        link(start, AddFolder(TSiteArea::Private, "/docs/private/", 1, 0, 1, 3, 0), 0);
        link(start, AddFolder(TSiteArea::Blog, "/blog/", 1, 2, 2, 2, 1), 1);
    }
    if (shape.Specials) {
        AddSpecials(start);
        AddOtherHost(start);
    }
    RouteAll();
}

// Grows all three vectors together so that one index fits each of them. Callers keep the index
// rather than a reference, since a later push_back may move the elements.
size_t TFixtureSite::Add(TSiteResource resource) {
    Resources_.push_back(std::move(resource));
    RawLinks_.emplace_back();
    Parents_.push_back(kNone);
    return Resources_.size() - 1;
}

// Adds the index page, then its leaf pages, then recurses into subfolders until `folderDepth`, and
// returns the position of the index. The caller links that index to its parent. With the default
// shape the docs tree has 1 + 3 + 9 + 27 = 40 folders of 7 pages, 280 pages.
size_t TFixtureSite::AddFolder(TSiteArea area, const std::string& path, int depth, int subFolders, int folderDepth,
                               int pages, int style) {
    const std::string base = Server_.URL("");
    TSiteResource index;
    index.URL = base + path + "index.html";
    index.Target = path + "index.html";
    index.Area = area;
    index.Depth = depth;
    const size_t at = Add(std::move(index));
    auto link = [&](size_t child, int childStyle) {
        Resources_[at].Links.push_back(child);
        Parents_[child] = at;
        RawLinks_[child] = RawLinkFor(Resources_[at].Target, Resources_[child], childStyle);
    };
    for (int j = 0; j < pages; ++j) {
        TSiteResource page;
        page.Target = path + "p" + std::to_string(j) + ".html";
        page.URL = base + page.Target;
        page.Area = area;
        page.Depth = depth + 1;
        // Adding j rotates the link form: from style 0, p0 is relative, p1 root-relative, p2
        // absolute and p3 relative again.
        link(Add(std::move(page)), style + j);
    }
    if (depth < folderDepth) {
        for (int k = 0; k < subFolders; ++k) {
            const size_t sub = AddFolder(area, path + "s" + std::to_string(k) + "/", depth + 1, subFolders,
                                         folderDepth, pages, style + k + 1);
            link(sub, style + k);
        }
    }
    return at;
}

void TFixtureSite::AddSpecials(size_t start) {
    const std::string base = Server_.URL("");
    auto resource = [&](const std::string& target, TSiteKind kind, int depth) {
        TSiteResource r;
        r.Target = target;
        r.URL = base + target;
        r.Kind = kind;
        r.Depth = depth;
        r.HasQuery = target.find('?') != std::string::npos;
        return r;
    };
    auto link = [&](size_t to) {
        Resources_[start].Links.push_back(to);
        Parents_[to] = start;
        RawLinks_[to] = RawLinkFor(Resources_[start].Target, Resources_[to], 0);
    };
    link(Add(resource("/docs/img/logo.png", TSiteKind::Image, 1)));
    link(Add(resource("/docs/img/big.png", TSiteKind::BigImage, 1)));
    link(Add(resource("/docs/missing.html", TSiteKind::Missing, 1)));
    // A chain of two redirects; only the first is named by a page.
    const size_t landing = Add(resource("/docs/landing.html", TSiteKind::Page, 3));
    // The chain is built from its end because each redirect needs the URL of the next hop. The
    // landing page and the second redirect are left without a parent, as no page links to them;
    // their depths count the hops.
    const size_t second = Add(resource("/docs/redir2.html", TSiteKind::Redirect, 2));
    Resources_[second].RedirectTo = Resources_[landing].URL;
    const size_t first = Add(resource("/docs/redir1.html", TSiteKind::Redirect, 1));
    Resources_[first].RedirectTo = Resources_[second].URL;
    link(first);
    link(Add(resource("/docs/item.php?id=1", TSiteKind::Page, 1)));
    link(Add(resource("/docs/item.php?id=2", TSiteKind::Page, 1)));
    TSiteResource mail;
    mail.URL = "webmaster@example.com";
    mail.Kind = TSiteKind::Mail;
    mail.Depth = 1;
    const size_t mailAt = Add(std::move(mail));
    // Linked by hand: the resource has no Target, so RawLinkFor would produce an empty link.
    Resources_[start].Links.push_back(mailAt);
    RawLinks_[mailAt] = "mailto:webmaster@example.com";
    link(Add(resource("/docs/readme.xyz", TSiteKind::UnknownType, 1)));
}

// Relies on the constructor having rejected a null second server when specials are wanted.
void TFixtureSite::AddOtherHost(size_t start) {
    const std::string base = Other_->URL("");
    auto resource = [&](const std::string& target, int depth, bool isFile) {
        TSiteResource r;
        r.Target = target;
        r.URL = base + target;
        r.Area = TSiteArea::OtherHost;
        r.Depth = depth;
        r.IsFile = isFile;
        return r;
    };
    auto link = [&](size_t from, size_t to, int style) {
        Resources_[from].Links.push_back(to);
        Parents_[to] = from;
        // Links from the first server need the absolute URL, as a path alone would resolve against
        // the wrong host. Within the second host, "/" to "/b1.html" is written "b1.html".
        RawLinks_[to] = style == 2 ? Resources_[to].URL : RawLinkFor(Resources_[from].Target, Resources_[to], 0);
    };
    link(start, Add(resource("/other.html", 1, true)), 2);
    const size_t root = Add(resource("/", 1, false));
    link(start, root, 2);
    link(root, Add(resource("/b1.html", 2, true)), 0);
    link(root, Add(resource("/b2.html", 2, true)), 0);
}

// Scans for an exact match of the whole URL. The pointer refers into Resources_, so it lasts no
// longer than the site.
const TSiteResource* TFixtureSite::Find(const std::string& url) const {
    for (const TSiteResource& resource : Resources_) {
        if (resource.URL == url) return &resource;
    }
    return nullptr;
}

// With the default shape: 280 docs pages, 4 private, 9 blog, the landing page and two query pages,
// 296 in all.
size_t TFixtureSite::PageCount() const {
    size_t count = 0;
    for (const TSiteResource& resource : Resources_) {
        if (resource.Kind == TSiteKind::Page && resource.Area != TSiteArea::OtherHost) ++count;
    }
    return count;
}

std::string TFixtureSite::PageBody(size_t index) const {
    const TSiteResource& page = Resources_[index];
    // The link up to the page that named this one, when both are on one server.
    std::string parentIndex;
    const size_t parent = Parents_[index];
    // Compares which server each side is on, not the areas themselves, so a private index still
    // links up to the docs index. The link is a bare path and would miss across servers.
    if (parent != kNone && (Resources_[parent].Area == TSiteArea::OtherHost) == (page.Area == TSiteArea::OtherHost)) {
        parentIndex = Resources_[parent].Target;
    }
    std::string body = "<html><head><title>" + Escape(page.Target) + "</title></head><body>\n<h1>" +
                       Escape(page.Target) + "</h1>\n";
    for (size_t child : page.Links) {
        const TSiteResource& to = Resources_[child];
        const std::string raw = Escape(RawLinks_[child]);
        if (to.Kind == TSiteKind::Image || to.Kind == TSiteKind::BigImage) {
            body += "<p><img src=\"" + raw + "\" alt=\"picture\"></p>\n";
        } else {
            body += "<p><a href=\"" + raw + "\">" + raw + "</a></p>\n";
        }
    }
    if (!parentIndex.empty()) body += "<p><a href=\"" + Escape(parentIndex) + "\">up</a></p>\n";
    // The address comparison singles out the start page, which needs no link to itself. Pages of
    // the second host are left out because "/docs/index.html" would resolve there.
    if (page.Area != TSiteArea::OtherHost && &page != &Resources_.front()) {
        body += "<p><a href=\"/docs/index.html\">home</a></p>\n";
    }
    body += "</body></html>\n";
    return body;
}

void TFixtureSite::RouteAll() {
    for (size_t i = 0; i < Resources_.size(); ++i) {
        const TSiteResource& resource = Resources_[i];
        const bool other = resource.Area == TSiteArea::OtherHost;
        TFixtureResponse response;
        switch (resource.Kind) {
            case TSiteKind::Page:
                // The body is rendered once, here, so links added after this point would not show
                // up in the served page.
                response = TFixtureResponse::Html(PageBody(i));
                break;
            case TSiteKind::Image:
                response = TFixtureResponse::Text("image/png", std::string(2048, '\x89'));
                break;
            case TSiteKind::BigImage:
                response = TFixtureResponse::Text("image/png", std::string(Shape_.BigImageBytes, '\x89'));
                break;
            case TSiteKind::Missing:
                // An explicit route lets the 404 carry the site's delay as well.
                response = TFixtureResponse::NotFound();
                break;
            case TSiteKind::Redirect:
                response = TFixtureResponse::Redirect(302, resource.RedirectTo);
                break;
            case TSiteKind::UnknownType:
                response = TFixtureResponse::Text("text/plain", "plain text of an unknown type\n");
                break;
            case TSiteKind::Mail:
                // Continues the outer loop, skipping the routing below, since a mail link has no
                // target to serve.
                continue;
        }
        if (!other) response.Delay = Shape_.Delay;
        (other ? *Other_ : Server_).Route(resource.Target, std::move(response));
    }
}

}  // namespace tessarine::testing
