#!/usr/bin/env bash
# Fetch speed against Debian's curl program: 2,000 files of 2 KB from the
# in-process fixture server, by fetch pages over one shared connection cache
# and by `curl --parallel --parallel-max N`, with 1 and 8 transfers in flight,
# in one run of bench/fetch_bench. Prints files per second and the ratios.
# Usage: bench/fetch_vs_curl.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
"$root/scripts/install-deps"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF -DTESSARINE_BENCH=ON
fi
cmake --build "$build" --target fetch_bench

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/fetch_bench" --benchmark_format=json >"$work/result.json"
python3 - "$work/result.json" <<'PY'
import json, sys
runs = {b["name"].split("/iterations")[0].replace("/real_time", ""): b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def rate(name): return runs[name]["files_per_s"]
for n in (1, 8):
    ours, curl = rate(f"BM_FetchPages/{n}"), rate(f"BM_CurlProgram/{n}")
    failures = runs[f"BM_FetchPages/{n}"]["failures"] + runs[f"BM_CurlProgram/{n}"]["failures"]
    print(f"{n} in flight: fetch pages {ours:8.0f} files/s   curl --parallel {curl:8.0f} files/s   "
          f"ratio {ours / curl:.2f}" + (f"   FAILURES {failures:.0f}" if failures else ""))
PY
