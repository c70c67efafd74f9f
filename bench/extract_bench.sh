#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times skiffrail-get against unzip and 7zz extracting the same local ZIP archives, made here:
# one member of 100 MiB deflated (compressible text), and 10,000 small members. Reports the
# median wall time of RUNS runs of each and skiffrail-get's time as a ratio of each peer's. Then,
# over the web: one 5 MiB member of a 100 MiB archive on a loopback nginx reached through
# bench/delay_proxy.py (DELAY_MS each way, default 20), taken by skiffrail-get in both listing
# modes, against downloading the whole archive with curl through the same proxy.
#   bench/extract_bench.sh            (GET=path/to/skiffrail-get to skip the build, RUNS=5)
# Never part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/loopback_nginx.sh
OUT="${BENCH_DIR:-build-bench-extract}"
RUNS="${RUNS:-5}"
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

if [ -z "${GET:-}" ]; then
    BUILD_DIR="$OUT/build" JOBS="${JOBS:-2}" scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DSKIFFRAIL_TESTS=OFF >/dev/null
    GET="$OUT/build/cli/skiffrail-get"
fi
for tool in unzip 7zz zip; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

A="$OUT/archives"
mkdir -p "$A"
if [ ! -f "$A/large.zip" ]; then
    (cd "$A" && rm -rf large && mkdir large &&
        { seq 1 20000000 || true; } | head -c 104857600 > large/text.txt && zip -q large.zip large/text.txt && rm -r large)
fi
if [ ! -f "$A/small.zip" ]; then
    (cd "$A" && rm -rf small && mkdir small &&
        for i in $(seq 1 10000); do printf 'member %d\n%s\n' "$i" "$(seq "$i" $((i + 40)))" > "small/f$i.txt"; done &&
        zip -qr small.zip small && rm -r small)
fi

# Median seconds of RUNS runs of a command that extracts into the fresh folder $T.
median() {
    local times=() start end
    for ((r = 0; r < RUNS; r++)); do
        rm -rf "$OUT/t" && mkdir "$OUT/t"
        start=$EPOCHREALTIME
        (cd "$OUT/t" && T="$OUT/t" eval "$1") >/dev/null 2>&1
        end=$EPOCHREALTIME
        times+=("$(echo "$end - $start" | bc -l)")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p"
}

printf '%-12s %12s %10s %10s %14s %12s\n' archive skiffrail-get unzip 7zz "ratio/unzip" "ratio/7zz"
for name in large small; do
    zip="$A/$name.zip"
    g=$(median "'$GET' -o -d \"\$T\" '$zip'")
    u=$(median "unzip -qo '$zip' -d \"\$T\"")
    s=$(median "7zz x -y -o\"\$T\" '$zip'")
    printf '%-12s %12.3f %10.3f %10.3f %14.2f %12.2f\n' "$name.zip" "$g" "$u" "$s" \
        "$(echo "$g / $u" | bc -l)" "$(echo "$g / $s" | bc -l)"
done
rm -rf "$OUT/t"

# Over the web: a member alone against the whole archive.
command -v curl >/dev/null || { echo "needs curl for the web part" >&2; exit 0; }
if [ ! -f "$A/remote.zip" ]; then
    (cd "$A" && rm -rf remote && mkdir remote &&
        for i in $(seq 1 20); do head -c 5242880 /dev/urandom > "remote/m$i.bin"; done &&
        zip -q0 remote.zip remote/* && rm -r remote)
fi
start_nginx "$A"
start_delay_proxy $((port + 1)) "$port" "${DELAY_MS:-20}"
url="http://127.0.0.1:$((port + 1))/remote.zip"
echo
echo "over the web (${DELAY_MS:-20} ms each way): remote/m7.bin, 5 MiB of a 100 MiB archive"
g=$(median "'$GET' -p '$url' remote/m7.bin >/dev/null")
f=$(median "'$GET' -p --fast '$url' remote/m7.bin >/dev/null")
c=$(median "curl -s -o \"\$T/remote.zip\" '$url'")
printf '  skiffrail-get %.3f s, --fast %.3f s, curl of the whole archive %.3f s (ratio %.2f, %.2f)\n' \
    "$g" "$f" "$c" "$(echo "$g / $c" | bc -l)" "$(echo "$f / $c" | bc -l)"
