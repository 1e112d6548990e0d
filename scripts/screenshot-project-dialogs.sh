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
export QT_QPA_PLATFORM=xcb TESSARINE_SCREENSHOT_DIR="$outdir"
timeout 300 xvfb-run -a -s "-screen 0 1280x860x24" "$tests" --gtest_filter="${SCREENSHOT_TEST:-TreeMenu.Screenshots}"
ls "$outdir"/*.png
