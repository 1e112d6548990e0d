#!/usr/bin/env bash
# Takes pictures of every page of the project properties dialog, the
# statistics, the about dialog and the template dialogs in a virtual X
# display, by running the widget test that draws them.
#
# Usage: scripts/screenshot-properties.sh [BUILD_DIR] [OUTPUT_DIR]
# Needs: xvfb (xvfb-run), a build of the `shell_tests` target.
set -euo pipefail
SCREENSHOT_TEST=Properties.Screenshots exec "$(dirname "${BASH_SOURCE[0]}")/screenshot-project-dialogs.sh" "$@"
