#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer programs with clang (AddressSanitizer and UBSan) and runs two targets for
# every format of the format table, each for a bounded time: TAG (its probe and reader) and
# TAG_extract (its members taken out), TAG being the format's tag in lower case (zip, mscab, 7z,
# rar, rar5, tar, iso9660, ...). They start from archives made by zip, 7zz, gcab, arj, tar and
# xorriso and the hand-built cases in tests/fuzz/seeds/TAG/ (RAR: the archives of
# tests/fixtures/rar/).
#   scripts/fuzz.sh [--seeds] [SECONDS] [TARGET...]   (default: 60 s, every target)
#   scripts/fuzz.sh --list                            (every target's name)
# JOBS targets run at a time (default 1), and JOBS compile jobs build them. Each target's corpus
# (what it found, from its seeds on) is kept in build-fuzz/corpus/TARGET/ for the next run;
# --seeds starts each from its seeds alone instead, as a short check in CI would:
#   JOBS=4 scripts/fuzz.sh --seeds 5
# Findings (crash-*, timeout-*, oom-*) land in build-fuzz/findings/TARGET/, logs beside them; the
# exit status is 1 when any target has one.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-fuzz}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$PWD/$BUILD_DIR" ;; esac
export BUILD_DIR
JOBS="${JOBS:-1}"
SEEDS="$BUILD_DIR/seeds"

# One target: scripts/fuzz.sh --one SECONDS TARGET CORPUS (what the parallel runs below call).
if [ "${1:-}" = --one ]; then
    seconds=$2 t=$3 corpus=$4
    findings="$BUILD_DIR/findings/$t"
    mkdir -p "$corpus" "$findings"
    # An ISO image's descriptors begin at 32 KiB; xorriso's smallest images are some 350 KiB.
    max_len=16384
    [ "${t%%_*}" = iso9660 ] && max_len=524288
    program=reader
    case "$t" in *_extract) program=extract ;; esac
    mkdir -p "$SEEDS/${t%%_*}"
    result=ok
    if ! SKIFFRAIL_FUZZ_FORMAT=$(echo "${t%%_*}" | tr a-z A-Z) "$BUILD_DIR/tests/fuzz/${program}_fuzz" \
        "$corpus" "$SEEDS/${t%%_*}" -max_total_time="$seconds" \
        -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$findings/fuzz.log" 2>&1; then
        result="finding: see $findings/"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/fuzz.log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$findings/fuzz.log")
    # One line each, so that targets running side by side do not mix their words.
    echo "$t: $seconds s, ${runs:-?} runs, peak ${rss:-?} MB: $result"
    [ "$result" = ok ]
    exit
fi

fresh=false
if [ "${1:-}" = --seeds ]; then
    fresh=true
    shift
fi
list=false
[ "${1:-}" = --list ] && list=true
SECONDS_EACH=60
if ! $list && [ $# -gt 0 ]; then
    SECONDS_EACH=$1
    shift
fi

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSKIFFRAIL_TESTS=OFF -DSKIFFRAIL_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
ninja -C "$BUILD_DIR" -j"$JOBS" reader_fuzz extract_fuzz
# Every target: two for each tag of the format table, as the programs list it.
ALL=$(SKIFFRAIL_FUZZ_FORMAT=list "$BUILD_DIR/tests/fuzz/reader_fuzz" | tr A-Z a-z | sed 'p; s/$/_extract/')
if $list; then
    echo "$ALL"
    exit
fi
TARGETS="${*:-$ALL}"
for t in $TARGETS; do
    if ! echo "$ALL" | grep -qx "$t"; then
        echo "No fuzz target $t; they are:" $ALL >&2
        exit 64
    fi
done

# Seeds: a few small archives of each format, made by the real tools.
if [ ! -d "$SEEDS" ]; then
    work=$(mktemp -d)
    mkdir -p "$work/d/sub" "$SEEDS/zip" "$SEEDS/mscab" "$SEEDS/arj" "$SEEDS/7z" "$SEEDS/rar" "$SEEDS/rar5" "$SEEDS/tar" "$SEEDS/iso9660"
    (
        cd "$work"
        printf 'hello\n' > d/a.txt
        seq 1 300 > d/sub/b.txt
        printf 'x' > d/c.dat
        printf 'y' > 'd/Привет мир.txt'  # a UTF-8 name, as Linux archivers write them
        printf 'first line\r\nsecond line\r\n' > comment.txt
        zip -qr "$SEEDS/zip/plain.zip" d
        zip -q - d/a.txt d/sub/b.txt | cat > "$SEEDS/zip/pipe.zip"
        cat d/sub/b.txt | zip -q | cat > "$SEEDS/zip/stdin.zip"
        zip -q0 "$SEEDS/zip/stored.zip" d/a.txt d/c.dat
        # Bytes in front: offsets as written, and adjusted by zip -A.
        head -c 89 /dev/urandom | cat - "$SEEDS/zip/plain.zip" > "$SEEDS/zip/stub.zip"
        head -c 511 /dev/zero | cat - "$SEEDS/zip/stored.zip" > "$SEEDS/zip/stub-adjusted.zip"
        zip -qA "$SEEDS/zip/stub-adjusted.zip"
        zip -q -fz "$SEEDS/zip/zip64.zip" d/a.txt
        gcab -c "$SEEDS/mscab/plain.cab" d/a.txt d/sub/b.txt d/c.dat 'd/Привет мир.txt'
        gcab -cz "$SEEDS/mscab/zip.cab" d/a.txt d/c.dat
        arj a -y -a1 -r "$SEEDS/arj/dirs.arj" d >/dev/null
        arj c -y "$SEEDS/arj/dirs.arj" d/a.txt -jzcomment.txt >/dev/null
        arj a -y -m0 "$SEEDS/arj/stored.arj" d/a.txt d/c.dat >/dev/null
        # Members our own decoders take out: each ARJ method, and deflate64.
        seq 1 2000 > d/sub/long.txt
        for m in 1 2 3 4; do arj a -y -m$m "$SEEDS/arj/m$m.arj" d/sub/b.txt d/sub/long.txt >/dev/null; done
        7zz a -tzip -mm=Deflate64 "$SEEDS/zip/deflate64.zip" d/sub/b.txt d/sub/long.txt >/dev/null
        7zz a -bd "$SEEDS/7z/solid.7z" d >/dev/null
        7zz a -bd -ms=off -mhc=off "$SEEDS/7z/plain-header.7z" d >/dev/null
        7zz a -bd -m0=copy -mf=BCJ "$SEEDS/7z/copy-bcj.7z" d >/dev/null
        7zz a -bd -m0=Deflate "$SEEDS/7z/deflate.7z" d >/dev/null
        7zz a -bd -m0=LZMA -mf=Delta:4 "$SEEDS/7z/lzma-delta.7z" d >/dev/null
        ln -s a.txt d/link
        printf 'z' > "d/sub/$(printf 'n%.0s' $(seq 1 120))"  # a long name
        truncate -s 20000 d/holes && printf 'end' >> d/holes
        tar --format=ustar -cf "$SEEDS/tar/ustar.tar" d/a.txt d/sub/b.txt d/link
        tar --format=pax -cf "$SEEDS/tar/pax.tar" d
        tar --format=gnu -cSf "$SEEDS/tar/gnu-sparse.tar" d
        tar --format=v7 -cf "$SEEDS/tar/v7.tar" d/a.txt d/c.dat
        xorriso -as mkisofs -quiet -J -R -o "$SEEDS/iso9660/joliet-rr.iso" d
        xorriso -as mkisofs -quiet -o "$SEEDS/iso9660/plain.iso" d/a.txt d/sub
    )
    cp tests/fixtures/rar/rar_*.rar tests/fixtures/rar/rar.rar "$SEEDS/rar/"
    cp tests/fixtures/rar/rar5_*.rar "$SEEDS/rar5/"
    rm -rf "$work"
fi
# Hand-built cases that no tool writes (a Zip64 size whose step wraps round to the start; cabinet
# members whose places go backwards and overlap).
for r in "$SEEDS"/*; do
    r=${r##*/}
    if [ -d "tests/fuzz/seeds/$r" ]; then cp "tests/fuzz/seeds/$r"/* "$SEEDS/$r/"; fi
done

corpora="$BUILD_DIR/corpus"
if $fresh; then
    corpora="$BUILD_DIR/seeds-run"
    rm -rf "$corpora"
fi
echo "Fuzzing $(echo $TARGETS | wc -w) targets for $SECONDS_EACH s each, $JOBS at a time (logs: $BUILD_DIR/findings/TARGET/fuzz.log)"
status=0
for t in $TARGETS; do echo "$t"; done |
    xargs -P "$JOBS" -I '{}' "$PWD/scripts/fuzz.sh" --one "$SECONDS_EACH" '{}' "$corpora/{}" || status=1
$fresh && rm -rf "$corpora"
exit $status
