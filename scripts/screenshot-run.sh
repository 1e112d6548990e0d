# Sourced by the screenshot scripts with their arguments [BUILD_DIR]
# [OUTPUT_DIR]: sets $root, $program (checked to be built: the desktop
# program, or the shell target named by $screenshot_binary) and $outdir
# (made, absolute), and gives the program fresh settings, cache and
# instance folder under a temporary $work that goes when the script exits.
# The settings folder is $XDG_CONFIG_HOME/tessarine.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
outdir="${2:-$root}"
program="$build/shell/${screenshot_binary:-tessarine}"
[ -x "$program" ] || { echo "no $program: build the ${screenshot_binary:-tessarine} target first" >&2; exit 1; }
mkdir -p "$outdir"
outdir="$(cd "$outdir" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/tessarine" "$XDG_CACHE_HOME" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export QT_QPA_PLATFORM=xcb
