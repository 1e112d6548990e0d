// Saving and opening a large project: 20,000 pages of about 10 KB of HTML.
//
// Run each benchmark in a process of its own to see its peak memory, save
// first (it leaves the project file for the open):
//   /usr/bin/time -v bench/document_bench --benchmark_filter=Save
//   /usr/bin/time -v bench/document_bench --benchmark_filter=Open
// The project file is TESSARINE_DOCUMENT_BENCH_FILE (default
// /tmp/tessarine-document-bench.tsw); working folders go beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <sys/resource.h>

#include "foundation/main_loop.h"
#include "document/document.h"

namespace tessarine {
namespace {

constexpr int kPages = 20000;
constexpr size_t kPageSize = 10 * 1024;

std::filesystem::path BenchFile() {
    const char* file = std::getenv("TESSARINE_DOCUMENT_BENCH_FILE");
    return file != nullptr ? file : "/tmp/tessarine-document-bench.tsw";
}

std::string CacheFolder() { return (BenchFile().parent_path() / "tessarine-document-bench-cache").string(); }

// A page of markup, links and text that compresses like real pages.
std::string Page(int number, std::mt19937& random) {
    static const char* const kWords[] = {"the", "archive", "project", "download", "member", "window", "of",
                                         "and", "site", "mirror", "page", "links", "server", "content"};
    std::string page = "<html><head><title>Page " + std::to_string(number) +
                       "</title></head><body><div class=\"content\">\n";
    while (page.size() < kPageSize - 32) {
        switch (random() % 4) {
            case 0:
                page += "<a href=\"/section" + std::to_string(random() % 100) + "/page" +
                        std::to_string(random() % kPages) + ".html\">";
                page += kWords[random() % 14];
                page += "</a> ";
                break;
            case 1:
                page += "<p>";
                for (int w = 0; w < 12; ++w) page += std::string(kWords[random() % 14]) + " ";
                page += "</p>\n";
                break;
            default:
                page += kWords[random() % 14];
                page += ' ';
                break;
        }
    }
    return page + "</div></body></html>\n";
}

std::string UrlOf(int number) { return "http://example.org/section" + std::to_string(number % 100) + "/page" +
                                       std::to_string(number) + ".html"; }

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_SaveProject(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(BenchFile());
        const auto setupStart = std::chrono::steady_clock::now();
        TOvelDocument doc(nullptr, nullptr, CacheFolder());
        std::mt19937 random(7);
        uint64_t bytes = 0;
        for (int i = 0; i < kPages; ++i) {
            const std::string url = UrlOf(i);
            const std::string page = Page(i, random);
            bytes += page.size();
            doc.SetStatus(url, 0);
            doc.WriteString(url, "PAGE", "http://example.org/");
            doc.WriteInteger(url, "LEVEL", i % 6);
            doc.WriteInteger(url, "SIZE", static_cast<int32_t>(page.size()));
            doc.WriteString(url, "ContentType", "text/html");
            doc.WriteFloat(url, "LASTMODIFIED", 45000.5 + i / 100000.0);
            doc.SaveContent(url, page);
            // A download hands pages over far slower than this loop; keep
            // the queue short so the peak below is the save's own.
            if (i % 500 == 499) doc.WaitForJobs();
        }
        doc.WaitForJobs();
        doc.SetDocName(BenchFile().string());
        state.counters["content_MB"] = static_cast<double>(bytes) / 1e6;
        state.counters["setup_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - setupStart).count();
        state.ResumeTiming();
        if (!doc.Save(false)) state.SkipWithError("save failed");
    }
    if (std::filesystem::exists(BenchFile())) {
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(BenchFile())) / 1e6;
    }
    state.counters["peak_RSS_MB"] = static_cast<double>(PeakKilobytes()) / 1024.0;
}
BENCHMARK(BM_SaveProject)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// With `withLoop`, the open runs as in the program: on a thread of its own,
// handing links and events to a main loop.
void OpenProject(benchmark::State& state, bool withLoop) {
    if (!std::filesystem::exists(BenchFile())) {
        state.SkipWithError("run BM_SaveProject first");
        return;
    }
    for (auto _ : state) {
        TEventLoop loop;
        TOvelDocument doc(nullptr, withLoop ? &loop : nullptr, CacheFolder());
        size_t links = 0;
        doc.LinkLoadedHook = [&](std::unique_ptr<TOvelLink>, int32_t) { ++links; };
        if (!doc.Open(BenchFile().string())) state.SkipWithError("open failed");
        state.PauseTiming();
        std::string content;
        doc.LoadContent(UrlOf(kPages / 2), content);
        if (links != kPages || content.empty()) state.SkipWithError("the project did not come back whole");
        state.ResumeTiming();
    }
    state.counters["peak_RSS_MB"] = static_cast<double>(PeakKilobytes()) / 1024.0;
}

void BM_OpenProject(benchmark::State& state) { OpenProject(state, false); }
BENCHMARK(BM_OpenProject)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OpenProjectWithMainLoop(benchmark::State& state) { OpenProject(state, true); }
BENCHMARK(BM_OpenProjectWithMainLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tessarine
