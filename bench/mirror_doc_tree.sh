#!/usr/bin/env bash
# Mirrors a real documentation tree from a Debian package, served by nginx
# on 127.0.0.1, with one or more tessarine-cli programs at the default
# template's settings (its retries included), and prints for each the wall
# time, the requests the server saw (all, answered 404, asked more than
# once) and the links the copy ended with, then the ratios to the first.
#
#   bench/mirror_doc_tree.sh [-d DOC_DIR] [-r ROUNDS] NAME=CLI[@SHARE_DIR] ...
#
# DOC_DIR defaults to /usr/share/doc/python3.11/html (package python3.11-doc).
# SHARE_DIR is the shared-files folder of that program (TESSARINE_SHARE_DIR);
# without it the program finds its own. Without a program the build's
# tessarine-cli (build/cli/tessarine-cli) is measured. Each figure is the
# median of the rounds, the programs taking turns within a round. With
# KEEP_LOGS=FOLDER the access log of each mirror is kept there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
docs=/usr/share/doc/python3.11/html
rounds=3
while getopts "d:r:" option; do
    case "$option" in
        d) docs="$OPTARG" ;;
        r) rounds="$OPTARG" ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
programs=("$@")
[[ ${#programs[@]} -gt 0 ]] || programs=("build=$root/build/cli/tessarine-cli")
[[ -f "$docs/index.html" ]] || { echo "no documentation tree at $docs" >&2; exit 1; }

work="$(mktemp -d /tmp/mirror-doc-tree.XXXXXX)"
# shellcheck source=bench/serve_with_nginx.sh
source "$root/bench/serve_with_nginx.sh"
cleanup() {
    stop_nginx "$work"
    rm -rf "$work"
}
trap cleanup EXIT
# The tree is served from a copy whose symbolic links are followed, so that
# nginx's workers can read everything the package installed.
cp -rL "$docs" "$work/site" 2>/dev/null || true
chmod -R a+rX "$work/site"
serve_with_nginx "$work/site" "$work" "$work/access.log"
start="http://127.0.0.1:$NGINX_PORT/index.html"

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for round in $(seq "$rounds"); do
    for entry in "${programs[@]}"; do
        name="${entry%%=*}" rest="${entry#*=}"
        cli="${rest%%@*}" share=""
        [[ "$rest" == *@* ]] && share="${rest#*@}"
        out="$work/$name"
        rm -rf "$out" && mkdir -p "$out"
        : >"$work/access.log"
        nginx -p "$work" -c "$work/nginx.conf" -s reopen 2>/dev/null
        begin="$(date +%s.%N)"
        env XDG_CONFIG_HOME="$out/config" XDG_CACHE_HOME="$out/cache" ${share:+TESSARINE_SHARE_DIR="$share"} \
            "$cli" mirror "$start" -o "$out/site.tsw" --quiet >"$out/log" 2>&1 || true
        end="$(date +%s.%N)"
        awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.2f\n", e - b }' >>"$work/$name.wall"
        # nginx writes its log lines as requests end; the mirror has ended.
        wc -l <"$work/access.log" >>"$work/$name.requests"
        awk '$1 == 404' "$work/access.log" | wc -l >>"$work/$name.missing"
        [[ -n "${KEEP_LOGS:-}" ]] && cp "$work/access.log" "$KEEP_LOGS/$name.$round.access.log"
        awk '{ print $3 }' "$work/access.log" | sort | uniq -d | wc -l >>"$work/$name.repeated"
        env XDG_CONFIG_HOME="$out/config" XDG_CACHE_HOME="$out/cache" ${share:+TESSARINE_SHARE_DIR="$share"} \
            "$cli" info "$out/site.tsw" 2>/dev/null | sed -n 's/^Downloaded: *//p' >>"$work/$name.downloaded" || true
    done
done

echo "Tree: $docs ($(find "$docs" -name '*.html' | wc -l) pages), served by nginx on 127.0.0.1; median of $rounds rounds"
printf '%-12s %8s %10s %8s %12s %11s\n' program "wall s" requests "404s" "asked twice" downloaded
first=""
for entry in "${programs[@]}"; do
    name="${entry%%=*}"
    wall="$(median <"$work/$name.wall")" requests="$(median <"$work/$name.requests")"
    printf '%-12s %8s %10s %8s %12s %11s\n' "$name" "$wall" "$requests" "$(median <"$work/$name.missing")" \
        "$(median <"$work/$name.repeated")" "$(median <"$work/$name.downloaded")"
    if [[ -z "$first" ]]; then
        first="$name" first_wall="$wall" first_requests="$requests"
    else
        awk -v n="$name" -v f="$first" -v w="$wall" -v fw="$first_wall" -v r="$requests" -v fr="$first_requests" \
            'BEGIN { printf "  %s / %s: wall %.2f, requests %.2f\n", n, f, w / fw, r / fr }'
    fi
done
