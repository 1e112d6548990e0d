// The URL arithmetic runs several times for every link found on every page:
// classification, resolution against the page, normalisation. These measure
// the three over a few hundred varied, realistic links.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/url_functions.h"

namespace tessarine {
namespace {

struct TLinkOnPage {
    std::string Page;  // absolute, as pages are fetched
    std::string Raw;   // as written in the page
};

// A deterministic mix: several servers (with and without "www.", ports,
// https and ftp), pages at different depths, and links of every form seen in
// pages: relative, parent-relative, root-relative, absolute, queries,
// fragments, anchors, mail and script links.
std::vector<TLinkOnPage> RealisticLinks() {
    const std::vector<std::string> servers = {
        "http://www.example.com",  "http://example.org",         "https://shop.example.net:8443",
        "http://localhost:8080",   "https://docs.example.co.uk", "http://127.0.0.1",
        "HTTP://News.Example.COM", "ftp://ftp.example.org",
    };
    const std::vector<std::string> pages = {
        "/",
        "/index.html",
        "/products/category-12/item-3456.html",
        "/blog/2023/05/why-crawlers-matter/",
        "/search.php?q=garden+tools&page=2",
        "/a/b/c/d/e/f/g/deep.htm#section-4",
        "/docs/manual",
        "/forum/viewtopic.php?t=12345&start=40#p99",
    };
    const std::vector<std::string> raws = {
        "about.html",
        "../images/logo.png",
        "../../css/site.css?v=1.2.3",
        "/static/js/app.min.js",
        "/cart/add?item=3456&qty=1",
        "sub/dir/page.htm#top",
        "#main-content",
        "./contact.html",
        "\"quoted/page.html\"",
        "http://www.partner-site.com/landing?utm_source=example&utm_medium=link",
        "https://cdn.example.net/fonts/roboto.woff2",
        "ftp://ftp.example.org/pub/release-1.0.tar.gz",
        "mailto:info@example.com?subject=Hello",
        "javascript:void(0)",
        "downloads",
        "../../../../../../../../too-far.html",
        "news/article-2023-05-17.html?ref=home#comments",
        "/",
        "page%20with%20spaces.html",
        "www.example.com/relative-looking.html",
    };
    std::vector<TLinkOnPage> links;
    for (size_t s = 0; s < servers.size(); ++s) {
        for (size_t p = 0; p < pages.size(); ++p) {
            for (size_t r = (s + p) % 3; r < raws.size(); r += 3) {
                links.push_back({servers[s] + pages[p], raws[r]});
            }
        }
    }
    return links;
}

const std::vector<TLinkOnPage>& Links() {
    static const std::vector<TLinkOnPage> links = RealisticLinks();
    return links;
}

// Absolute URLs as they reach the normaliser: resolved links and pages.
const std::vector<std::string>& AbsoluteUrls() {
    static const std::vector<std::string> urls = [] {
        std::vector<std::string> out;
        for (const auto& l : Links()) {
            out.push_back(l.Page);
            out.push_back(ResolveLink(StripQueryAndFragment(l.Page), l.Raw, ServerOf(l.Page)));
        }
        return out;
    }();
    return urls;
}

void BM_NormalizeURL(benchmark::State& state) {
    const auto& urls = AbsoluteUrls();
    for (auto _ : state) {
        for (const auto& u : urls) benchmark::DoNotOptimize(NormalizeURL(u));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * urls.size()));
}
BENCHMARK(BM_NormalizeURL);

void BM_ResolveLink(benchmark::State& state) {
    // The server and base are computed once per page in the engine; here
    // per link, as the link record does on its first URL request.
    const auto& links = Links();
    for (auto _ : state) {
        for (const auto& l : links) {
            benchmark::DoNotOptimize(ResolveLink(StripQueryAndFragment(l.Page), l.Raw, ServerOf(l.Page)));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * links.size()));
}
BENCHMARK(BM_ResolveLink);

void BM_ClassifyLink(benchmark::State& state) {
    const auto& links = Links();
    for (auto _ : state) {
        for (const auto& l : links) benchmark::DoNotOptimize(ClassifyLink(l.Raw, l.Page));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * links.size()));
}
BENCHMARK(BM_ClassifyLink);

// The whole derivation of a relative link's identity.
void BM_ResolveAndNormalize(benchmark::State& state) {
    const auto& links = Links();
    for (auto _ : state) {
        for (const auto& l : links) {
            benchmark::DoNotOptimize(
                NormalizeURL(ResolveLink(StripQueryAndFragment(l.Page), l.Raw, ServerOf(l.Page))));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * links.size()));
}
BENCHMARK(BM_ResolveAndNormalize);

}  // namespace
}  // namespace tessarine
