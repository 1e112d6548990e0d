#!/usr/bin/env bash
# Takes pictures of the export wizard's pages, the project window's Find pane
# with results (with its progress box and the file search dialog) and its
# Bookmarks tab (with the Add Bookmark and Rename dialogs) in a virtual X
# display, by running the widget tests that draw them.
#
# Usage: scripts/screenshot-export-find-bookmarks.sh [BUILD_DIR] [OUTPUT_DIR]
# Needs: xvfb (xvfb-run), a build of the `shell_tests` target.
set -euo pipefail

SCREENSHOT_TEST='ExportWizard.Screenshots:FindPanes.Screenshots' \
    exec "$(dirname "${BASH_SOURCE[0]}")/screenshot-project-dialogs.sh" "$@"
