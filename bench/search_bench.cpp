// The content search over a project of 5,000 downloaded pages, and its steps
// one by one, to see where the time goes.
//
// The project and a folder with the same pages (for grep, see
// bench/search_bench.sh) are made on first use in TESSARINE_SEARCH_BENCH_DIR
// (default /tmp/tessarine-search-bench): "project.tsw" and "site/". The pages
// are about 12 KB of varied markup (head with META, style sheet, script,
// navigation, paragraphs, a table); one in ten is Russian in windows-1251,
// one in ten mixes French, Greek and Russian in UTF-8. The word kRareWord
// stands in the text of one page only.
//
//   BM_ContentSearch   the whole pass of TContentSearch, as the program runs it
//   BM_LoadContent     reading every stored page through the document
//   BM_RenderStored    restoring the page bytes from the stored form
//   BM_DecodeCharset   decoding to UTF-8
//   BM_Tokenize        the tokenizer alone
//   BM_ExtractText     the tokenizer pass for visible text and title
//   BM_CaseFoldAndFind folding the text and looking for the word
#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/html_tokenizer.h"
#include "engine/stored_page.h"
#include "foundation/main_loop.h"
#include "search/case_folding.h"
#include "search/charset_decoder.h"
#include "search/content_search.h"
#include "search/page_text.h"
#include "search/test_pages.h"

namespace tessarine {
namespace {

namespace fs = std::filesystem;

// Data already on disk is used as it is, so a change to these constants, the word lists or the
// page markup shows up only after the bench folder has been removed.
constexpr int kPages = 5000;
// 2718 ends in 8, so the page is neither Russian (ending in 3) nor mixed (ending in 7). The word
// therefore sits in a plain English page and does not pass through the windows-1251 conversion.
constexpr int kRarePage = 2718;
constexpr const char* kRareWord = "Quillwort";

fs::path BenchDir() {
    const char* dir = std::getenv("TESSARINE_SEARCH_BENCH_DIR");
    return dir != nullptr ? dir : "/tmp/tessarine-search-bench";
}

// MakeBenchData builds its file paths from the same remainder, so URL and file match: page 2718 is
// section18/page2718.html in both. The two places have to change together.
std::string PageURL(int number) {
    return "http://bench.test/section" + std::to_string(number % 50) + "/page" + std::to_string(number) + ".html";
}

// ---------------------------------------------------------------- the pages

const char* const kEnglish[] = {"the", "archive", "project", "download", "member", "window", "of", "and",
                                "site", "mirror", "page", "links", "server", "content", "search", "garden",
                                "river", "station", "morning", "history", "account", "museum", "winter", "table"};
const char* const kMixed[] = {"été", "château", "Ελλάδα", "θάλασσα", "Москва", "улица", "naïve", "façade",
                              "ΟΔΟΣ", "музей", "garden", "the", "and", "of", "river", "Zürich"};
const char* const kRussian[] = {"съешь", "же", "ещё", "этих", "мягких", "французских", "булок", "да",
                                "выпей", "чаю", "Москва", "улица", "музей", "история", "зима", "река"};

// The array is taken by reference so that N is deduced from the list, and a word list can grow
// without a count to keep in step. About one gap in nine becomes a comma and a line break. A count
// of 0 gives an empty string.
template <size_t N>
std::string Words(const char* const (&words)[N], int count, std::mt19937& random) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += (random() % 9 == 0) ? ",\n" : " ";
        text += words[random() % N];
    }
    return text;
}

// One page in UTF-8 (its charset conversion, if any, comes after).
std::string PageHtml(int number, std::mt19937& random, bool russian, bool mixed) {
    // Russian wins if both flags are set. MakeBenchData never sets both, since they depend on
    // different last digits of the page number.
    const auto words = [&](int count) {
        return russian ? Words(kRussian, count, random) : mixed ? Words(kMixed, count, random) : Words(kEnglish, count, random);
    };
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n";
    // The page declares windows-1251 while its text is still UTF-8 here. It becomes true only when
    // the caller passes the page through ToWindows1251.
    html += russian ? "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\n"
                    : "<meta charset=\"utf-8\">\n";
    html += "<title>" + words(4) + " " + std::to_string(number) + "</title>\n";
    html += "<link rel=\"stylesheet\" href=\"/css/site.css\">\n<style>\nbody { font-family: sans-serif; }\n"
            ".nav a { color: #336; margin: 0 4px; }\n.content p { line-height: 1.4; }\n</style>\n";
    html += "<script>\nvar page = " + std::to_string(number) +
            ";\nfunction show(id) { document.getElementById(id).style.display = 'block'; }\n</script>\n";
    html += "</head>\n<body>\n<div class=\"nav\">\n";
    for (int i = 0; i < 20; ++i) {
        html += "  <a href=\"/section" + std::to_string(random() % 50) + "/page" + std::to_string(random() % kPages) +
                ".html\" title=\"" + words(2) + "\">" + words(2) + "</a>\n";
    }
    html += "</div>\n<div class=\"content\">\n<h1>" + words(5) + "</h1>\n";
    // The target is 9000 to 14999 bytes, counted in UTF-8. It is tested before each block, so a
    // page runs past it by up to one block and the footer. Russian pages shrink afterwards, as
    // each two-byte letter becomes one byte.
    size_t target = 9000 + random() % 6000;
    int paragraph = 0;
    while (html.size() < target) {
        // Blocks 5, 10, 15 and so on are tables and the others are paragraphs.
        if (++paragraph % 5 == 0) {
            html += "<table class=\"data\">\n";
            for (int row = 0; row < 4; ++row) {
                html += "<tr><td>" + words(2) + "</td><td>" + std::to_string(random() % 10000) + "</td><td><a href=\"item" +
                        std::to_string(random() % 300) + ".html\">" + words(1) + "</a></td></tr>\n";
            }
            html += "</table>\n";
        } else {
            html += "<p class=\"text\">" + words(25) + " <b>" + words(2) + "</b> " + words(20) + " &amp; " + words(8);
            // Block 3 is not a multiple of five, so it is a paragraph, and the smallest target of
            // 9000 bytes leaves ample room to reach it. Moving the word to a block such as 5 would
            // lose it, because that block takes the table branch.
            if (number == kRarePage && paragraph == 3) html += std::string(" ") + kRareWord + " " + words(3);
            html += ".</p>\n";
        }
    }
    html += "</div>\n<div class=\"footer\">&copy; 2024 " + words(3) +
            " | <a href=\"mailto:info@bench.test\">mail</a></div>\n</body>\n</html>\n";
    return html;
}

// The Russian pages' text in windows-1251 (they hold ASCII and the Russian
// alphabet only).
std::string ToWindows1251(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++at;
            continue;
        }
        // Every non-ASCII character is taken as a two-byte sequence: five bits from the lead byte
        // and six from the next. D0 9C gives (0x10 << 6) | 0x1C = 0x41C. The input must be
        // complete UTF-8 without longer sequences, so a word added to kRussian may not contain,
        // say, a typographic dash.
        const char32_t c = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[at + 1]) & 0x3F);
        at += 2;
        // The 64 letters from U+0410 to U+044F lie in the same order in windows-1251 from 0xC0 to
        // 0xFF, so an offset is enough: 0x41C becomes 0xCC.
        if (c >= 0x410 && c <= 0x44F) {
            out.push_back(static_cast<char>(0xC0 + (c - 0x410)));
        } else if (c == 0x401 || c == 0x451) {
            // The letter io, in both cases, lies outside the contiguous alphabet in Unicode and in
            // windows-1251, so it needs its own mapping. The word list does use it.
            out.push_back(c == 0x401 ? '\xA8' : '\xB8');
        } else {
            out.push_back('?');
        }
    }
    return out;
}

// The project and the folder, made once.
void MakeBenchData() {
    const fs::path dir = BenchDir();
    // The folder "site" is created first and the project saved last. A run that stopped halfway
    // leaves no project.tsw, and the next one makes everything again.
    if (fs::exists(dir / "project.tsw") && fs::exists(dir / "site")) return;
    fs::create_directories(dir / "site");
    TEventLoop loop;
    TOvelProject project(loop, (dir / "cache").string());
    TCharsetDecoder decoder;
    // The fixed seed repeats the same number sequence in each run. One generator serves all pages,
    // so an extra draw in one page changes the pages after it.
    std::mt19937 random(12345);
    for (int number = 0; number < kPages; ++number) {
        const bool russian = number % 10 == 3;
        const bool mixed = number % 10 == 7;
        std::string html = PageHtml(number, random, russian, mixed);
        // The conversion has to come before StoredFormOf, so that the stored form, and the file
        // rendered from it, hold windows-1251 bytes.
        if (russian) html = ToWindows1251(html);
        const std::string url = PageURL(number);
        const std::string stored = testing::StoredFormOf(url, html);
        // The content type of a Russian page names no charset, which leaves the META tag as the
        // only place that says windows-1251. The other pages name UTF-8 in both places.
        testing::AddDownloaded(project, url, russian ? "text/html" : "text/html; charset=utf-8", stored);
        const fs::path file = dir / "site" / ("section" + std::to_string(number % 50)) / ("page" + std::to_string(number) + ".html");
        fs::create_directories(file.parent_path());
        // The file for grep is rendered back from the stored form, not written from the generated
        // markup, so both searches start from the same stored page.
        const std::string rendered = ReadStoredPage(stored).RenderWithLinks(TPlaceholderEscape::None);
        std::ofstream(file, std::ios::binary).write(rendered.data(), static_cast<std::streamsize>(rendered.size()));
        // A picture every few pages: the search skips it without reading it.
        if (number % 8 == 0) {
            testing::AddDownloaded(project, "http://bench.test/img/p" + std::to_string(number) + ".png", "image/png",
                                   std::string(3000, '\x89'));
        }
    }
    if (!project.SaveAs((dir / "project.tsw").string())) throw std::runtime_error("cannot save the bench project");
}

// ---------------------------------------------------------------- benchmarks

// The opened project, shared by the benchmarks.
struct TOpenedProject {
    // The project is constructed with this loop, so the loop is declared first: members are built
    // in this order and destroyed in reverse.
    TEventLoop Loop;
    std::unique_ptr<TOvelProject> Project;
    std::vector<std::string> Pages;  // the HTML pages, in list order
    // Runs parallel to Pages: Types[i] is the content type of Pages[i]. DecodedPages and
    // BM_DecodeCharset rely on the shared index.
    std::vector<std::string> Types;

    TOpenedProject() {
        // Has to come before Open, which needs the project file this call makes on first use.
        MakeBenchData();
        Project = std::make_unique<TOvelProject>(Loop, (BenchDir() / "cache").string());
        if (!Project->Open((BenchDir() / "project.tsw").string())) throw std::runtime_error("cannot open the bench project");
        const TOvelBaseLinks& ready = Project->Engine().Ready();
        for (int i = 0; i < ready.Count(); ++i) {
            std::string type;
            Project->Document().ReadString(ready.Get(i)->URL(), "ContentType", type);
            // A substring test, because the type may carry a charset, as in "text/html;
            // charset=utf-8". The PNG entries drop out here and are not counted as pages.
            if (type.find("text/html") == std::string::npos) continue;
            Pages.push_back(ready.Get(i)->URL());
            Types.push_back(type);
        }
    }

    // Built on the first call and kept until the program ends. The benchmarks call it before their
    // timed loops, directly or through the page lists below, so making and opening the project is
    // not measured.
    static TOpenedProject& Get() {
        static TOpenedProject opened;
        return opened;
    }
};

// The stored pages, read once for the benchmarks of the later steps.
const std::vector<std::string>& StoredPages() {
    // Each of these lists is built once from the one before it: stored, rendered, decoded, text.
    // All keep the order of TOpenedProject::Pages, so an index means the same page in each.
    static const std::vector<std::string> pages = [] {
        TOpenedProject& opened = TOpenedProject::Get();
        std::vector<std::string> stored(opened.Pages.size());
        for (size_t i = 0; i < stored.size(); ++i) opened.Project->Document().LoadContent(opened.Pages[i], stored[i]);
        return stored;
    }();
    return pages;
}

const std::vector<std::string>& RenderedPages() {
    static const std::vector<std::string> pages = [] {
        std::vector<std::string> rendered;
        for (const std::string& stored : StoredPages()) {
            // The callback returns an empty view for whatever number it is asked about, so no link
            // lookup enters the result. BM_RenderStored does the same.
            rendered.push_back(ReadStoredPage(stored).Render([](size_t) { return std::string_view(); },
                                                            TPlaceholderEscape::None));
        }
        return rendered;
    }();
    return pages;
}

const std::vector<std::string>& DecodedPages() {
    static const std::vector<std::string> pages = [] {
        TCharsetDecoder decoder;
        std::vector<std::string> decoded;
        const std::vector<std::string>& types = TOpenedProject::Get().Types;
        for (size_t i = 0; i < RenderedPages().size(); ++i) {
            std::string scratch;
            // emplace_back makes a string of its own from the result before scratch goes out of
            // scope at the end of the turn.
            decoded.emplace_back(decoder.DecodePage(RenderedPages()[i], types[i], scratch));
        }
        return decoded;
    }();
    return pages;
}

const std::vector<std::string>& PageTexts() {
    static const std::vector<std::string> texts = [] {
        TPageText text;
        std::vector<std::string> out;
        for (const std::string& page : DecodedPages()) {
            text.Extract(page);
            // The text is copied out because the same TPageText goes on to the next page.
            out.emplace_back(text.Text());
        }
        return out;
    }();
    return texts;
}

// Counts pages as items, so the report shows pages per second: 5 iterations over 5000 pages are
// 25000 items.
void SetPages(benchmark::State& state, size_t pages) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pages));
}

void BM_ContentSearch(benchmark::State& state) {
    TOpenedProject& opened = TOpenedProject::Get();
    TContentSearch search(opened.Loop, opened.Project->Engine().Ready(), opened.Project->Document());
    size_t hits = 0;
    for (auto _ : state) {
        search.Start(kRareWord);
        // The search makes progress while this loop runs, so the call both drives it and waits for
        // it. The ten minutes only bound a search that never becomes idle.
        opened.Loop.RunUntil([&] { return search.Idle(); }, std::chrono::minutes(10));
        hits = search.Hits().size();
    }
    // Checked after the loop, so it judges the last pass. Any count but one marks the benchmark as
    // failed, as its time would then belong to a search with a wrong result.
    if (hits != 1) state.SkipWithError("the rare word was not found exactly once");
    SetPages(state, opened.Pages.size());
    state.counters["pages"] = static_cast<double>(opened.Pages.size());
}
// Wall time is the measure here, because time spent waiting in the event loop would not show up in
// this thread's CPU time.
BENCHMARK(BM_ContentSearch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_LoadContent(benchmark::State& state) {
    TOpenedProject& opened = TOpenedProject::Get();
    std::string content;
    for (auto _ : state) {
        for (const std::string& url : opened.Pages) {
            opened.Project->Document().LoadContent(url, content);
            benchmark::DoNotOptimize(content.data());
        }
    }
    SetPages(state, opened.Pages.size());
}
BENCHMARK(BM_LoadContent)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RenderStored(benchmark::State& state) {
    const std::vector<std::string>& stored = StoredPages();
    for (auto _ : state) {
        for (const std::string& page : stored) {
            // Parsing the stored form and allocating and freeing the result are part of the
            // measured time.
            std::string rendered =
                ReadStoredPage(page).Render([](size_t) { return std::string_view(); }, TPlaceholderEscape::None);
            benchmark::DoNotOptimize(rendered.data());
        }
    }
    SetPages(state, stored.size());
}
BENCHMARK(BM_RenderStored)->Unit(benchmark::kMillisecond);

void BM_DecodeCharset(benchmark::State& state) {
    const std::vector<std::string>& rendered = RenderedPages();
    const std::vector<std::string>& types = TOpenedProject::Get().Types;
    TCharsetDecoder decoder;
    // One decoder and one scratch string serve all pages, so a buffer grown for one page can be
    // used again for the next.
    std::string scratch;
    for (auto _ : state) {
        for (size_t i = 0; i < rendered.size(); ++i) {
            benchmark::DoNotOptimize(decoder.DecodePage(rendered[i], types[i], scratch).data());
        }
    }
    SetPages(state, rendered.size());
}
BENCHMARK(BM_DecodeCharset)->Unit(benchmark::kMillisecond);

// The tokenizer alone, the part of BM_ExtractText that is not the search's.
void BM_Tokenize(benchmark::State& state) {
    const std::vector<std::string>& decoded = DecodedPages();
    for (auto _ : state) {
        for (const std::string& page : decoded) {
            // Each page needs a new tokenizer, so its construction is measured too.
            THtmlTokenizer tokenizer(page);
            while (tokenizer.Next()) benchmark::DoNotOptimize(tokenizer.Token().Source.data());
        }
    }
    SetPages(state, decoded.size());
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);

void BM_ExtractText(benchmark::State& state) {
    const std::vector<std::string>& decoded = DecodedPages();
    TPageText text;
    for (auto _ : state) {
        for (const std::string& page : decoded) {
            text.Extract(page);
            benchmark::DoNotOptimize(text.Text().data());
        }
    }
    SetPages(state, decoded.size());
}
BENCHMARK(BM_ExtractText)->Unit(benchmark::kMillisecond);

void BM_CaseFoldAndFind(benchmark::State& state) {
    const std::vector<std::string>& texts = PageTexts();
    // memmem compares bytes, so the word must go through the same folding as the text.
    const std::string needle = CaseFolded(kRareWord);
    std::vector<char> folded;
    for (auto _ : state) {
        for (const std::string& text : texts) {
            // FoldCaseInto gets a bare pointer and no capacity, so the buffer must already have
            // room for the largest growth of this text.
            folded.resize(text.size() * kMaxFoldGrowth);
            const size_t size = FoldCaseInto(folded.data(), text);
            // Only the first `size` bytes belong to this page. The rest of the buffer may hold
            // zeros or text of an earlier page, where a match would be false.
            benchmark::DoNotOptimize(::memmem(folded.data(), size, needle.data(), needle.size()));
        }
    }
    SetPages(state, texts.size());
}
BENCHMARK(BM_CaseFoldAndFind)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessarine
