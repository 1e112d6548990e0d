// The duplicate test runs for every link of every page against several
// indexed lists. These measure inserting N distinct links (in random order)
// into an indexed list and looking each up once, and the memory a list
// needs per link.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/links.h"

namespace tessarine {
namespace {

// Links as a crawl finds them: relative links on pages of one server, whose
// resolved URLs are about 80 bytes long (forty links per page).
struct TFoundLink {
    std::string Page;
    std::string Raw;
};

std::vector<TFoundLink> FoundLinks(size_t count) {
    std::vector<TFoundLink> links;
    links.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t page = i / 40;  // forty links per page
        links.push_back({"http://www.example-shop.com/catalogue/category-" + std::to_string(page % 97) +
                             "/page-" + std::to_string(page) + ".html",
                         "../products/item-" + std::to_string(i) + ".html?ref=navigation-bar"});
    }
    std::shuffle(links.begin(), links.end(), std::mt19937(42));
    return links;
}

std::unique_ptr<TOvelLink> MakeLink(const TFoundLink& found) {
    auto link = std::make_unique<TOvelLink>(found.Page);
    link->SetRawLink(found.Raw);
    return link;
}

// Adding N links to an indexed list (the URL of each is derived on the way).
void BM_IndexInsert(benchmark::State& state) {
    const auto found = FoundLinks(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<TOvelLink>> links;
        links.reserve(found.size());
        for (const auto& f : found) links.push_back(MakeLink(f));
        auto list = std::make_unique<TOvelBaseLinks>(true);
        state.ResumeTiming();
        for (auto& link : links) list->Add(std::move(link));
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IndexInsert)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Looking each of N links up once (FindLink, mode 0, another letter case).
void BM_IndexLookup(benchmark::State& state) {
    const auto found = FoundLinks(static_cast<size_t>(state.range(0)));
    TOvelBaseLinks list(true);
    std::vector<std::string> wanted;
    for (const auto& f : found) {
        wanted.push_back(MakeLink(f)->URL());
        std::transform(wanted.back().begin(), wanted.back().end(), wanted.back().begin(), ::toupper);
        list.Add(MakeLink(f));
    }
    std::shuffle(wanted.begin(), wanted.end(), std::mt19937(7));
    for (auto _ : state) {
        for (const auto& u : wanted) benchmark::DoNotOptimize(list.FindLink(0, u));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IndexLookup)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The whole duplicate test as a crawl meets it: make the link, look it up,
// add it when it is new; then look every one up again.
void BM_InsertAndLookUpOnce(benchmark::State& state) {
    const auto found = FoundLinks(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        auto list = std::make_unique<TOvelBaseLinks>(true);
        for (const auto& f : found) {
            auto link = MakeLink(f);
            if (list->FindLink(0, link->URL()) < 0) list->Add(std::move(link));
        }
        for (int i = 0; i < list->Count(); ++i)
            benchmark::DoNotOptimize(list->FindLink(0, list->Get(i)->URL()));
        state.PauseTiming();  // freeing the list is not part of the test
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertAndLookUpOnce)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Heap bytes per link held in an indexed list, measured with mallinfo2: for
// relative links (the URL is derived and kept) and absolute ones (the URL is
// the raw link itself).
void BM_MemoryPerLink(benchmark::State& state) {
    const bool absolute = state.range(0) == 1;
    const size_t count = 200'000;
    auto found = FoundLinks(count);
    if (absolute) {
        for (auto& f : found) f.Raw = MakeLink(f)->URL();
    }
    double bytesPerLink = 0;
    double urlBytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        auto list = std::make_unique<TOvelBaseLinks>(true);
        for (const auto& f : found) list->Add(MakeLink(f));
        const size_t after = mallinfo2().uordblks;
        bytesPerLink = static_cast<double>(after - before) / count;
        urlBytes = static_cast<double>(list->Get(0)->URL().size());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_link"] = bytesPerLink;
    state.counters["url_bytes"] = urlBytes;
}
BENCHMARK(BM_MemoryPerLink)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessarine
