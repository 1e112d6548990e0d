# Helpers of the screenshot scripts, sourced inside the virtual display:
# waiting for a window and taking a picture once drawing has settled.
# Pictures go to $outdir (set by the caller).

# Starts program $1 in the background (its id in $pid) and ends it when the
# calling shell exits.
start_program() {
    "$1" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
}
# Waits up to 60 s for a window named $1 and prints its id.
wait_window() {
    for _ in $(seq 1 600); do
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)" || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "no window named '$1'" >&2
    return 1
}
# Takes window $2 (default: the whole screen) once two pictures in a row are the same (drawing done).
shoot_settled() {
    local previous="" shot
    for i in $(seq 1 120); do
        shot="$outdir/.shot-$i.png"
        import -window "${2:-root}" "$shot"
        if [ -n "$previous" ] && cmp -s <(convert "$previous" rgb:-) <(convert "$shot" rgb:-); then
            mv "$shot" "$1"
            rm -f "$outdir"/.shot-*.png
            return 0
        fi
        [ -n "$previous" ] && rm -f "$previous"
        previous="$shot"
        sleep 0.5
    done
    mv "$previous" "$1"
    rm -f "$outdir"/.shot-*.png
}

