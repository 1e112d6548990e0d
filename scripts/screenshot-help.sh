#!/usr/bin/env bash
# Takes three pictures of the desktop program in a virtual X display: the
# tips of the day as they show at the first start, the quick help docked
# beside the main window (Help > Quick Help, from the keyboard), and the help
# window with the contents page, opened by F1 in the main window.
#
# Usage: scripts/screenshot-help.sh [BUILD_DIR] [OUTPUT_DIR]
# Writes OUTPUT_DIR/tips-of-the-day.png, OUTPUT_DIR/quick-help.png and
# OUTPUT_DIR/help-window.png.
# Needs: xvfb (xvfb-run), xdotool, imagemagick (import), a build of the
# `tessarine` target.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-run.sh" "$@"
# The tips show at start (fresh settings).

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
program="$1" outdir="$2"
source "$3"
start_program "$program"

tips="$(wait_window "Tips and Tricks")"
shoot_settled "$outdir/tips-of-the-day.png"
xdotool windowfocus --sync "$tips" key --clearmodifiers Escape
main="$(wait_window "Brackenmoor Tessarine")"
# The second entry of the Help menu.
xdotool windowfocus --sync "$main" key --clearmodifiers alt+h
sleep 0.5
xdotool key --clearmodifiers Down Return
# The dock is part of the main window, not a window of its own to wait for.
sleep 1
shoot_settled "$outdir/quick-help.png"
xdotool windowfocus --sync "$main" key --clearmodifiers F1
wait_window "Tessarine Help" >/dev/null
shoot_settled "$outdir/help-window.png"
DRIVE

timeout 300 xvfb-run -a -s "-screen 0 1280x860x24" bash "$work/drive.sh" "$program" "$outdir" "$root/scripts/x-window-helpers.sh"
echo "$outdir/tips-of-the-day.png"
echo "$outdir/quick-help.png"
echo "$outdir/help-window.png"
