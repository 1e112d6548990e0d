#!/usr/bin/env bash
# Takes two pictures of the desktop program in a virtual X display: the tips
# of the day as they show at the first start, and the help window with the
# contents page, opened by F1 in the main window.
#
# Usage: scripts/screenshot-help.sh [BUILD_DIR] [OUTPUT_DIR]
# Writes OUTPUT_DIR/tips-of-the-day.png and OUTPUT_DIR/help-window.png.
# Needs: xvfb (xvfb-run), xdotool, imagemagick (import), a build of the
# `tessarine` target.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
outdir="${2:-$root}"
program="$build/shell/tessarine"
[ -x "$program" ] || { echo "no $program: build the tessarine target first" >&2; exit 1; }
mkdir -p "$outdir"
outdir="$(cd "$outdir" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Fresh settings (tips on at start), cache and instance folder.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export QT_QPA_PLATFORM=xcb

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
program="$1" outdir="$2"
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

source "$3"

tips="$(wait_window "Tips and Tricks")"
shoot_settled "$outdir/tips-of-the-day.png"
xdotool windowfocus --sync "$tips" key --clearmodifiers Escape
main="$(wait_window "Brackenmoor Tessarine")"
xdotool windowfocus --sync "$main" key --clearmodifiers F1
wait_window "Tessarine Help" >/dev/null
shoot_settled "$outdir/help-window.png"
DRIVE

timeout 300 xvfb-run -a -s "-screen 0 1280x860x24" bash "$work/drive.sh" "$program" "$outdir" "$root/scripts/x-window-helpers.sh"
echo "$outdir/tips-of-the-day.png"
echo "$outdir/help-window.png"
