// Speed of the HTML tokenizer and writer on real pages, beside Debian's gumbo
// parser on the same pages in the same run.
//
// Corpus: the HTML files of the documentation packages under /usr/share/doc
// (scripts/packages.txt installs a few; another folder can be given in
// TESSARINE_HTML_CORPUS), taken round-robin from the packages so that the
// generators mix, up to 48 MB. gumbo is loaded at run time (libgumbo-dev);
// without it its benchmark reports an error and the others still run.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/html_references.h"
#include "engine/html_tokenizer.h"
#include "engine/html_writer.h"
#include "engine/page_analyzer.h"
#include "engine/stored_page.h"

namespace {

using namespace tessarine;
namespace fs = std::filesystem;

constexpr size_t kCorpusLimit = 48u << 20;

struct TCorpus {
    std::vector<std::string> Pages;
    size_t Bytes = 0;
};

bool IsHtmlFile(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".html" || extension == ".htm";
}

TCorpus LoadCorpus() {
    const char* overridden = std::getenv("TESSARINE_HTML_CORPUS");
    const fs::path root = overridden != nullptr ? fs::path(overridden) : fs::path("/usr/share/doc");
    // Files per package folder, each list sorted, so the choice is stable.
    std::map<std::string, std::vector<fs::path>> byPackage;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink |
                                                       fs::directory_options::skip_permission_denied,
                                             error),
         end;
         it != end; it.increment(error)) {
        if (error) break;
        if (it.depth() > 8) it.disable_recursion_pending();
        if (!it->is_regular_file(error) || !IsHtmlFile(it->path())) continue;
        const fs::path relative = fs::relative(it->path(), root, error);
        byPackage[relative.begin()->string()].push_back(it->path());
    }
    for (auto& [package, files] : byPackage) std::sort(files.begin(), files.end());

    TCorpus corpus;
    for (size_t round = 0; corpus.Bytes < kCorpusLimit; ++round) {
        bool any = false;
        for (const auto& [package, files] : byPackage) {
            if (round >= files.size() || corpus.Bytes >= kCorpusLimit) continue;
            any = true;
            std::ifstream in(files[round], std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            corpus.Bytes += bytes.str().size();
            corpus.Pages.push_back(std::move(bytes).str());
        }
        if (!any) break;
    }
    std::cerr << "html_bench: " << corpus.Pages.size() << " pages, " << corpus.Bytes / (1 << 20) << " MB from "
              << byPackage.size() << " folders under " << root << "\n";
    return corpus;
}

const TCorpus& Corpus() {
    static const TCorpus corpus = LoadCorpus();
    return corpus;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Corpus().Bytes));
    state.counters["pages"] = static_cast<double>(Corpus().Pages.size());
}

void BM_Tokenize(benchmark::State& state) {
    if (Corpus().Pages.empty()) return state.SkipWithError("no HTML pages found");
    for (auto _ : state) {
        size_t tokens = 0;
        for (const std::string& page : Corpus().Pages) {
            THtmlTokenizer tokenizer(page);
            while (tokenizer.Next()) ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    SetBytes(state);
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

// The link attribute of the tags that carry one (the first of the list).
std::string_view LinkAttribute(THtmlTag tag) {
    switch (tag) {
        case THtmlTag::A:
        case THtmlTag::Area:
        case THtmlTag::Base:
        case THtmlTag::Link: return "href";
        case THtmlTag::Img:
        case THtmlTag::Frame:
        case THtmlTag::IFrame:
        case THtmlTag::Script:
        case THtmlTag::Embed:
        case THtmlTag::BgSound: return "src";
        case THtmlTag::Body:
        case THtmlTag::Table:
        case THtmlTag::Td:
        case THtmlTag::Th: return "background";
        case THtmlTag::Form: return "action";
        default: return {};
    }
}

// Tokenize, find every link attribute, decode it, number the distinct links,
// write the page with placeholders and put the header in front: the page
// analysis without the URL arithmetic.
void BM_TokenizeAndRewrite(benchmark::State& state) {
    if (Corpus().Pages.empty()) return state.SkipWithError("no HTML pages found");
    std::string scratch;
    std::string body;
    THtmlAttributeValue value;
    std::unordered_map<std::string, size_t> numbers;
    std::vector<std::string> urls;
    std::vector<TStoredLink> links;
    size_t stored = 0;
    size_t linkCount = 0;
    for (auto _ : state) {
        stored = 0;
        linkCount = 0;
        for (const std::string& page : Corpus().Pages) {
            body.clear();
            numbers.clear();
            urls.clear();
            TStoredTextWriter out(body);
            THtmlWriter writer(page, out);
            THtmlTokenizer tokenizer(page);
            while (tokenizer.Next()) {
                const THtmlToken& token = tokenizer.Token();
                if (token.Kind != THtmlTokenKind::StartTag) continue;
                const std::string_view name = LinkAttribute(token.Tag);
                if (name.empty()) continue;
                const THtmlAttribute* attribute = token.Find(name);
                if (attribute == nullptr || attribute->Value.empty()) continue;
                std::string_view link = DecodeHtmlAttribute(attribute->Value, scratch);
                std::string_view fragment;
                if (const size_t hash = link.find('#'); hash != std::string_view::npos) {
                    fragment = link.substr(hash);
                    link = link.substr(0, hash);
                }
                if (link.empty()) continue;
                const auto [entry, added] = numbers.try_emplace(std::string(link), urls.size());
                if (added) urls.emplace_back(link);
                value.Clear();
                value.AppendPlaceholder(entry->second);
                value.AppendText(fragment);
                const THtmlAttributeEdit edit{static_cast<size_t>(attribute - token.Attributes.data()), &value};
                writer.WriteTag(token, {&edit, 1});
            }
            writer.Finish();
            links.clear();
            for (const std::string& url : urls) links.push_back({url, false});
            stored += ComposeStoredPage(links, "http://www.example.com/", body).size();
            linkCount += urls.size();
        }
        benchmark::DoNotOptimize(stored);
    }
    SetBytes(state);
    state.counters["links"] = static_cast<double>(linkCount);
    state.counters["stored/input"] = static_cast<double>(stored) / static_cast<double>(Corpus().Bytes);
}
BENCHMARK(BM_TokenizeAndRewrite)->Unit(benchmark::kMillisecond);

// The whole page analysis as a fetch runs it: tokenize, collect the links of
// every link-bearing tag, event attribute and script link into an indexed
// list (URL resolution, duplicates found through the index), rewrite, and
// compose the stored form with its header. Each page is analysed with its
// own URL into an emptied list, as a fetch page does.
void BM_AnalyzePage(benchmark::State& state) {
    if (Corpus().Pages.empty()) return state.SkipWithError("no HTML pages found");
    TOvelHTMLElements analyzer;
    size_t stored = 0;
    size_t linkCount = 0;
    for (auto _ : state) {
        stored = 0;
        linkCount = 0;
        for (size_t i = 0; i < Corpus().Pages.size(); ++i) {
            analyzer.Links().Clear();
            analyzer.SetPage("http://www.example.com/docs/" + std::to_string(i % 97) + "/page.html");
            stored += analyzer.Analyze(Corpus().Pages[i]).size();
            linkCount += static_cast<size_t>(analyzer.Links().Count());
        }
        benchmark::DoNotOptimize(stored);
    }
    SetBytes(state);
    state.counters["links"] = static_cast<double>(linkCount);
    state.counters["stored/input"] = static_cast<double>(stored) / static_cast<double>(Corpus().Bytes);
}
BENCHMARK(BM_AnalyzePage)->Unit(benchmark::kMillisecond);

// A page that is almost nothing but distinct links (200,000 anchors with a
// script link each): the cost per link of making, resolving, finding and
// adding it. BM_GumboParseLinkDensePage parses the same page.
const std::string& LinkDensePage() {
    static const std::string page = [] {
        std::string text = "<html><body>\n";
        for (int i = 0; i < 200000; ++i) {
            const std::string n = std::to_string(i);
            text += "<a href=\"p" + n + ".htm\" onclick=\"go('q" + n + ".htm')\">x</a>\n";
        }
        return text;
    }();
    return page;
}

void BM_AnalyzeLinkDensePage(benchmark::State& state) {
    const std::string& page = LinkDensePage();
    TOvelHTMLElements analyzer;
    analyzer.SetPage("http://www.example.com/docs/page.html");
    for (auto _ : state) {
        analyzer.Links().Clear();
        benchmark::DoNotOptimize(analyzer.Analyze(page).size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    state.counters["links"] = benchmark::Counter(static_cast<double>(state.iterations()) * analyzer.Links().Count(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyzeLinkDensePage)->Unit(benchmark::kMillisecond);

// Reading a stored page back with every placeholder substituted: what the
// local server and the export do for each page they show.
void BM_RenderStoredPage(benchmark::State& state) {
    if (Corpus().Pages.empty()) return state.SkipWithError("no HTML pages found");
    std::vector<std::string> storedPages;
    for (const std::string& page : Corpus().Pages) {
        std::string body;
        TStoredTextWriter(body).AppendPage(page);
        const TStoredLink link{"http://www.example.com/", false};
        storedPages.push_back(ComposeStoredPage({&link, 1}, "http://www.example.com/", body));
    }
    for (auto _ : state) {
        size_t bytes = 0;
        for (const std::string& stored : storedPages) {
            bytes += ReadStoredPage(stored).Render([](size_t) -> std::string_view { return "/local/x.htm"; }).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    SetBytes(state);
}
BENCHMARK(BM_RenderStoredPage)->Unit(benchmark::kMillisecond);

// gumbo, loaded with dlopen so that the build does not depend on it.
struct TGumbo {
    using Parse = void* (*)(const void* options, const char* buffer, size_t length);
    using Destroy = void (*)(const void* options, void* output);
    Parse ParseWithOptions = nullptr;
    Destroy DestroyOutput = nullptr;
    const void* DefaultOptions = nullptr;

    TGumbo() {
        void* library = dlopen("libgumbo.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) library = dlopen("libgumbo.so", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        ParseWithOptions = reinterpret_cast<Parse>(dlsym(library, "gumbo_parse_with_options"));
        DestroyOutput = reinterpret_cast<Destroy>(dlsym(library, "gumbo_destroy_output"));
        DefaultOptions = dlsym(library, "kGumboDefaultOptions");
    }
    bool Loaded() const { return ParseWithOptions != nullptr && DestroyOutput != nullptr && DefaultOptions != nullptr; }
};

void BM_GumboParse(benchmark::State& state) {
    static const TGumbo gumbo;
    if (!gumbo.Loaded()) return state.SkipWithError("libgumbo not found (package libgumbo-dev)");
    if (Corpus().Pages.empty()) return state.SkipWithError("no HTML pages found");
    for (auto _ : state) {
        for (const std::string& page : Corpus().Pages) {
            void* output = gumbo.ParseWithOptions(gumbo.DefaultOptions, page.data(), page.size());
            gumbo.DestroyOutput(gumbo.DefaultOptions, output);
        }
    }
    SetBytes(state);
}
BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond);

void BM_GumboParseLinkDensePage(benchmark::State& state) {
    static const TGumbo gumbo;
    if (!gumbo.Loaded()) return state.SkipWithError("libgumbo not found (package libgumbo-dev)");
    const std::string& page = LinkDensePage();
    for (auto _ : state) {
        void* output = gumbo.ParseWithOptions(gumbo.DefaultOptions, page.data(), page.size());
        gumbo.DestroyOutput(gumbo.DefaultOptions, output);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_GumboParseLinkDensePage)->Unit(benchmark::kMillisecond);

}  // namespace
