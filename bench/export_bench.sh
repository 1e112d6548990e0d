#!/usr/bin/env bash
# Export speed: a project of a generated site (5,000 pages by default, with
# pictures) is exported with tessarine-cli to a folder and to a ZIP archive,
# and the same files (those of the folder export) are copied with cp -r and
# packed with zip -r. Prints the median wall time of three runs of each and
# the ratios export / cp and export / zip, and checks the folder export's
# links with bench/check_exported_links.py.
#
#   bench/export_bench.sh [PAGES]        (default 5000)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pages="${1:-5000}"

"$root/scripts/install-deps"
build="$root/build-bench"
log="$root/build-bench.log"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF -DTESSARINE_BENCH=ON >"$log" 2>&1 \
    || { cat "$log" >&2; exit 1; }
cmake --build "$build" --target tessarine-cli -j2 >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
cli="$build/cli/tessarine-cli"

work="$(mktemp -d /tmp/export-bench.XXXXXX)"
server=""
cleanup() {
    [[ -n "$server" ]] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"

echo "Generating and crawling a site of $pages pages..."
python3 - "$work/site" "$pages" <<'PY'
import os, random, struct, sys, zlib
root, pages = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
words = "mirror copy page site link archive folder picture local server crawl level export".split()
def png(seed):
    r = random.Random(seed)
    raw = b"".join(b"\0" + bytes(r.getrandbits(8) for _ in range(64 * 3)) for _ in range(48))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 48, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
os.makedirs(f"{root}/img")
for i in range(50):
    open(f"{root}/img/p{i}.png", "wb").write(png(i))
folders = (pages + 99) // 100
def page_path(n): return f"/f{n // 100}/page{n % 100}.html"
for f in range(folders):
    os.makedirs(f"{root}/f{f}", exist_ok=True)
    links = "".join(f'<li><a href="page{k}.html">page {k}</a></li>' for k in range(min(100, pages - f * 100)))
    open(f"{root}/f{f}/index.html", "w").write(f"<html><body><h1>Folder {f}</h1><ul>{links}</ul></body></html>")
open(f"{root}/index.html", "w").write("<html><body>" + "".join(
    f'<a href="f{f}/index.html">folder {f}</a> ' for f in range(folders)) + "</body></html>")
for n in range(pages):
    text = " ".join(rng.choice(words) for _ in range(600))
    others = "".join(f'<a href="..{page_path(rng.randrange(pages))}">see also</a> ' for _ in range(5))
    open(f"{root}{page_path(n)}", "w").write(
        f'<html><head><title>Page {n}</title></head><body><h1>Page {n}</h1>'
        f'<img src="../img/p{n % 50}.png"><img src="/img/p{(n * 7) % 50}.png">'
        f'<p>{text}</p><p>{others}<a href="index.html">up</a> <a href="/index.html">home</a> '
        f'<a href="http://example.invalid/elsewhere.html">elsewhere</a></p></body></html>')
PY
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
"$cli" mirror "http://127.0.0.1:$port/index.html" -o "$work/site.tsw" --level 3 --threads 8 \
    --fetches-per-tick 0 --quiet >/dev/null
kill "$server"; server=""
"$cli" info "$work/site.tsw" | grep -i downloaded

# Median wall seconds of three runs of a command; `prepare` runs before each.
median() {  # prepare command...
    local prepare="$1"
    shift
    local times=()
    for _ in 1 2 3; do
        eval "$prepare"
        local begin end
        begin="$(date +%s.%N)"
        "$@" >/dev/null 2>&1
        end="$(date +%s.%N)"
        times+=("$(awk "BEGIN { print $end - $begin }")")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}

cd "$work"
folder_time="$(median 'rm -rf out' "$cli" export site.tsw --to folder out)"
python3 "$root/bench/check_exported_links.py" out
cp_time="$(median 'rm -rf copy' cp -r out copy)"
zip_time="$(median 'rm -f out.zip' "$cli" export site.tsw --to zip out.zip)"
zipr_time="$(median 'rm -f ref.zip' bash -c 'cd out && zip -r -q ../ref.zip .')"
files="$(find out -type f | wc -l)"
bytes="$(du -sb out | cut -f1)"
echo "exported: $files files, $bytes bytes; out.zip $(stat -c %s out.zip) bytes, zip -r $(stat -c %s ref.zip) bytes"
printf 'folder export %6.2f s   cp -r  %6.2f s   ratio %.2f\n' "$folder_time" "$cp_time" "$(awk "BEGIN { print $folder_time / $cp_time }")"
printf 'zip export    %6.2f s   zip -r %6.2f s   ratio %.2f\n' "$zip_time" "$zipr_time" "$(awk "BEGIN { print $zip_time / $zipr_time }")"
