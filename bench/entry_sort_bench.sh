#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times sorting the entry table by every column in both directions: the listing of a real ZIP of
# 100,000 members (one folder, so every name shares its first characters; one type; few dates)
# and ten copies of it, 1,000,000 entries. Reports the median total time of RUNS sorts and how
# long each holds the entry table's lock.
#   bench/entry_sort_bench.sh            (RUNS=3, BENCH_DIR=build-bench-sort)
# Never part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="${BENCH_DIR:-build-bench-sort}"
RUNS="${RUNS:-3}"
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

BUILD_DIR="$OUT/build" JOBS="${JOBS:-2}" scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DSKIFFRAIL_TESTS=OFF \
    -DSKIFFRAIL_BENCH=ON >/dev/null
bench/make_archives.sh "$OUT/archives"
"$OUT/build/cli/skiffrail-list" "$OUT/archives/many.zip" >"$OUT/many.tsv" 2>/dev/null
"$OUT/build/bench/entry_sort_bench" "$OUT/many.tsv" "$RUNS"
