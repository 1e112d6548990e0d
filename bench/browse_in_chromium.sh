#!/usr/bin/env bash
# Browses a served project in Debian's headless Chromium: mirrors the sample
# site that ships with the program (`tessarine-cli mirror`, no URL), serves
# the project file (`tessarine-cli serve`), loads the start page, checks that
# every picture on it was loaded and decoded, follows the link to the gallery
# and checks that page and its pictures too, and makes a script-built
# root-relative request (which the server resolves through the Referer).
# Every host name but 127.0.0.1 resolves to nothing in the browser, and every
# request the browser made is listed: none may leave the server's base URL.
# Usage: bench/browse_in_chromium.sh [build folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
"$root/scripts/install-deps"
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARINE_TESTS=OFF -DTESSARINE_BENCH=ON
fi
cmake --build "$build" --target tessarine-cli
cli="$build/cli/tessarine-cli"

work="$(mktemp -d)"
serve_pid=""
cleanup() {
    [[ -n "$serve_pid" ]] && kill -INT "$serve_pid" 2>/dev/null && wait "$serve_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$cli" mirror -o "$work/sample.tsw" --quiet
"$cli" serve "$work/sample.tsw" >"$work/serve.out" 2>"$work/serve.log" &
serve_pid=$!
for _ in $(seq 100); do
    grep -q '^Start page: ' "$work/serve.out" 2>/dev/null && break
    kill -0 "$serve_pid" 2>/dev/null || { cat "$work/serve.log" >&2; exit 1; }
    sleep 0.1
done
base="$(sed -n 's/^Serving .* at //p' "$work/serve.out")"
start="$(sed -n 's/^Start page: //p' "$work/serve.out")"
echo "server: $base   start page: $start"

python3 - "$base" "$start" "$work" <<'PY'
import base64, json, os, re, socket, struct, subprocess, sys, time, urllib.request

base, start, work = sys.argv[1], sys.argv[2], sys.argv[3]
# The browser writes the server's address without the port when it is 80.
canonical_base = base.replace(":80/", "/", 1) if base.endswith(":80/") else base
def on_server(url): return url.startswith(base) or url.startswith(canonical_base)

class DevTools:
    """The smallest client of the browser's DevTools protocol: one WebSocket, text frames."""
    def __init__(self, ws_url):
        host, port, path = re.match(r"ws://([^:/]+):(\d+)(/.*)", ws_url).groups()
        self.sock = socket.create_connection((host, int(port)), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        reply = b""
        while b"\r\n\r\n" not in reply:
            reply += self.sock.recv(4096)
        if b" 101 " not in reply.split(b"\r\n")[0]:
            raise RuntimeError("no WebSocket: " + reply.decode(errors="replace"))
        self.buffer = reply.split(b"\r\n\r\n", 1)[1]
        self.next_id = 0
        self.events = []

    def _send(self, text):
        data, mask = text.encode(), os.urandom(4)
        head = bytes([0x81])
        if len(data) < 126: head += bytes([0x80 | len(data)])
        elif len(data) < 65536: head += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else: head += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk: raise RuntimeError("DevTools connection closed")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def _message(self):
        text = b""
        while True:
            b0, b1 = self._read(2)
            n = b1 & 0x7F
            if n == 126: n = struct.unpack(">H", self._read(2))[0]
            elif n == 127: n = struct.unpack(">Q", self._read(8))[0]
            text += self._read(n)
            if b0 & 0x80: return json.loads(text)

    def call(self, method, **params):
        self.next_id += 1
        self._send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = self._message()
            if message.get("id") == self.next_id:
                if "error" in message: raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def wait_event(self, name, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for i, event in enumerate(self.events):
                if event.get("method") == name:
                    return self.events.pop(i)
            self.events.append(self._message())
        raise RuntimeError(f"no {name} within {timeout} s")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result: raise RuntimeError(f"script failed: {result['exceptionDetails']}")
        return result["result"].get("value")

profile = os.path.join(work, "profile")
browser = subprocess.Popen(
    ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
     "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-default-apps",
     f"--user-data-dir={profile}", "--remote-debugging-port=0",
     "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "about:blank"],
    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
failures = []
def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok: failures.append(what)
try:
    port = None
    for line in browser.stderr:
        found = re.search(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", line)
        if found:
            port = found.group(1)
            break
    if port is None: raise RuntimeError("the browser did not start its DevTools endpoint")
    pages = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
    tab = DevTools(next(p for p in pages if p["type"] == "page")["webSocketDebuggerUrl"])
    requests = []
    tab.call("Page.enable")
    tab.call("Network.enable")
    tab.call("Runtime.enable")

    def load(url):
        tab.events.clear()
        tab.call("Page.navigate", url=url)
        tab.wait_event("Page.loadEventFired")
        requests.extend(e["params"]["request"]["url"] for e in tab.events
                        if e.get("method") == "Network.requestWillBeSent")

    pictures = "Array.from(document.images).map(i => [i.src, i.complete && i.naturalWidth > 0])"
    load(start)
    check(tab.evaluate("document.title") == "Tessarine sample site", "start page loaded: " + start)
    images = tab.evaluate(pictures)
    check(len(images) > 0 and all(ok for _, ok in images),
          f"every picture of the start page decoded ({len(images)}): {images}")
    check(tab.evaluate("getComputedStyle(document.body).color") == "rgb(34, 34, 34)", "style sheet applied")

    gallery = tab.evaluate("Array.from(document.links).map(a => a.href).find(h => h.endsWith('/gallery.html'))")
    check(bool(gallery) and on_server(gallery), f"link to the gallery points into the server: {gallery}")
    tab.events.clear()
    tab.evaluate("document.querySelector('a[href$=\"/gallery.html\"]').click()")
    tab.wait_event("Page.loadEventFired")
    requests.extend(e["params"]["request"]["url"] for e in tab.events if e.get("method") == "Network.requestWillBeSent")
    check(tab.evaluate("location.href") == gallery, "following the link reached the gallery")
    check("Gallery" in tab.evaluate("document.title"), "gallery page loaded: " + tab.evaluate("document.title"))
    images = tab.evaluate(pictures)
    check(len(images) >= 3 and all(ok for _, ok in images),
          f"every picture of the gallery decoded ({len(images)}): {images}")

    # A script-built root-relative request: only the Referer tells the server which site it meant.
    kind = tab.evaluate("fetch('/images/logo.png').then(r => r.headers.get('content-type'))")
    check(kind == "image/png", f"script-built root-relative request answered with {kind}")

    tab.call("Runtime.evaluate", expression="0")
    requests.extend(e["params"]["request"]["url"] for e in tab.events if e.get("method") == "Network.requestWillBeSent")
    outside = [u for u in requests if not (on_server(u) or u.startswith("data:") or u.startswith("about:"))]
    check(not outside, f"all {len(set(requests))} addresses the browser requested were on the server" +
          (f"; outside: {outside}" if outside else ""))
finally:
    browser.terminate()
    try:
        browser.wait(timeout=10)
    except subprocess.TimeoutExpired:
        browser.kill()

log = open(os.path.join(work, "serve.log")).read().splitlines()
served = [l for l in log if re.match(r"^\S+ (GET|HEAD|POST) ", l)]
not_downloaded = [l for l in served if l.endswith("not-downloaded") and "favicon.ico" not in l]
check(not not_downloaded, f"the server served {len(served)} requests, all from the project" +
      (f"; not downloaded: {not_downloaded}" if not_downloaded else ""))
sys.exit(1 if failures else 0)
PY
