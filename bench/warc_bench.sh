#!/usr/bin/env bash
# Web archives: mirrors the generated benchmark site (bench/make_bench_site.py)
# served by nginx on 127.0.0.1 with tessarine-cli, without and with --warc
# (taking turns, so that a slower spell of a shared machine falls on both),
# then imports the recorded archive into a new project. Prints the median
# wall time of each, the sizes of the project files and of the archive with
# its index, their ratios, and the import speed in pages a second.
#
#   bench/warc_bench.sh [PAGES]        (default 10000)
#   RUNS=N bench/warc_bench.sh         (rounds, default 3)
#   TESSARINE_CLI=PATH bench/warc_bench.sh   (that program instead of a Release build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pages="${1:-10000}"
runs="${RUNS:-3}"

"$root/scripts/install-deps"
if [[ -n "${TESSARINE_CLI:-}" ]]; then
    cli="$TESSARINE_CLI"  # a program built already (say, by ./test)
else
    build="$root/build-bench"
    log="$root/build-bench.log"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF -DTESSARINE_BENCH=ON \
        >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    cmake --build "$build" --target tessarine-cli -j2 >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
    cli="$build/cli/tessarine-cli"
fi

work="$(mktemp -d /tmp/warc-bench.XXXXXX)"
# shellcheck source=bench/serve_with_nginx.sh
source "$root/bench/serve_with_nginx.sh"
cleanup() {
    stop_nginx "$work"
    rm -rf "$work"
}
trap cleanup EXIT

echo "Generating the site ($pages pages)..."
python3 "$root/bench/make_bench_site.py" "$work/site" --pages "$pages"
chmod -R a+rX "$work/site"
serve_with_nginx "$work/site" "$work"
start="http://127.0.0.1:$NGINX_PORT/index.html"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
out="$work/out"
mkdir -p "$out"

# Runs the command and appends its wall seconds to the file NAME.walls.
timed() {
    local name="$1"
    shift
    local begin end
    begin="$(date +%s.%N)"
    "$@" >"$work/$name.log" 2>&1 || { echo "$name failed:" >&2; tail -20 "$work/$name.log" >&2; exit 1; }
    end="$(date +%s.%N)"
    awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.2f\n", e - b }' >>"$work/$name.walls"
}
median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for round in $(seq "$runs"); do
    echo "Round $round..."
    rm -f "$out"/*
    timed plain "$cli" mirror "$start" -o "$out/plain.tsw" --threads 8 --fetches-per-tick 0 --quiet
    timed recorded "$cli" mirror "$start" -o "$out/recorded.tsw" --threads 8 --fetches-per-tick 0 --quiet \
        --warc "$out/recorded.warc.gz"
    timed import "$cli" import "$out/recorded.warc.gz" -o "$out/imported.tsw" --quiet
done

size() { stat -c %s "$1"; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
site_bytes="$(find "$work/site" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')"
html_pages="$(find "$work/site" -name '*.html' | wc -l)"
files="$(find "$work/site" -type f | wc -l)"
p_wall="$(median "$work/plain.walls")"
r_wall="$(median "$work/recorded.walls")"
i_wall="$(median "$work/import.walls")"
archive="$(size "$out/recorded.warc.gz")"
index="$(size "$out/recorded.cdxj")"
project="$(size "$out/plain.tsw")"
imported="$(size "$out/imported.tsw")"
imported_line="$(grep '^Imported' "$work/import.log" || true)"

echo
echo "Site: $files files ($html_pages pages), $(mb "$site_bytes") MB, served by nginx on 127.0.0.1; median of $runs rounds"
printf '%-28s %10s   %s\n' run "wall s" "wall s of each round"
printf '%-28s %10s   %s\n' "mirror" "$p_wall" "$(paste -sd' ' "$work/plain.walls")"
printf '%-28s %10s   %s\n' "mirror --warc" "$r_wall" "$(paste -sd' ' "$work/recorded.walls")"
printf '%-28s %10s   %s\n' "import of the archive" "$i_wall" "$(paste -sd' ' "$work/import.walls")"
echo
printf '%-28s %10s MB\n' "project file (mirror)" "$(mb "$project")"
printf '%-28s %10s MB\n' "web archive (.warc.gz)" "$(mb "$archive")"
printf '%-28s %10s MB\n' "its index (.cdxj)" "$(mb "$index")"
printf '%-28s %10s MB\n' "project file (import)" "$(mb "$imported")"
echo "$imported_line"
echo
awk -v p="$p_wall" -v r="$r_wall" -v i="$i_wall" -v a="$archive" -v x="$index" -v t="$project" -v s="$site_bytes" \
    -v n="$html_pages" -v f="$files" 'BEGIN {
    printf "crawl time:   mirror --warc / mirror = %.2f\n", r / p
    printf "archive size: (warc.gz + cdxj) / project file = %.2f, / site bytes = %.2f\n", (a + x) / t, (a + x) / s
    printf "import:       %.0f pages a second (%.0f files a second), import / mirror = %.2f\n", n / i, f / i, i / p
}'
