#!/bin/bash
# Lists the large benchmark archives over a loopback nginx, with a request per header and with
# --fast, and reports, per archive and mode: members, wall time (HTTP and local), requests,
# requests per member and bytes sent per member.
#   bench/http_listing.sh [ARCHIVE_DIR]   (default build-bench/archives, made when missing)
set -eu -o pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DIR="${1:-build-bench/archives}"
bench/make_archives.sh "$DIR"
DIR=$(cd "$DIR" && pwd)
LIST="$ROOT/build/cli/skiffrail-list"
[ -x "$LIST" ] || scripts/build.sh >/dev/null

work=$(mktemp -d)
chmod 755 "$work" "$DIR"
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
  server { listen 127.0.0.1:$port; root $DIR; }
}
CONF
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
"$NGINX" -p "$work/" -e "$work/error.log" -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
trap 'kill $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 50); do
    (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break || sleep 0.1
done

elapsed() { # prints the wall seconds of a listing of $1 (further arguments go to the lister)
    /usr/bin/time -f '%e' -o "$work/time" "$LIST" "$@" >"$work/rows" 2>/dev/null || true
    cat "$work/time"
}

printf '%-16s %8s %9s %9s %9s %12s %14s\n' archive members http_s local_s requests req/member bytes/member
for name in many.zip many.cab many.arj many.zip:--fast many.cab:--fast many.arj:--fast; do
    mode=${name#*:}; [ "$mode" = "$name" ] && mode=""
    file=${name%%:*}
    : > "$work/access.log"
    http_s=$(elapsed "http://127.0.0.1:$port/$file" $mode)
    members=$(($(wc -l < "$work/rows") - 1))
    requests=$(grep -c "^/$file " "$work/access.log" || true)
    bytes=$(awk -v n="/$file" '$1 == n { s += $3 } END { print s + 0 }' "$work/access.log")
    local_s=$(elapsed "$DIR/$file")
    awk -v a="$name" -v m="$members" -v h="$http_s" -v l="$local_s" -v r="$requests" -v b="$bytes" 'BEGIN {
        printf "%-16s %8d %9s %9s %9d %12.2f %14.1f\n", a, m, h, l, r, (m ? r / m : 0), (m ? b / m : 0) }'
done
