#!/usr/bin/env bash
# Takes pictures of the new-project dialogs, the project wizard (each page),
# "Open Link", "Protect document", a project window and its site tree's
# context menu in a virtual X display, by running the widget test that
# draws them.
#
# Usage: scripts/screenshot-project-dialogs.sh [BUILD_DIR] [OUTPUT_DIR]
# SCREENSHOT_TEST names another widget test that draws pictures the same way.
# Needs: xvfb (xvfb-run), a build of the `shell_tests` target.
set -euo pipefail

screenshot_binary=shell_tests
source "$(dirname "${BASH_SOURCE[0]}")/screenshot-run.sh"
export TESSARINE_SCREENSHOT_DIR="$outdir"
timeout 300 xvfb-run -a -s "-screen 0 1280x860x24" "$program" --gtest_filter="${SCREENSHOT_TEST:-TreeMenu.Screenshots}"
ls "$outdir"/*.png
