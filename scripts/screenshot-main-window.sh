#!/usr/bin/env bash
# Takes two pictures of the main window in a virtual X display: the welcome
# panel (no project open; a copy of the sample site made by tessarine-cli is
# its recent project, selected to show its summary), and two projects open as tabs after each has
# downloaded a part of the sample site (share/sample-site, served for the run
# on 127.0.0.1 by Python's static server), the first one's start page shown
# from the downloaded copy.
#
# Usage: scripts/screenshot-main-window.sh [BUILD_DIR] [OUTPUT_DIR]
# Writes OUTPUT_DIR/main-window-welcome.png and
# OUTPUT_DIR/main-window-two-projects.png.
# Needs: xvfb (xvfb-run), python3, a build of the `tessarine` and
# `tessarine-cli` targets.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
outdir="${2:-$root}"
program="$build/shell/tessarine"
cli="$build/cli/tessarine-cli"
[ -x "$program" ] || { echo "no $program: build the tessarine target first" >&2; exit 1; }
[ -x "$cli" ] || { echo "no $cli: build the tessarine-cli target first" >&2; exit 1; }
mkdir -p "$outdir"

work="$(mktemp -d)"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/share/sample-site" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
    sleep 0.1
done

# Fresh settings, cache and instance folder: the run leaves nothing behind
# and never hands over to a program already running.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export QT_QPA_PLATFORM=xcb

shoot() {
    timeout 300 xvfb-run -a -s "-screen 0 1280x860x24" "$program" "$@"
}
# A recent project for the welcome panel.
"$cli" mirror -o "$work/sample-site.tsw" --quiet
mkdir -p "$XDG_CONFIG_HOME/tessarine"
printf '[Recent]\nCount=1\nFile0=%s\n' "$work/sample-site.tsw" >"$XDG_CONFIG_HOME/tessarine/config.dat"
shoot --screenshot "$outdir/main-window-welcome.png"
shoot --new "http://127.0.0.1:$port/index.html" --new "http://localhost:$port/docs/index.html" \
    --screenshot "$outdir/main-window-two-projects.png"
echo "$outdir/main-window-welcome.png"
echo "$outdir/main-window-two-projects.png"
