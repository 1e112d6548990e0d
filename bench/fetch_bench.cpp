// Fetch speed: 2,000 small files (2 KB) from the in-process fixture server on
// 127.0.0.1, fetched by fetch pages (one HTTP connection thread per fetch)
// over one shared connection cache with 1 and with 8 fetches in flight, and
// the same files fetched by Debian's curl program with --parallel
// --parallel-max 1 and 8 as the yardstick, all in one run.
// bench/fetch_vs_curl.sh prints the ratios.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/fetch_page.h"
#include "engine/transfer_share.h"
#include "foundation/run_program.h"
// The fixture server is test support; the benchmark builds it in rather than
// linking the test library, which benchmark builds leave out.
#include "testsupport/fixture_server.h"

namespace tessarine {
namespace {

using testing::TFixtureRequest;
using testing::TFixtureResponse;
using testing::TFixtureServer;

constexpr int kFiles = 2000;
constexpr size_t kFileSize = 2048;

TFixtureServer& Server() {
    static TFixtureServer server;
    static const bool routed = [] {
        server.SetFallback([](const TFixtureRequest& request) {
            std::string body(kFileSize, 'x');
            body.replace(0, std::min(body.size(), request.Path.size()), request.Path);
            return TFixtureResponse::Text("application/octet-stream", std::move(body));
        });
        return true;
    }();
    (void)routed;
    return server;
}

std::string FileURL(int index) { return Server().URL("/files/f" + std::to_string(index) + ".bin"); }

// Fetches every file with `parallel` pages in flight; returns the failures.
int FetchAll(int parallel) {
    auto share = std::make_shared<TOvelTransferShare>();
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<int> idle;  // pages whose fetch has been handed over
    std::atomic<int> failures{0};
    std::vector<std::unique_ptr<TOvelPage>> pages;
    for (int i = 0; i < parallel; ++i) {
        pages.push_back(std::make_unique<TOvelPage>(share));
        auto report = [&, i] {
            {
                std::lock_guard lock(mutex);
                idle.push_back(i);
            }
            finished.notify_one();
        };
        pages[i]->OnPageDone = [report](TOvelPage&, TBodyBuffer&, TOvelLink&) { report(); };
        pages[i]->HTTP().OnError = [report, &failures](TOvelPage&, int, TOvelLink&, const std::string&) {
            ++failures;
            report();
        };
        pages[i]->HTTP().SetMaxRetries(0);
        idle.push_back(i);
    }
    int started = 0;
    int done = -parallel;  // the first pops are the idle pages themselves
    while (done < kFiles) {
        int page = 0;
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return !idle.empty(); });
            page = idle.front();
            idle.pop_front();
        }
        ++done;
        if (started == kFiles) continue;
        pages[page]->Wait();
        const std::string url = FileURL(started++);
        TOvelLink link(url);
        link.SetRawLink(url);
        pages[page]->Start(link);
        pages[page]->HTTP().Start();
    }
    for (auto& page : pages) page->Wait();
    return failures.load();
}

void BM_FetchPages(benchmark::State& state) {
    const int parallel = static_cast<int>(state.range(0));
    Server();
    int failures = 0;
    for (auto _ : state) failures += FetchAll(parallel);
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(kFiles) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["failures"] = failures;
}
BENCHMARK(BM_FetchPages)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlProgram(benchmark::State& state) {
    const int parallel = static_cast<int>(state.range(0));
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("fetch_bench_" + std::to_string(getpid()) + ".curlrc");
    {
        std::ofstream out(config);
        for (int i = 0; i < kFiles; ++i) out << "url = \"" << FileURL(i) << "\"\noutput = \"/dev/null\"\n";
    }
    int failures = 0;
    for (auto _ : state) {
        const int code = RunAndWait("curl", {"--silent", "--no-progress-meter", "--parallel", "--parallel-max", std::to_string(parallel),
                                             "--config", config.string()});
        failures += code != 0 ? 1 : 0;
    }
    std::filesystem::remove(config);
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(kFiles) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["failures"] = failures;
}
BENCHMARK(BM_CurlProgram)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace tessarine
