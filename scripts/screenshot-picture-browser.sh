#!/usr/bin/env bash
# Takes pictures of the project window's "Browse images" tab (a crawled
# gallery of 300 pictures, thumbnails and preview) and of the image viewer
# window opened from it, in a virtual X display. The window test of the
# picture browser drives both and saves them when TESSARINE_SCREENSHOT_DIR
# is set.
#
# Usage: scripts/screenshot-picture-browser.sh [BUILD_DIR] [OUTPUT_DIR]
# Needs: xvfb (xvfb-run), a build of the shell_tests and glimmet targets.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
output="${2:-$root}"
tests="$build/shell/shell_tests"
[ -x "$tests" ] || { echo "no $tests: build the shell_tests target first" >&2; exit 1; }
mkdir -p "$output"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME"
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export QT_QPA_PLATFORM=xcb
export TESSARINE_SCREENSHOT_DIR="$(cd "$output" && pwd)"

cd "$root"
timeout 300 xvfb-run -a -s "-screen 0 1280x900x24" \
    "$tests" --gtest_filter='PictureBrowserWindow.*'
ls "$TESSARINE_SCREENSHOT_DIR"/browse-images-tab.png "$TESSARINE_SCREENSHOT_DIR"/image-viewer.png
