#!/usr/bin/env bash
# Peak memory of `tessarine-cli mirror` against bodies built to take memory,
# served on 127.0.0.1 by a small generator (nothing stored on disk by the
# server): a start page that links to one of
#   huge.bin   SIZE bytes of filler, announced (default 1 GiB)
#   bomb.bin   gzip-compressed zeros that expand to about 10 GB
#   packed.bin SIZE bytes sent gzip-compressed about 1:100 (a large body
#              that compresses well, not a bomb)
#   endless    a body that never ends (the run is cut by the size bound)
# Each run prints wall seconds, peak RSS and the link's outcome.
#
#   bench/large_bodies.sh CLI [huge|bomb|packed|endless ...]
#   SIZE=N bench/large_bodies.sh CLI huge
#
# CLI is the tessarine-cli to measure (for example a build of an older tree
# beside this one's). Runs are limited to TIMEOUT seconds (default 300) and
# LIMIT_KB of address space (default 12 GiB), so that an unbounded program
# cannot take the machine.
set -euo pipefail
cli="$(realpath "$1")"
shift
kinds=("$@")
[[ ${#kinds[@]} -gt 0 ]] || kinds=(huge bomb packed)
size="${SIZE:-1073741824}"
work="$(mktemp -d /tmp/large-bodies.XXXXXX)"
server_pid=""
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/serve.py" <<'PY'
import http.server, os, socketserver, sys, zlib

SIZE = int(sys.argv[1])
CHUNK = 1 << 20

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, type_, length=None, extra=()):
        self.send_response(200)
        self.send_header("Content-Type", type_)
        if length is not None:
            self.send_header("Content-Length", str(length))
        else:
            self.send_header("Connection", "close")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def do_GET(self):
        name = self.path.strip("/")
        try:
            if name.endswith(".html"):
                target = {"huge.html": "huge.bin", "bomb.html": "bomb.bin", "packed.html": "packed.bin"}.get(name, "endless")
                page = ('<html><body><a href="%s">x</a></body></html>' % target).encode()
                self.head("text/html", len(page))
                self.wfile.write(page)
            elif name == "huge.bin":
                self.head("application/octet-stream", SIZE)
                block = b"x" * CHUNK
                left = SIZE
                while left > 0:
                    self.wfile.write(block[: min(left, CHUNK)])
                    left -= CHUNK
            elif name == "bomb.bin":
                self.head("application/octet-stream", None, [("Content-Encoding", "gzip")])
                packer = zlib.compressobj(9, zlib.DEFLATED, 31)
                zeros = bytes(CHUNK)
                for _ in range(10000):
                    self.wfile.write(packer.compress(zeros))
                self.wfile.write(packer.flush())
                self.close_connection = True
            elif name == "packed.bin":
                self.head("application/octet-stream", None, [("Content-Encoding", "gzip")])
                packer = zlib.compressobj(6, zlib.DEFLATED, 31)
                left = SIZE
                while left > 0:
                    block = b"".join(os.urandom(16) + bytes(1600) for _ in range(CHUNK // 1616 + 1))
                    self.wfile.write(packer.compress(block[: min(left, CHUNK)]))
                    left -= CHUNK
                self.wfile.write(packer.flush())
                self.close_connection = True
            elif name == "endless":
                self.head("application/octet-stream")
                block = b"e" * CHUNK
                while True:
                    self.wfile.write(block)
            else:
                self.send_error(404)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$work/serve.py" "$size" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [[ -s "$work/port" ]] && break; python3 -c 'import time; time.sleep(0.05)'; done
port="$(cat "$work/port")"

printf '%-8s %8s %14s   %s\n' body "wall s" "peak RSS MB" "outcome"
for kind in "${kinds[@]}"; do
    dir="$work/$kind"
    mkdir -p "$dir"
    status=0
    (cd "$dir" && ulimit -v "${LIMIT_KB:-12582912}" && XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" \
        timeout "${TIMEOUT:-300}" /usr/bin/time -v -o "$dir/time" \
        "$cli" mirror "http://127.0.0.1:$port/$kind.html" -o site.tsw --quiet >"$dir/out" 2>&1) || status=$?
    wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time" \
        | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.1f", s }')"
    rss="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time")"
    outcome="exit $status"
    if [[ -f "$dir/site.tsw" ]]; then
        line="$(XDG_CONFIG_HOME="$dir/config" "$cli" list "$dir/site.tsw" 2>/dev/null | grep -F "/$kind" | grep -v '\.html' | head -1 || true)"
        outcome="$outcome; ${line:-not listed}"
    fi
    printf '%-8s %8s %14s   %s\n' "$kind" "${wall:-?}" "$(awk -v k="${rss:-0}" 'BEGIN { printf "%.1f", k / 1024 }')" "$outcome"
    rm -rf "$dir"
done
