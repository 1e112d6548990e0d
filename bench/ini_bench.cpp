// TOvelMemIniFile as a project index: one section per link (the section name
// is the link's URL) with a few keys each, 100,000 sections. Measures lookups
// of random keys, writes to existing and new sections, and loading and saving
// the whole index text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/ini_files.h"

namespace tessarine {
namespace {

constexpr int kSections = 100000;
const char* const kKeys[] = {"Status", "Level", "ContentType", "LastModified", "Parent"};

std::string SectionName(int i) {
    return "http://www.example" + std::to_string(i % 37) + ".com/dir" + std::to_string(i % 1000) + "/page" +
           std::to_string(i) + ".html?session=" + std::to_string(i * 7919 % 100003);
}

void FillIndex(TOvelMemIniFile& index, int sections) {
    for (int i = 0; i < sections; ++i) {
        const std::string section = SectionName(i);
        index.WriteString(section, "Status", std::to_string(i % 5));
        index.WriteString(section, "Level", std::to_string(i % 9));
        index.WriteString(section, "ContentType", "text/html; charset=utf-8");
        index.WriteString(section, "LastModified", "2025-01-21 12:00:01");
        index.WriteString(section, "Parent", SectionName(i / 3));
    }
}

// The index built once and shared by the benchmarks.
TOvelMemIniFile& Index() {
    static TOvelMemIniFile* index = [] {
        auto* built = new TOvelMemIniFile();
        FillIndex(*built, kSections);
        return built;
    }();
    return *index;
}

// Random (section, key) pairs, fixed seed, generated outside the timed loop.
struct TProbe {
    std::string Section;
    const char* Key;
};
const std::vector<TProbe>& Probes() {
    static const std::vector<TProbe> probes = [] {
        std::mt19937 random(42);
        std::uniform_int_distribution<int> section(0, kSections - 1);
        std::uniform_int_distribution<int> key(0, 4);
        std::vector<TProbe> out;
        for (int i = 0; i < 65536; ++i) out.push_back({SectionName(section(random)), kKeys[key(random)]});
        // Lookups use another case than was written, as settings readers do.
        for (auto& probe : out) probe.Section[0] = 'H';
        return out;
    }();
    return probes;
}

void BM_ReadStringRandomKey(benchmark::State& state) {
    TOvelMemIniFile& index = Index();
    const auto& probes = Probes();
    size_t i = 0;
    for (auto _ : state) {
        const TProbe& probe = probes[i++ & 65535];
        benchmark::DoNotOptimize(index.ReadString(probe.Section, probe.Key, ""));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadStringRandomKey);

void BM_ReadStringMissingSection(benchmark::State& state) {
    TOvelMemIniFile& index = Index();
    const std::string missing = SectionName(kSections + 12345);
    for (auto _ : state) benchmark::DoNotOptimize(index.ReadString(missing, "Status", "none"));
}
BENCHMARK(BM_ReadStringMissingSection);

void BM_WriteStringExistingKey(benchmark::State& state) {
    TOvelMemIniFile& index = Index();
    const auto& probes = Probes();
    size_t i = 0;
    for (auto _ : state) {
        const TProbe& probe = probes[i++ & 65535];
        index.WriteString(probe.Section, probe.Key, "3");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_WriteStringExistingKey);

// A new link joins a 100,000-section index: one new section with five keys,
// each followed by a lookup in another section (the tables must not be rebuilt).
void BM_AddSectionToLargeIndex(benchmark::State& state) {
    TOvelMemIniFile& index = Index();
    const auto& probes = Probes();
    int next = kSections;
    size_t i = 0;
    for (auto _ : state) {
        const std::string section = SectionName(next++);
        for (const char* key : kKeys) {
            index.WriteString(section, key, "1");
            const TProbe& probe = probes[i++ & 65535];
            benchmark::DoNotOptimize(index.ReadString(probe.Section, probe.Key, ""));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_AddSectionToLargeIndex);

void BM_BuildIndex100k(benchmark::State& state) {
    for (auto _ : state) {
        TOvelMemIniFile index;
        FillIndex(index, kSections);
        benchmark::DoNotOptimize(index.SectionExists(SectionName(0)));
    }
}
BENCHMARK(BM_BuildIndex100k)->Unit(benchmark::kMillisecond);

void BM_LoadIndexText100k(benchmark::State& state) {
    TOvelMemIniFile source;
    FillIndex(source, kSections);
    const std::string text = source.SaveToText();
    for (auto _ : state) {
        TOvelMemIniFile index;
        index.LoadFromText(text);
        benchmark::DoNotOptimize(index.ReadString(SectionName(kSections / 2), "Status", ""));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadIndexText100k)->Unit(benchmark::kMillisecond);

void BM_SaveIndexText100k(benchmark::State& state) {
    TOvelMemIniFile index;
    FillIndex(index, kSections);
    for (auto _ : state) benchmark::DoNotOptimize(index.SaveToText());
}
BENCHMARK(BM_SaveIndexText100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessarine
