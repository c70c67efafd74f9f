#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the large archives the benchmarks list, with the real tools, into DIR (default
# build-bench/archives), unless they are there already:
#   many.zip  100,000 small members      many.cab  10,000 members      many.arj  10,000 members
#   many.7z   100,000 small members (solid LZMA2, packed header)
#   many.tar  100,000 small members
#   many.iso  100,000 small members (genisoimage, Joliet and Rock Ridge)
#   many.rar  100,000 small stored members (RAR 5, by bench/make_many_rar5.py: no RAR writer here)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
DIR="${1:-build-bench/archives}"
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)
[ -s "$DIR/many.zip" ] && [ -s "$DIR/many.cab" ] && [ -s "$DIR/many.arj" ] && [ -s "$DIR/many.7z" ] && [ -s "$DIR/many.tar" ] &&
    [ -s "$DIR/many.iso" ] && [ -s "$DIR/many.rar" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p big/d small
awk 'BEGIN { for (i = 1; i <= 100000; i++) { f = "big/d/m" i ".txt"; print "member " i > f; close(f) } }'
awk 'BEGIN { for (i = 1; i <= 10000; i++) { f = "small/m" i ".txt"; print "member " i > f; close(f) } }'
echo "making many.zip (100,000 members)" >&2
(cd big && find d -type f | zip -q "$DIR/many.zip" -@)
echo "making many.cab (10,000 members)" >&2
(cd small && gcab -c "$DIR/many.cab" m*.txt)
echo "making many.arj (10,000 members)" >&2
(cd small && arj a -y "$DIR/many.arj" m*.txt >/dev/null)
echo "making many.7z (100,000 members)" >&2
(cd big && 7zz a -bd "$DIR/many.7z" d >/dev/null)
echo "making many.tar (100,000 members)" >&2
(cd big && tar -cf "$DIR/many.tar" d)
# xorriso takes more than minutes over 100,000 files; genisoimage a few seconds.
echo "making many.iso (100,000 members)" >&2
(cd big && genisoimage -quiet -J -R -o "$DIR/many.iso" .)
echo "making many.rar (100,000 members)" >&2
python3 "$here/make_many_rar5.py" 100000 "$DIR/many.rar"
