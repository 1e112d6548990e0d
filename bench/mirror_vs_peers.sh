#!/usr/bin/env bash
# Mirrors a generated site (bench/make_bench_site.py: 10,000 pages with
# pictures) served by nginx on 127.0.0.1 with tessarine-cli, GNU Wget and
# HTTrack in turn, each under /usr/bin/time -v, and prints wall seconds, peak
# memory and files saved for each, and the ratios.
#
#   bench/mirror_vs_peers.sh [PAGES]        (default 10000)
#   RUNS=N bench/mirror_vs_peers.sh         (rounds, default 3)
#
# The three programs take turns in each round, so that a slower spell of a
# shared machine falls on all of them; each figure is the median of its
# rounds (files saved: the fewest of any round).
#
# The bar: tessarine-cli at least 2 times faster than wget and faster than
# httrack, with at most the peak memory of either. The script exits 0 either
# way; it reports whether the bar was met.
#
# Beside the mirrors it measures bench/libcurl_floor.c, a C program that only
# loads Debian's libcurl, initialises it and fetches the start page: the peak
# memory below which no program fetching through that libcurl can go.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pages="${1:-10000}"
runs="${RUNS:-3}"

"$root/scripts/install-deps"
build="$root/build-bench"
log="$root/build-bench.log"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF -DTESSARINE_BENCH=ON >"$log" 2>&1 \
    || { cat "$log" >&2; exit 1; }
cmake --build "$build" --target tessarine-cli -j2 >>"$log" 2>&1 \
    || { tail -40 "$log" >&2; exit 1; }
cli="$build/cli/tessarine-cli"

work="$(mktemp -d /tmp/mirror-vs-peers.XXXXXX)"
# shellcheck source=bench/serve_with_nginx.sh
source "$root/bench/serve_with_nginx.sh"
cleanup() {
    stop_nginx "$work"
    rm -rf "$work"
}
trap cleanup EXIT

floor="$work/libcurl_floor"
# shellcheck disable=SC2046  # pkg-config prints several words on purpose
cc -O2 "$root/bench/libcurl_floor.c" -o "$floor" $(pkg-config --cflags --libs libcurl)

echo "Generating the site ($pages pages)..."
python3 "$root/bench/make_bench_site.py" "$work/site" --pages "$pages"
chmod -R a+rX "$work/site"
serve_with_nginx "$work/site" "$work"
port="$NGINX_PORT"
start="http://127.0.0.1:$port/index.html"
curl -sf -o /dev/null "$start" || { echo "nginx does not serve $start" >&2; exit 1; }
expected="$(find "$work/site" -type f | wc -l)"

# "wall rss" of a /usr/bin/time -v report.
measure() {
    local report="$1"
    local wall rss
    wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report" \
        | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')"
    rss="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")"
    echo "$wall $rss"
}

run() {  # name round folder command...
    local name="$1" round="$2" folder="$3"
    shift 3
    mkdir -p "$folder"
    echo "Round $round: mirroring with $name..."
    (cd "$folder" && /usr/bin/time -v -o "$work/$name.$round.time" "$@" >"$work/$name.out" 2>&1) || true
    local wall rss
    read -r wall rss <<<"$(measure "$work/$name.$round.time")"
    echo "$wall" >>"$work/$name.walls"
    echo "$rss" >>"$work/$name.rss"
}

median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
saved() { echo "$2" >>"$work/$1.files"; }

for round in $(seq "$runs"); do
    run tessarine "$round" "$work/tessarine" env XDG_CONFIG_HOME="$work/tessarine/config" \
        XDG_CACHE_HOME="$work/tessarine/cache" \
        "$cli" mirror "$start" -o site.tsw --threads 8 --max-connections-per-server 8 --fetches-per-tick 0 --quiet
    saved tessarine "$(XDG_CONFIG_HOME="$work/tessarine/config" XDG_CACHE_HOME="$work/tessarine/cache" \
        "$cli" info "$work/tessarine/site.tsw" | sed -n 's/^Downloaded: *//p')"
    rm -rf "$work/tessarine"

    run wget "$round" "$work/wget" wget --mirror --page-requisites --convert-links --no-parent --no-verbose "$start"
    saved wget "$(find "$work/wget/127.0.0.1:$port" -type f | wc -l)"
    rm -rf "$work/wget"

    run httrack "$round" "$work/httrack" httrack "$start" -O "$work/httrack/out" -c8 -%c0 -A0 \
        --disable-security-limits -%k -s0 -I0 -q
    saved httrack "$(find "$work/httrack/out/127.0.0.1_$port" -type f | wc -l)"
    rm -rf "$work/httrack"

    run libcurl_floor "$round" "$work/floor" "$floor" "$start"
    rm -rf "$work/floor"
done

t_wall="$(median "$work/tessarine.walls")" t_rss="$(median "$work/tessarine.rss")"
w_wall="$(median "$work/wget.walls")" w_rss="$(median "$work/wget.rss")"
h_wall="$(median "$work/httrack.walls")" h_rss="$(median "$work/httrack.rss")"
f_rss="$(median "$work/libcurl_floor.rss")"
fewest() { sort -n "$work/$1.files" | head -1; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo
echo "Site: $expected files ($pages pages), served by nginx on 127.0.0.1; median of $runs rounds"
printf '%-16s %10s %14s %12s   %s\n' program "wall s" "peak RSS MB" "files saved" "wall s of each round"
for row in "tessarine-cli tessarine $t_wall $t_rss" "wget wget $w_wall $w_rss" "httrack httrack $h_wall $h_rss"; do
    read -r name file wall rss <<<"$row"
    printf '%-16s %10s %14s %12s   %s\n' "$name" "$wall" "$(mb "$rss")" \
        "$(fewest "$file")" "$(paste -sd' ' "$work/$file.walls")"
done
printf '%-16s %10s %14s %12s   %s\n' "libcurl floor" - "$(mb "$f_rss")" - \
    "(loads and initialises libcurl, fetches the start page)"
echo
awk -v t="$t_wall" -v w="$w_wall" -v h="$h_wall" -v tr="$t_rss" -v wr="$w_rss" -v hr="$h_rss" -v fr="$f_rss" 'BEGIN {
    printf "speed:  wget / tessarine-cli = %.2fx, httrack / tessarine-cli = %.2fx\n", w / t, h / t
    printf "memory: tessarine-cli / wget = %.2f, tessarine-cli / httrack = %.2f\n", tr / wr, tr / hr
    printf "floor:  libcurl floor / wget = %.2f, tessarine-cli above the floor: %.1f MB\n", fr / wr, (tr - fr) / 1024
    met = (w / t >= 2) && (h / t > 1) && (tr <= wr) && (tr <= hr)
    print (met ? "bar met" : "bar NOT met") ": at least 2x faster than wget, faster than httrack, peak memory at most theirs"
}'
