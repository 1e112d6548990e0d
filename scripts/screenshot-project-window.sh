#!/usr/bin/env bash
# Takes a picture of the project window after a download of the sample site
# (share/sample-site), served for the run on 127.0.0.1 by Python's static
# server, in a virtual X display: the site trees, the link lists and the
# start page shown from the downloaded copy in the browser pane.
#
# With --downloading the site is sent slowly (scripts/serve-slowly.py) and
# the picture is taken during the download: the In Progress list with its
# fetches' figures and the status bar with the counts and the progress bar.
#
# Usage: scripts/screenshot-project-window.sh [--downloading] [BUILD_DIR] [OUTPUT.png]
# Needs: xvfb (xvfb-run), python3, a build of the `tessarine` target.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
downloading=""
if [ "${1:-}" = "--downloading" ]; then downloading=1; shift; fi
build="${1:-$root/build}"
if [ -n "$downloading" ]; then
    output="${2:-$root/project-window-downloading.png}"
else
    output="${2:-$root/project-window.png}"
fi
program="$build/shell/tessarine"
[ -x "$program" ] || { echo "no $program: build the tessarine target first" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A free port on the loop-back address for the site.
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')"
if [ -n "$downloading" ]; then
    python3 "$root/scripts/serve-slowly.py" "$port" "$root/share/sample-site" >"$work/server.log" 2>&1 &
else
    python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/share/sample-site" >"$work/server.log" 2>&1 &
fi
server_pid=$!
for _ in $(seq 1 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port)).close()" 2>/dev/null && break
    sleep 0.1
done

# Fresh settings and cache: the run leaves nothing behind.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME"
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export QT_QPA_PLATFORM=xcb

shot_option=--screenshot
[ -n "$downloading" ] && shot_option=--screenshot-downloading
timeout 300 xvfb-run -a -s "-screen 0 1280x860x24" \
    "$program" --new "http://127.0.0.1:$port/index.html" "$shot_option" "$output"
echo "$output"
