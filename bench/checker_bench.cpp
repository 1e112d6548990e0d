// Link checker speed: a project of 2,000 downloaded links checked against
// the in-process fixture server on 127.0.0.1 (one HEAD request per link,
// each on its own check thread), with 1 and 8 checks at once. Checks start
// as slots free up (FetchesPerTick 0); the default of one start per 100 ms
// tick would measure the timer, not the checker. Reports links per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "checker/document_updater.h"
#include "engine/download.h"
#include "foundation/main_loop.h"
#include "testsupport/fixture_server.h"

namespace tessarine {
namespace {

using testing::TFixtureRequest;
using testing::TFixtureResponse;
using testing::TFixtureServer;

constexpr int kLinks = 2000;
constexpr size_t kFileSize = 2048;

TFixtureServer& Server() {
    static TFixtureServer server;
    static const bool routed = [] {
        server.SetFallback([](const TFixtureRequest&) {
            TFixtureResponse response = TFixtureResponse::Text("application/octet-stream", std::string(kFileSize, 'x'));
            response.Headers.emplace_back("Last-Modified", "Mon, 01 Jun 2026 10:00:00 GMT");
            return response;
        });
        return true;
    }();
    (void)routed;
    return server;
}

void BM_CheckLinks(benchmark::State& state) {
    TEventLoop loop;
    TOvelDownload engine(loop);
    engine.ChangeSettings([&](TProjectSettings& s) {
        s.System().SetThreadsCount(static_cast<uint8_t>(state.range(0)));
        s.System().SetFetchesPerTick(0);
    });
    for (int i = 0; i < kLinks; ++i) {
        auto link = std::make_unique<TOvelLink>(Server().URL("/files/"));
        link->SetRawLink("f" + std::to_string(i) + ".bin");
        link->SetSize(static_cast<int32_t>(kFileSize));
        engine.AddRestoredLink(std::move(link), kStatusReady);
    }
    int64_t checked = 0;
    for (auto _ : state) {
        TDocumentUpdater updater(loop);
        updater.SetProject(&engine);
        updater.Start();
        if (!loop.RunUntil([&] { return updater.State() == TMSDone; }, std::chrono::minutes(5)) ||
            updater.CheckedLinks().Count() != 0) {
            state.SkipWithError("the check did not finish cleanly");
            return;
        }
        checked += updater.Completed();
    }
    state.counters["links_per_second"] = benchmark::Counter(static_cast<double>(checked), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CheckLinks)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace tessarine
