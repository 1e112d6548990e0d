#!/usr/bin/env bash
# The content search of a 5,000-page project against `grep -ril` of the same
# word over the project's pages in a folder, in one run.
#
# bench/search_bench makes the project (and a folder of its pages) on first
# use and measures the search and its steps; the folder for grep is the
# project's folder export (`tessarine-cli export --to folder`), or the
# generated one when the export fails. Then the whole `tessarine-cli search`
# command (start, opening the project, the search) and grep run five times
# each, warm, and the medians are compared.
# Usage: bench/search_bench.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
"$root/scripts/install-deps"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF -DTESSARINE_BENCH=ON
fi
cmake --build "$build" --target search_bench tessarine-cli

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TESSARINE_SEARCH_BENCH_DIR="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
word="Quillwort"   # kRareWord of bench/search_bench.cpp: on one page only
"$build/bench/search_bench" --benchmark_format=json >"$work/result.json"

project="$TESSARINE_SEARCH_BENCH_DIR/project.tsw"
folder="$work/export"
if "$build/cli/tessarine-cli" export "$project" --to folder "$folder" >"$work/export.log" 2>&1; then
    source="the project's folder export"
else
    echo "folder export failed, grep reads the generated pages instead:" >&2
    tail -3 "$work/export.log" >&2
    folder="$TESSARINE_SEARCH_BENCH_DIR/site"
    source="the generated pages"
fi

python3 - "$work/result.json" "$build/cli/tessarine-cli" "$project" "$folder" "$word" "$source" <<'PY'
import json, statistics, subprocess, sys, time
result, cli, project, folder, word, source = sys.argv[1:]
runs = {b["name"].split("/")[0]: b for b in json.load(open(result))["benchmarks"]}

def median_seconds(command, expect):
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # warm the caches
    times = []
    for _ in range(5):
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
        if done.returncode != 0 or expect not in done.stdout.decode("utf-8", "replace"):
            sys.exit(f"{command[0]} did not find the word: {done.stdout[:200]!r}")
    return statistics.median(times)

html = subprocess.run(["find", folder, "-name", "*.htm*"], stdout=subprocess.PIPE).stdout.decode().split()
size = sum(int(s) for s in subprocess.run(["du", "-sb", folder], stdout=subprocess.PIPE).stdout.split()[:1])
grep = median_seconds(["grep", "-ril", word, folder], "page2718")
cli_time = median_seconds([cli, "search", project, word.upper()], "page2718")
search = runs["BM_ContentSearch"]["real_time"] / 1000

print(f"pages: {runs['BM_ContentSearch']['pages']:.0f} HTML pages in the project; "
      f"grep reads {len(html)} files, {size / 2**20:.1f} MiB ({source})")
print("steps of one pass, all pages (CPU ms):")
for name in ["BM_LoadContent", "BM_RenderStored", "BM_DecodeCharset", "BM_Tokenize", "BM_ExtractText",
             "BM_CaseFoldAndFind"]:
    print(f"  {name:20} {runs[name]['cpu_time']:8.1f}")
print(f"grep -ril                      {grep:6.3f} s")
print(f"content search (in process)    {search:6.3f} s   ratio to grep {search / grep:5.2f}")
print(f"tessarine-cli search (whole)   {cli_time:6.3f} s   ratio to grep {cli_time / grep:5.2f}   (bar: at most 5)")
PY
