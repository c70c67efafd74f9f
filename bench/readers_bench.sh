#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times skiffrail-list against the archivers' and other listers' own listings of the same large
# archives, made here by the real tools: a ZIP, a 7z, a TAR and an ISO 9660 image of 100,000 small
# members, a CAB and an ARJ of 10,000, and a RAR 5 of 100,000 written by a script (no RAR writer
# here; this system's 7zz reads no RAR, so bsdtar is its peer). Reports the median wall time of RUNS runs, the ratio to each peer and the
# peak memory, then where skiffrail-list's time goes (the syscalls of its reads) and its memory
# per entry, also at 1 and 10 million members.
#   bench/readers_bench.sh   (LIST=path/to/skiffrail-list to skip the build, RUNS=5, MILLIONS="1 10")
# Never part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="${BENCH_DIR:-build-bench-readers}"
RUNS="${RUNS:-5}"
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

if [ -z "${LIST:-}" ]; then
    BUILD_DIR="$OUT/build" JOBS="${JOBS:-2}" scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DSKIFFRAIL_TESTS=OFF >/dev/null
    LIST="$OUT/build/cli/skiffrail-list"
fi

# Peers: installed when missing, never needed by the tests.
bench/install_peers.sh 7zz:7zip bsdtar:libarchive-tools cabextract:cabextract zipinfo:unzip gcab:gcab arj:arj zip:zip genisoimage:genisoimage

# The archives, made once by the real tools.
A="$OUT/archives"
bench/make_archives.sh "$A"

# Median seconds over RUNS runs, and the largest peak RSS in MiB.
measure() {
    local times=() peak=0 start end kb
    for ((r = 0; r < RUNS; r++)); do
        start=$EPOCHREALTIME
        /usr/bin/time -f %M -o "$OUT/rss" "$@" >/dev/null 2>&1 || true
        end=$EPOCHREALTIME
        times+=("$(echo "$end - $start" | bc -l)")
        kb=$(tail -n 1 "$OUT/rss")
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    local median
    median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((RUNS + 1) / 2))p")
    printf '%.3f %.1f' "$median" "$(echo "$peak / 1024" | bc -l)"
}

report() {
    local format=$1 archive=$2
    shift 2
    local own
    own=$(measure "$LIST" "$archive")
    echo
    echo "$format: $(basename "$archive"), $(stat -c %s "$archive") bytes"
    printf '  %-22s %8s s %8s MiB\n' "skiffrail-list" ${own}
    local mine=${own%% *} best=""
    for peer in "$@"; do
        local m
        # shellcheck disable=SC2086
        m=$(measure $peer "$archive")
        local t=${m%% *}
        printf '  %-22s %8s s %8s MiB   skiffrail-list / this = %s\n' "$peer" ${m} "$(echo "scale=2; $mine / $t" | bc -l)"
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    echo "  ratio to the fastest peer: $(echo "scale=2; $mine / $best" | bc -l)"
}

echo "median of $RUNS runs; peak = largest maximum resident set size"
report ZIP "$A/many.zip" "zipinfo -1" "7zz l" "bsdtar -tvf"
report MSCAB "$A/many.cab" "gcab -l" "cabextract -l" "7zz l" "bsdtar -tvf"
report ARJ "$A/many.arj" "arj l" "7zz l"
report 7Z "$A/many.7z" "7zz l" "bsdtar -tvf"
report TAR "$A/many.tar" "tar -tvf" "7zz l" "bsdtar -tvf"
report ISO9660 "$A/many.iso" "7zz l" "bsdtar -tvf" "isoinfo -J -l -i"
report RAR5 "$A/many.rar" "bsdtar -tvf"

# Where the time goes: the reads' syscalls, counted and timed by strace (which slows them).
echo
echo "syscalls of skiffrail-list (strace -c; pread64 are the block reads):"
for f in many.zip many.cab many.arj many.tar many.iso many.rar; do
    echo "  $f:"
    strace -f -c -o "$OUT/strace.txt" "$LIST" "$A/$f" >/dev/null 2>&1 || true
    awk '$NF ~ /^(openat|pread64|close|read|write|newfstatat|futex)$/ { printf "    %-10s %9s calls %9s s\n", $NF, $4, $2 }' "$OUT/strace.txt"
done

# Memory per entry: the peak resident set of a listing less that of an empty archive's, over
# the number of members.
printf 'PK\005\006%018d' 0 | tr 0 '\000' > "$OUT/empty.zip"
/usr/bin/time -f %M -o "$OUT/rss" "$LIST" "$OUT/empty.zip" >/dev/null 2>&1 || true
base=$(tail -n 1 "$OUT/rss")
echo
echo "peak memory per entry (beyond an empty listing's $((base / 1024)) MiB):"
for f in many.zip many.cab many.arj many.tar many.iso many.rar; do
    n=$("$LIST" "$A/$f" 2>/dev/null | tail -n +2 | wc -l)
    /usr/bin/time -f %M -o "$OUT/rss" "$LIST" "$A/$f" >/dev/null 2>&1 || true
    kb=$(tail -n 1 "$OUT/rss")
    printf '  %-10s %7d entries %6d bytes each\n' "$f" "$n" "$(( (kb - base) * 1024 / n ))"
done

# The same at millions of members (MILLIONS="1 10" by default; MILLIONS= skips): ZIPs of one-byte
# members written by bench/make_many_members.py, whose names are 17 bytes. "Beyond the names" takes
# the names' bytes off.
echo
echo "peak memory per member at millions of members (beyond an empty listing and the names' bytes):"
for m in ${MILLIONS-1 10}; do
    n=$((m * 1000000))
    f="$A/many-$m-million.zip"
    [ -f "$f" ] || python3 bench/make_many_members.py "$n" "$f"
    start=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$OUT/rss" "$LIST" "$f" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    kb=$(tail -n 1 "$OUT/rss")
    per=$(( (kb - base) * 1024 / n ))
    printf '  %2d million: %6d MiB peak, %4d bytes each, %4d beyond the names, %.1f s\n' \
        "$m" $((kb / 1024)) "$per" $((per - 17)) "$(echo "$end - $start" | bc -l)"
done
