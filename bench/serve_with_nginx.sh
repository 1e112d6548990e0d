# Sourced by the bench scripts: serves a folder with nginx on a free port of
# 127.0.0.1 until the script exits.
#
#   serve_with_nginx ROOT WORK [ACCESS_LOG]
#
# WORK is a folder of the script's own (nginx's configuration, pid file and
# temporary folders go there); with ACCESS_LOG every request is logged there
# as "STATUS METHOD TARGET". Sets NGINX_PORT; the caller's EXIT trap runs
# stop_nginx WORK.
serve_with_nginx() {
    local root="$1" work="$2" access="${3:-}"
    local conf="$work/nginx.conf"
    NGINX_PORT="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    mkdir -p "$work/nginx-temp"
    # nginx's workers run as an unprivileged user: they must be able to read the site.
    chmod 755 "$work"
    local log_line="access_log off;"
    [[ -n "$access" ]] && log_line="log_format bare '\$status \$request_method \$request_uri'; access_log $access bare;"
    cat >"$conf" <<EOF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    $log_line
    sendfile on;
    keepalive_requests 1000000;
    client_body_temp_path $work/nginx-temp/body;
    proxy_temp_path $work/nginx-temp/proxy;
    fastcgi_temp_path $work/nginx-temp/fastcgi;
    uwsgi_temp_path $work/nginx-temp/uwsgi;
    scgi_temp_path $work/nginx-temp/scgi;
    server {
        listen 127.0.0.1:$NGINX_PORT;
        root $root;
    }
}
EOF
    nginx -p "$work" -c "$conf"
    local probe="http://127.0.0.1:$NGINX_PORT/"
    for _ in $(seq 50); do
        curl -s -o /dev/null "$probe" && return 0
        sleep 0.1
    done
    echo "nginx does not answer on $probe" >&2
    cat "$work/nginx-error.log" >&2
    return 1
}

stop_nginx() {
    local work="$1"
    if [[ -f "$work/nginx.pid" ]]; then
        nginx -p "$work" -c "$work/nginx.conf" -s stop 2>/dev/null || kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    fi
}
