# Sourced by the benchmark scripts: serves a folder with nginx on 127.0.0.1.
#
#   serve_folder WORK FOLDER    starts nginx (its files in WORK) on a free port,
#                               waits until it answers and sets SERVED_PORT
#   stop_serving WORK           stops it (call it from the script's EXIT trap)

stop_serving() {
    local work="$1"
    if [[ -f "$work/nginx.pid" ]]; then
        nginx -p "$work" -c "$work/nginx.conf" -s stop 2>/dev/null || kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    fi
}

serve_folder() {
    local work="$1" folder="$2"
    # nginx's workers run as an unprivileged user: they must be able to read the site.
    chmod 755 "$work"
    chmod -R a+rX "$folder"
    SERVED_PORT="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    mkdir -p "$work/nginx-temp"
    cat >"$work/nginx.conf" <<EOF_CONF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log off;
    sendfile on;
    keepalive_requests 1000000;
    client_body_temp_path $work/nginx-temp/body;
    proxy_temp_path $work/nginx-temp/proxy;
    fastcgi_temp_path $work/nginx-temp/fastcgi;
    uwsgi_temp_path $work/nginx-temp/uwsgi;
    scgi_temp_path $work/nginx-temp/scgi;
    server {
        listen 127.0.0.1:$SERVED_PORT;
        root $folder;
    }
}
EOF_CONF
    nginx -p "$work" -c "$work/nginx.conf"
    local start="http://127.0.0.1:$SERVED_PORT/"
    for _ in $(seq 50); do
        curl -sf -o /dev/null "$start" && return 0
        sleep 0.1
    done
    echo "nginx does not answer on $start" >&2
    cat "$work/nginx-error.log" >&2
    return 1
}
