#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times start-up, which is most of a small listing: skiffrail-list against `7zz l` on a ZIP of
# one member and against `cabextract -l` on a cabinet of 10,000 members, then on the large
# archives of bench/make_archives.sh, side by side in one run with hyperfine (median wall time
# and mean CPU time of RUNS runs after a warm-up). BASE=path/to/another/skiffrail-list adds an
# older lister to every comparison. Then what the lister links and what a local listing maps.
#   bench/startup_bench.sh          (LIST=path/to/skiffrail-list to skip the build, RUNS=200)
# Never part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="${BENCH_DIR:-build-bench-startup}"
RUNS="${RUNS:-200}"
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

if [ -z "${LIST:-}" ]; then
    BUILD_DIR="$OUT/build" JOBS="${JOBS:-2}" scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DSKIFFRAIL_TESTS=OFF >/dev/null
    LIST="$OUT/build/cli/skiffrail-list"
fi

# Peers and tools: installed when missing, never needed by the tests.
bench/install_peers.sh 7zz:7zip cabextract:cabextract hyperfine:hyperfine gcab:gcab arj:arj zip:zip

# The archives: one member (a text file, so that its type name is looked up as usual), and the
# large ones, whose cabinet is the one of 10,000 members.
A="$OUT/archives"
bench/make_archives.sh "$A"
if [ ! -s "$A/one.zip" ]; then
    printf 'hello, world\n' > "$OUT/hello.txt"
    (cd "$OUT" && zip -q "$A/one.zip" hello.txt)
fi

# Runs the commands under hyperfine; prints each one's median wall time and mean CPU time (user
# and system), and its ratio to the last command, the peer.
compare() {
    local title=$1 aim=$2
    shift 2
    local args=() c name
    for c in "$@"; do
        # Named by the program and its options, without the archive's path.
        name=${c% *}
        [ "${c%% *}" = "$LIST" ] && name="skiffrail-list"
        [ -n "${BASE:-}" ] && [ "${c%% *}" = "$BASE" ] && name="skiffrail-list (BASE)"
        args+=(-n "$name" "$c")
    done
    hyperfine -N -w 10 -r "$RUNS" --export-csv "$OUT/runs.csv" "${args[@]}" >/dev/null 2>&1
    echo
    echo "$title"
    awk -F, -v aim="$aim" '
        NR > 1 { name[NR] = $1; wall[NR] = $4 * 1000; cpu[NR] = ($5 + $6) * 1000; last = NR }
        END {
            for (i = 2; i <= last; i++) {
                printf "  %-24s %9.2f ms wall %9.2f ms CPU", name[i], wall[i], cpu[i]
                if (i < last) printf "   / peer: %.2f wall, %.2f CPU", wall[i] / wall[last], cpu[i] / cpu[last]
                printf "\n"
            }
            if (aim != "") printf "  aim: skiffrail-list at most %s times the peer\n", aim
        }' "$OUT/runs.csv"
}

# The listers first, the peer last.
listers() {
    local archive=$1
    echo "$LIST $archive"
    if [ -n "${BASE:-}" ]; then echo "$BASE $archive"; fi
}

echo "hyperfine, $RUNS runs each; wall = median, CPU = mean user + system; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
mapfile -t own < <(listers "$A/one.zip")
compare "ZIP of one member" 1.5 "${own[@]}" "7zz l $A/one.zip"
mapfile -t own < <(listers "$A/many.cab")
compare "MSCAB of 10,000 members" 1.0 "${own[@]}" "cabextract -l $A/many.cab"
mapfile -t own < <(listers "$A/many.zip")
compare "ZIP of 100,000 members" "" "${own[@]}" "7zz l $A/many.zip"
mapfile -t own < <(listers "$A/many.arj")
compare "ARJ of 10,000 members" "" "${own[@]}" "arj l $A/many.arj"

# What the lister links, and what a local listing maps (the dynamic loader names every file it
# opens): libcurl and its chain only come with a web address.
echo
echo "ldd $LIST: $(ldd "$LIST" | wc -l) entries"
ldd "$LIST" | awk '{ print "  " $1 }'
echo
echo "libraries a local listing maps:"
LD_DEBUG=files "$LIST" "$A/one.zip" 2>&1 >/dev/null | awk '/file=.*\[0\];  generating link map/ {
    sub(/.*file=/, ""); sub(/ \[0\].*/, ""); print "  " $0 }'
