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

screenshot_binary=shell_tests
source "$(dirname "${BASH_SOURCE[0]}")/screenshot-run.sh" "$@"
export TESSARINE_SCREENSHOT_DIR="$outdir"

cd "$root"
timeout 300 xvfb-run -a -s "-screen 0 1280x900x24" \
    "$program" --gtest_filter='PictureBrowserWindow.*'
ls "$TESSARINE_SCREENSHOT_DIR"/browse-images-tab.png "$TESSARINE_SCREENSHOT_DIR"/image-viewer.png
