# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the web benches: nginx serving a folder on a loopback port, and the delaying proxy
# in front of it. Both are stopped, and their folder removed, when the bench exits.
#   start_nginx ROOT [SERVER_LINES]   sets $work, $port and $nginx_pid; logs "URI STATUS BYTES"
#                                     lines to $work/access.log
#   start_delay_proxy PORT TO_PORT DELAY_MS   sets $proxy_pid

stop_servers() {
    kill ${proxy_pid:-} ${nginx_pid:-} 2>/dev/null
    [ -n "${nginx_pid:-}" ] && wait "$nginx_pid" 2>/dev/null
    rm -rf "${work:-}"
}

wait_for_port() {
    for _ in $(seq 1 50); do
        (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
        sleep 0.1
    done
}

start_nginx() {
    local root=$1 server_lines=${2:-}
    work=$(mktemp -d)
    chmod 755 "$work" "$root"
    port=$(awk 'BEGIN { srand(); print 20000 + int(rand() * 20000) }')
    cat > "$work/nginx.conf" <<CONF
worker_processes 1;
error_log $work/error.log;
pid $work/nginx.pid;
events { worker_connections 256; }
http {
  log_format plain '\$request_uri \$status \$bytes_sent';
  access_log $work/access.log plain;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$port; root $root;
    $server_lines
  }
}
CONF
    local nginx
    nginx=$(command -v nginx || echo /usr/sbin/nginx)
    "$nginx" -p "$work/" -e "$work/error.log" -c "$work/nginx.conf" -g 'daemon off;' &
    nginx_pid=$!
    trap stop_servers EXIT
    wait_for_port "$port"
}

start_delay_proxy() {
    python3 bench/delay_proxy.py "$1" "$2" "$3" &
    proxy_pid=$!
    wait_for_port "$1"
}
