#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lists the large benchmark archives over a loopback nginx, with a request per header and with
# --fast, and reports, per archive and mode: members, wall time (HTTP and local), requests,
# requests per member and bytes sent per member.
#   bench/http_listing.sh [ARCHIVE_DIR]   (default build-bench/archives, made when missing)
# With DELAY_MS set, the lister reaches nginx through bench/delay_proxy.py, which delays each
# direction by that much (a round trip of twice it, one more for each new connection); a ZIP of
# 20 members of 5 MiB joins the archives, and a "naive" row downloads the whole file with curl
# through the same proxy and lists it with 7zz. NAMES picks the rows (default: every archive in
# both modes; a name with ":--fast" lists in fast mode, ":naive" the naive way). A name under
# r1/ reaches the archive through one redirect, under r3/ through three (nginx answers 302 for
# each); the requests and bytes of a row count every request the listing made. LIST names
# another skiffrail-list to measure (default build/cli/skiffrail-list).
set -eu -o pipefail
cd "$(dirname "$0")/.."
. bench/loopback_nginx.sh
ROOT=$PWD
DIR="${1:-build-bench/archives}"
bench/make_archives.sh "$DIR"
DIR=$(cd "$DIR" && pwd)
LIST="${LIST:-$ROOT/build/cli/skiffrail-list}"
[ -x "$LIST" ] || scripts/build.sh >/dev/null

start_nginx "$DIR" 'absolute_redirect off;
    location /r1/ { rewrite ^/r1/(.*)$ /$1 redirect; }
    location /r3/ { rewrite ^/r3/(.*)$ /r2/$1 redirect; }
    location /r2/ { rewrite ^/r2/(.*)$ /r1/$1 redirect; }'
serve_port=$port
if [ -n "${DELAY_MS:-}" ]; then
    if [ ! -s "$DIR/big20.zip" ]; then
        mkdir -p "$work/big20"
        for i in $(seq 1 20); do head -c 5242880 /dev/urandom > "$work/big20/m$i.bin"; done
        (cd "$work" && zip -q0 "$DIR/big20.zip" big20/*)
    fi
    serve_port=$((port + 1))
    start_delay_proxy "$serve_port" "$port" "$DELAY_MS"
fi

elapsed() { # prints the wall seconds of a listing of $1 (further arguments go to the lister)
    /usr/bin/time -f '%e' -o "$work/time" "$LIST" "$@" >"$work/rows" 2>/dev/null || true
    cat "$work/time"
}

naive() { # the same for a download with curl and a listing with 7zz; the rows are 7zz's
    /usr/bin/time -f '%e' -o "$work/time" sh -c 'curl -s -o "$2/whole" "$1" && 7zz l "$2/whole"' \
        naive "$1" "$work" >"$work/7zz" 2>/dev/null || true
    cat "$work/time"
    awk '/^---/ { n++; next } n == 1' "$work/7zz" | sed 1i\\captions > "$work/rows"
}

printf '%-16s %8s %9s %9s %9s %12s %14s\n' archive members http_s local_s requests req/member bytes/member
default_names="many.zip many.cab many.arj many.zip:--fast many.cab:--fast many.arj:--fast r1/many.zip:--fast r3/many.zip:--fast"
[ -n "${DELAY_MS:-}" ] && default_names="$default_names big20.zip big20.zip:--fast many.zip:naive many.cab:naive many.arj:naive big20.zip:naive"
for name in ${NAMES:-$default_names}; do
    mode=${name#*:}; [ "$mode" = "$name" ] && mode=""
    file=${name%%:*}
    : > "$work/access.log"
    if [ "$mode" = naive ]; then
        http_s=$(naive "http://127.0.0.1:$serve_port/$file")
    else
        http_s=$(elapsed "http://127.0.0.1:$serve_port/$file" $mode)
    fi
    members=$(($(wc -l < "$work/rows") - 1))
    requests=$(wc -l < "$work/access.log")
    bytes=$(awk '{ s += $3 } END { print s + 0 }' "$work/access.log")
    local_s=$(elapsed "$DIR/${file#r[13]/}")
    awk -v a="$name" -v m="$members" -v h="$http_s" -v l="$local_s" -v r="$requests" -v b="$bytes" 'BEGIN {
        printf "%-16s %8d %9s %9s %9d %12.2f %14.1f\n", a, m, h, l, r, (m ? r / m : 0), (m ? b / m : 0) }'
done
