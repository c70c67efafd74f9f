#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Lists ZIP archives of 100,000 and 1,000,000 members in the main window (offscreen) and prints
# what the list costs (bench/window_bench.cpp). The 100,000-member archive comes from
# bench/make_archives.sh (zip); the 1,000,000-member one is written by Python's zipfile, since
# making a million files for zip would take longer than the benchmark.
#   bench/window_listing.sh [DIR]     (default build-bench/archives)
set -eu
cd "$(dirname "$0")/.."
DIR="${1:-build-bench/archives}"
bench/make_archives.sh "$DIR"
if [ ! -s "$DIR/million.zip" ]; then
    echo "making million.zip (1,000,000 members)" >&2
    python3 - "$DIR/million.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    for i in range(1, 1000001):
        z.writestr("d/m%d.txt" % i, "member %d\n" % i)
PY
fi
scripts/build.sh -DSKIFFRAIL_BENCH=ON >/dev/null
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
for archive in many.zip million.zip; do
    echo "== $archive"
    QT_QPA_PLATFORM=offscreen SKIFFRAIL_REGISTRY_DIR="$settings" build/bench/window_bench "$PWD/$DIR/$archive" 2>/dev/null
done
