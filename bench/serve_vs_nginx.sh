#!/usr/bin/env bash
# Speed of the project server against nginx: a generated site (a 20 KB page
# with 120 links, a 200 KB picture, 100 small pages) is served by nginx,
# mirrored into a project file, and the project is served by
# `tessarine-cli serve`. wrk (16 connections, 2 threads, keep-alive) then
# asks for the page and the picture from our server and, in the same run,
# nginx for the very bytes our server sent, written to files. Prints
# requests per second and the ratios; the bar for the picture is 1/3.
# Usage: bench/serve_vs_nginx.sh [build folder] [seconds per measurement]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
seconds="${2:-10}"
"$root/scripts/install-deps"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF -DTESSARINE_BENCH=ON
fi
cmake --build "$build" --target tessarine-cli
cli="$build/cli/tessarine-cli"

work="$(mktemp -d)"
chmod 755 "$work"
serve_pid=""
cleanup() {
    [[ -n "$serve_pid" ]] && kill -INT "$serve_pid" 2>/dev/null && wait "$serve_pid" 2>/dev/null || true
    [[ -f "$work/nginx.pid" ]] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# The site: index.html (20 KB, 120 links), picture.png (200 KB), p/1.html .. p/100.html.
mkdir -p "$work/site/p" "$work/same"
python3 - "$work/site" <<'PY'
import os, random, sys
site = sys.argv[1]
random.seed(7)
with open(os.path.join(site, "picture.png"), "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + bytes(random.getrandbits(8) for _ in range(200 * 1024 - 8)))
parts = ['<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Benchmark page</title></head><body>\n',
         '<h1>Benchmark page</h1>\n<p><img src="picture.png" alt="picture"></p>\n']
for n in range(1, 101):
    parts.append(f'<p><a href="p/{n}.html">Page {n}</a> ' + "lorem ipsum dolor sit amet " * 5 + "</p>\n")
    with open(os.path.join(site, "p", f"{n}.html"), "w") as page:
        page.write(f"<html><head><title>Page {n}</title></head><body><p>Page {n}</p></body></html>\n")
for n in range(1, 21):
    parts.append(f'<p><a href="https://www.example.com/outside/{n}.html">Outside {n}</a></p>\n')
body = "".join(parts)
filler = 20 * 1024 - len(body) - len("</body></html>\n")
body += "<p>" + ("x" * max(0, filler - 8)) + "</p>\n</body></html>\n"
open(os.path.join(site, "index.html"), "w").write(body)
PY

nginx_port="$(free_port)"
cat >"$work/nginx.conf" <<EOF
daemon on;
worker_processes auto;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    types { text/html html; image/png png; }
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/site;
        location /same/ { root $work; }
    }
}
EOF
nginx -c "$work/nginx.conf"

"$cli" mirror "http://127.0.0.1:$nginx_port/index.html" -o "$work/site.tsw" --quiet
"$cli" serve "$work/site.tsw" --quiet >"$work/serve.out" 2>"$work/serve.err" &
serve_pid=$!
for _ in $(seq 100); do
    grep -q '^Start page: ' "$work/serve.out" 2>/dev/null && break
    kill -0 "$serve_pid" 2>/dev/null || { cat "$work/serve.err" >&2; exit 1; }
    sleep 0.1
done
base="$(sed -n 's/^Serving .* at //p' "$work/serve.out")"
page="${base}http://127.0.0.1:$nginx_port/index.html"
picture="${base}http://127.0.0.1:$nginx_port/picture.png"

# The same bytes as files for nginx.
curl -sf -o "$work/same/page.html" "$page"
curl -sf -o "$work/same/picture.png" "$picture"
cmp -s "$work/same/picture.png" "$work/site/picture.png" || { echo "the served picture differs" >&2; exit 1; }
grep -q "Benchmark page" "$work/same/page.html" || { echo "the served page is not the stored one" >&2; exit 1; }
echo "page: $(stat -c %s "$work/same/page.html") bytes served ($(stat -c %s "$work/site/index.html") fetched), picture: $(stat -c %s "$work/same/picture.png") bytes"

measure() {  # url -> requests per second (errors fail the run)
    local out
    out="$(wrk -t2 -c16 -d"${seconds}s" --latency "$1")"
    if grep -qE "Non-2xx|Socket errors" <<<"$out"; then echo "wrk reported errors for $1:" >&2; echo "$out" >&2; exit 1; fi
    { echo "$1"; grep -E "Requests/sec|Transfer/sec|Latency " <<<"$out"; } >&2
    sed -n 's/^Requests\/sec: *//p' <<<"$out"
}

# Warm both (first reads of the project, page cache of nginx's files).
for url in "$page" "$picture" "http://127.0.0.1:$nginx_port/same/page.html" "http://127.0.0.1:$nginx_port/same/picture.png"; do
    curl -sf -o /dev/null "$url"
done
ours_page="$(measure "$page")"
nginx_page="$(measure "http://127.0.0.1:$nginx_port/same/page.html")"
ours_picture="$(measure "$picture")"
nginx_picture="$(measure "http://127.0.0.1:$nginx_port/same/picture.png")"

python3 - "$ours_page" "$nginx_page" "$ours_picture" "$nginx_picture" <<'PY'
import sys
ours_page, nginx_page, ours_picture, nginx_picture = map(float, sys.argv[1:])
print(f"20 KB page:     tessarine serve {ours_page:9.0f} req/s   nginx {nginx_page:9.0f} req/s   ratio {ours_page / nginx_page:.2f}")
print(f"200 KB picture: tessarine serve {ours_picture:9.0f} req/s   nginx {nginx_picture:9.0f} req/s   ratio "
      f"{ours_picture / nginx_picture:.2f} (bar 0.33)")
PY
