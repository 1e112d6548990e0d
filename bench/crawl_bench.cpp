// Crawl speed of the download engine: a generated site of 5,115 linked HTML
// pages (nested folders, relative, root-relative and absolute links) served
// by the in-process fixture server on 127.0.0.1, crawled end to end by one
// engine with 8 fetch threads: start URL to edsReady, every page judged,
// fetched, analysed and filed. The argument is the project's FetchesPerTick:
// 1 (the default: one fetch start per 100 ms tick), 8, and 0 (every free
// slot, and the next fetch at once when one ends). The "pages/s" counter is
// the figure to compare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

#include "engine/download.h"
#include "foundation/main_loop.h"
// The fixture server and site are test support; the benchmark builds them in
// rather than linking the test library, which benchmark builds leave out.
#include "testsupport/fixture_server.h"
#include "testsupport/fixture_site.h"

namespace tessarine {
namespace {

using testing::TFixtureServer;
using testing::TFixtureSite;
using testing::TFixtureSiteShape;

void BM_CrawlSite(benchmark::State& state) {
    const auto fetchesPerTick = static_cast<int32_t>(state.range(0));
    TFixtureServer server;
    TFixtureSiteShape shape;
    shape.SubFolders = 4;
    shape.FolderDepth = 4;
    shape.PagesPerFolder = 14;
    shape.Outside = false;
    shape.Specials = false;
    const TFixtureSite site(server, nullptr, shape);
    int pages = 0;
    for (auto _ : state) {
        TEventLoop loop;
        TOvelDownload engine(loop);
        engine.ChangeSettings([&](TProjectSettings& s) {
            s.General().SetBaseURL({site.StartURL()});
            s.General().SetLevelLimit(100);
            s.System().SetThreadsCount(8);
            s.System().SetFetchesPerTick(fetchesPerTick);
            s.System().SetThreadsPriority(tpNormal);
            s.FilterTextFiles().FileExtensions().Add("html");
        });
        const auto begin = std::chrono::steady_clock::now();
        engine.Start();
        if (!loop.RunUntil([&] { return engine.State() == edsReady; }, std::chrono::hours(1))) {
            state.SkipWithError("the crawl did not end within an hour");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        pages = engine.Ready().Count();
        if (pages != static_cast<int>(site.PageCount())) state.SkipWithError("the crawl missed pages");
        server.ResetRecords();
    }
    state.counters["pages"] = pages;
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CrawlSite)->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace tessarine
