// Speed of the LHA codec against gzip on the same corpus. The corpus is the
// file named by TESSARINE_LHA_CORPUS (bench/lha_vs_gzip.sh builds 50 MB of
// HTML and runs this with it); without it an 8 MB synthetic markup text is
// used and the gzip comparisons are skipped.
#include "archive/lha_lh5_decoder.h"
#include "archive/lha_lh5_encoder.h"
#include "archive/lha_reader.h"
#include "archive/lha_writer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

namespace tessarine {
namespace {

namespace fs = std::filesystem;

// Null means the variable is unset. That one test selects the synthetic text in Corpus(), a
// scratch copy in CorpusFile() and the skipping of both gzip benchmarks, so the three stay in
// step.
const char* CorpusPath() { return std::getenv("TESSARINE_LHA_CORPUS"); }

// Filled on the first call and kept in memory until the program ends, so the reference stays valid
// and every benchmark measures the same bytes.
const std::string& Corpus() {
    static const std::string corpus = [] {
        if (const char* path = CorpusPath()) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            return bytes.str();
        }
        static const char* const kWords[] = {"<p>", "</p>", "<a href=\"page", ".html\">", "</a>", "the", "project",
                                             "<div class=\"body\">", "</div>", "archive", "\n", "of", "<li>"};
        // With a fixed seed and plain modulo instead of a library distribution, each run generates
        // the same text, which keeps results comparable between runs.
        std::mt19937 rng(1);
        std::string text;
        // The size is tested before a word is added, so the text ends at or a few bytes past
        // 8,388,608. Code that needs the length must ask Corpus().size().
        while (text.size() < (8u << 20)) {
            // The 13 is the number of entries in kWords and has to change with the list.
            text += kWords[rng() % 13];
            if (rng() % 5 == 0) text += std::to_string(rng() % 1000);
            text += ' ';
        }
        return text;
    }();
    return corpus;
}

// A scratch folder, removed with its contents when the program ends.
struct TWorkDir {
    // The process id keeps two benchmark runs at the same time out of each other's folder.
    fs::path Path = fs::temp_directory_path() / ("lha-bench-" + std::to_string(::getpid()));
    TWorkDir() { fs::create_directories(Path); }
    ~TWorkDir() {
        // The error_code overload reports a failed removal here instead of throwing, since an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
};

const fs::path& WorkDir() {
    static const TWorkDir dir;
    return dir.Path;
}

// The corpus as a file (the given one, or the synthetic text written once).
fs::path CorpusFile() {
    if (const char* path = CorpusPath()) return path;
    const fs::path path = WorkDir() / "corpus.html";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Later calls find it and skip the writing.
    if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << Corpus();
    return path;
}

std::string CompressInMemory(const std::string& data) {
    std::string out;
    TLhaStringSink sink(out);
    lh5::TLh5Encoder encoder(sink);
    encoder.Write(data.data(), data.size());
    encoder.Finish();
    return out;
}

// Throughput counts uncompressed bytes in both directions, so compressing and expanding rates
// compare directly. The ratio is compressed over original: 2,097,152 bytes from a corpus of
// 8,388,608 gives 25, and smaller is better.
void SetRatioCounters(benchmark::State& state, uint64_t compressed) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Corpus().size()));
    state.counters["compressed_bytes"] = static_cast<double>(compressed);
    state.counters["ratio_pct"] = 100.0 * static_cast<double>(compressed) / static_cast<double>(Corpus().size());
}

void BM_Lh5CompressMemory(benchmark::State& state) {
    size_t size = 0;
    for (auto _ : state) size = CompressInMemory(Corpus()).size();
    SetRatioCounters(state, size);
}

void BM_Lh5ExpandMemory(benchmark::State& state) {
    const std::string compressed = CompressInMemory(Corpus());
    TLhaMemorySource source{std::string_view(compressed)};
    for (auto _ : state) {
        std::string out;
        out.reserve(Corpus().size());
        TLhaStringSink sink(out);
        // The source is shared by all iterations, while a new decoder starts at offset 0 each
        // time.
        lh5::TLh5Decoder decoder(source, 0, compressed.size());
        decoder.Decode(Corpus().size(), sink);
        benchmark::DoNotOptimize(out.data());
    }
    SetRatioCounters(state, compressed.size());
}

// File to archive file, as a project save adds a content file.
void BM_LhaArchiveFile(benchmark::State& state) {
    const fs::path archive = WorkDir() / "corpus.lzh";
    for (auto _ : state) {
        TLhaWriter writer(archive);
        writer.AddFile(CorpusFile(), "corpus.html");
        writer.Commit();
    }
    // This is the size of the whole archive file left by the last iteration, not just of the
    // compressed data.
    SetRatioCounters(state, fs::file_size(archive));
}

void BM_LhaExtractFile(benchmark::State& state) {
    const fs::path archive = WorkDir() / "corpus-x.lzh";
    {
        TLhaWriter writer(archive);
        writer.AddFile(CorpusFile(), "corpus.html");
        writer.Commit();
    }
    for (auto _ : state) {
        TLhaReader reader(archive);
        // The archive holds a single member, so index 0 is the corpus. Opening the archive is
        // timed along with the extraction.
        reader.ExtractToFolder(reader.Members()[0], WorkDir(), "expanded.html");
    }
    SetRatioCounters(state, fs::file_size(archive));
}

bool RunShell(const std::string& command) { return std::system(command.c_str()) == 0; }

void BM_GzipCompressFile(benchmark::State& state) {
    if (CorpusPath() == nullptr) {
        state.SkipWithError("set TESSARINE_LHA_CORPUS to compare with gzip");
        return;
    }
    const fs::path out = WorkDir() / "corpus.gz";
    const std::string command = "gzip -6 -c '" + CorpusFile().string() + "' > '" + out.string() + "'";
    for (auto _ : state) {
        if (!RunShell(command)) {
            state.SkipWithError("gzip failed");
            return;
        }
    }
    SetRatioCounters(state, fs::file_size(out));
}

void BM_GzipExpandFile(benchmark::State& state) {
    if (CorpusPath() == nullptr) {
        state.SkipWithError("set TESSARINE_LHA_CORPUS to compare with gzip");
        return;
    }
    const fs::path compressed = WorkDir() / "corpus-x.gz";
    RunShell("gzip -6 -c '" + CorpusFile().string() + "' > '" + compressed.string() + "'");
    const std::string command = "gzip -d -c '" + compressed.string() + "' > '" + (WorkDir() / "gunzipped.html").string() + "'";
    for (auto _ : state) {
        if (!RunShell(command)) {
            state.SkipWithError("gzip failed");
            return;
        }
    }
    SetRatioCounters(state, fs::file_size(compressed));
}

BENCHMARK(BM_Lh5CompressMemory)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Lh5ExpandMemory)->Unit(benchmark::kMillisecond)->MinTime(2);
// The file benchmarks go by wall-clock time because gzip runs in a child process, whose work this
// process's own CPU time would not show.
BENCHMARK(BM_LhaArchiveFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_GzipCompressFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LhaExtractFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_GzipExpandFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
}  // namespace tessarine
