#!/usr/bin/env bash
# Takes a picture of every page of the settings dialog in a virtual X
# display: the program starts with fresh settings, Ctrl+0 opens "Settings",
# and the arrow key walks the navigation tree from the node it opens on to
# its last, one picture per node.
#
# Usage: scripts/screenshot-settings.sh [BUILD_DIR] [OUTPUT_DIR]
# Writes OUTPUT_DIR/settings-NN-NODE.png and, for "Shut down now" from the
# Tools menu, OUTPUT_DIR/settings-countdown.png.
# Needs: xvfb (xvfb-run), xdotool, imagemagick (import), a build of the
# `tessarine` target.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-run.sh" "$@"
# No system shut-down after the exit the countdown leads to.
printf '[FTips]\nFShowAtStartup=0\n\n[FInternetDisconnect]\nFShutDownOnExit=0\n' >"$XDG_CONFIG_HOME/tessarine/config.dat"

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
program="$1" outdir="$2"
source "$3"
start_program "$program"

main="$(wait_window "Brackenmoor Tessarine")"
xdotool windowfocus --sync "$main" key --clearmodifiers ctrl+0
settings="$(wait_window "^Settings$")"
# The dialog opens on "Connection", the first node under "Internet".
nodes=(connection dial-up disconnect-exit proxy-server http ftp tools external-browsers advanced
       directories integration confirmation export plug-ins look-and-style image-viewer image-filters
       thumbnails slideshow)
for i in "${!nodes[@]}"; do
    shoot_settled "$(printf '%s/settings-%02d-%s.png' "$outdir" "$i" "${nodes[$i]}")" "$settings"
    xdotool windowfocus --sync "$settings" key --clearmodifiers Down
done
xdotool windowfocus --sync "$settings" key --clearmodifiers Escape

# Tools, "Shut down now" (the third entry the arrow reaches): the countdown
# window, then its Cancel (the default button) keeps the program running.
xdotool windowfocus --sync "$main" key --clearmodifiers alt+t
sleep 0.5
xdotool key Down Down Down Return
countdown="$(wait_window "^Shutdown$")"
# The time left changes every second, so it never settles: one picture
# once the window has been drawn.
sleep 1.5
import -window root "$outdir/settings-countdown.png"
xdotool windowfocus --sync "$countdown" key --clearmodifiers Return
sleep 1
kill -0 "$pid" || { echo "Cancel in the countdown did not keep the program running" >&2; exit 1; }
DRIVE

timeout 600 xvfb-run -a -s "-screen 0 1280x860x24" bash "$work/drive.sh" "$program" "$outdir" "$root/scripts/x-window-helpers.sh"
ls "$outdir"/settings-*.png
