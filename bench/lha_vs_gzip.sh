#!/usr/bin/env bash
# Compares the LHA codec (-lh5-) with gzip -6 / gzip -d on 50 MB of HTML in
# one run of bench/lha_bench, and prints the ratios of times and sizes.
# The corpus is the HTML of Debian's python3-doc package, concatenated and
# repeated to 50 MiB. Usage: bench/lha_vs_gzip.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
"$root/scripts/install-deps"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF -DTESSARINE_BENCH=ON
fi
cmake --build "$build" --target lha_bench

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
corpus="$work/corpus.html"
html="$(dpkg -L python3-doc python3.11-doc 2>/dev/null | grep '\.html$' | LC_ALL=C sort -u || true)"
[[ -n "$html" ]] || { echo "no HTML from python3-doc found" >&2; exit 1; }
target=$((50 * 1024 * 1024))
while [[ ! -f "$corpus" || $(stat -c %s "$corpus") -lt $target ]]; do
    xargs -d '\n' cat <<<"$html" >>"$corpus"
done
truncate -s "$target" "$corpus"

TESSARINE_LHA_CORPUS="$corpus" "$build/bench/lha_bench" --benchmark_format=json >"$work/result.json"
python3 - "$work/result.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def t(name): return runs[name]["real_time"]
def size(name): return runs[name]["compressed_bytes"]
mb = 50
print(f"corpus: {mb} MiB of HTML")
for name in ["BM_Lh5CompressMemory", "BM_Lh5ExpandMemory", "BM_LhaArchiveFile", "BM_GzipCompressFile",
             "BM_LhaExtractFile", "BM_GzipExpandFile"]:
    print(f"{name:22} {t(name):9.1f} ms  {mb / (t(name) / 1000):7.1f} MiB/s  compressed {size(name) / 2**20:6.2f} MiB")
print(f"compress time   lh5 / gzip -6 : {t('BM_LhaArchiveFile') / t('BM_GzipCompressFile'):.2f}  (bar: at most 3)")
print(f"expand time     lh5 / gzip -d : {t('BM_LhaExtractFile') / t('BM_GzipExpandFile'):.2f}  (bar: at most 2)")
print(f"compressed size lh5 / gzip -6 : {size('BM_LhaArchiveFile') / size('BM_GzipCompressFile'):.2f}")
PY
