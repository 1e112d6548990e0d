#!/usr/bin/env bash
# Takes pictures of the export wizard's pages, the project window's Find pane
# with results (with its progress box and the file search dialog) and its
# Bookmarks tab (with the Add Bookmark and Rename dialogs) in a virtual X
# display, by running the widget tests that draw them.
#
# Usage: scripts/screenshot-export-find-bookmarks.sh [BUILD_DIR] [OUTPUT_DIR]
# Needs: xvfb (xvfb-run), a build of the `shell_tests` target.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
outdir="$(mkdir -p "${2:-$root}" && cd "${2:-$root}" && pwd)"
tests="$build/shell/shell_tests"
[ -x "$tests" ] || { echo "no $tests: build the shell_tests target first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export QT_QPA_PLATFORM=xcb TESSARINE_SCREENSHOT_DIR="$outdir"
timeout 300 xvfb-run -a -s "-screen 0 1280x860x24" "$tests" --gtest_filter='ExportWizard.Screenshots:FindPanes.Screenshots'
ls "$outdir"/export-*.png "$outdir"/find-*.png "$outdir"/bookmarks-*.png
