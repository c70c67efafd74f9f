#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) and runs each for a
# bounded time, starting from archives made by zip, 7zz, gcab, arj, tar and xorriso and the
# hand-built cases in tests/fuzz/seeds/ (RAR: the archives of tests/fixtures/rar/): the directory
# readers (zip, cab, arj, sevenzip, rar4, rar5, tar, iso9660), and the extraction of every member
# listed (zip_extract, arj_extract, sevenzip_extract), where our own decoders meet hostile data.
#   scripts/fuzz.sh [SECONDS] [zip|cab|arj|sevenzip|rar4|rar5|tar|iso9660|zip_extract|arj_extract|sevenzip_extract ...]
#   (default: 60 s, all)
# Findings (crash-*, timeout-*, oom-*) land in build-fuzz/findings/TARGET/, logs beside them.
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
[ $# -gt 0 ] && shift
TARGETS="${*:-zip cab arj sevenzip rar4 rar5 tar iso9660 zip_extract arj_extract sevenzip_extract}"
BUILD_DIR="${BUILD_DIR:-build-fuzz}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$PWD/$BUILD_DIR" ;; esac

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSKIFFRAIL_TESTS=OFF -DSKIFFRAIL_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
for t in $TARGETS; do ninja -C "$BUILD_DIR" -j"${JOBS:-1}" "${t}_fuzz"; done

# Seeds: a few small archives of each format, made by the real tools.
SEEDS="$BUILD_DIR/seeds"
if [ ! -d "$SEEDS" ]; then
    work=$(mktemp -d)
    mkdir -p "$work/d/sub" "$SEEDS/zip" "$SEEDS/cab" "$SEEDS/arj" "$SEEDS/sevenzip" "$SEEDS/rar4" "$SEEDS/rar5" "$SEEDS/tar" "$SEEDS/iso9660"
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
        gcab -c "$SEEDS/cab/plain.cab" d/a.txt d/sub/b.txt d/c.dat 'd/Привет мир.txt'
        gcab -cz "$SEEDS/cab/zip.cab" d/a.txt d/c.dat
        arj a -y -a1 -r "$SEEDS/arj/dirs.arj" d >/dev/null
        arj c -y "$SEEDS/arj/dirs.arj" d/a.txt -jzcomment.txt >/dev/null
        arj a -y -m0 "$SEEDS/arj/stored.arj" d/a.txt d/c.dat >/dev/null
        # Members our own decoders take out: each ARJ method, and deflate64.
        seq 1 2000 > d/sub/long.txt
        for m in 1 2 3 4; do arj a -y -m$m "$SEEDS/arj/m$m.arj" d/sub/b.txt d/sub/long.txt >/dev/null; done
        7zz a -tzip -mm=Deflate64 "$SEEDS/zip/deflate64.zip" d/sub/b.txt d/sub/long.txt >/dev/null
        7zz a -bd "$SEEDS/sevenzip/solid.7z" d >/dev/null
        7zz a -bd -ms=off -mhc=off "$SEEDS/sevenzip/plain-header.7z" d >/dev/null
        7zz a -bd -m0=copy -mf=BCJ "$SEEDS/sevenzip/copy-bcj.7z" d >/dev/null
        7zz a -bd -m0=Deflate "$SEEDS/sevenzip/deflate.7z" d >/dev/null
        7zz a -bd -m0=LZMA -mf=Delta:4 "$SEEDS/sevenzip/lzma-delta.7z" d >/dev/null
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
    cp tests/fixtures/rar/rar_*.rar tests/fixtures/rar/rar.rar "$SEEDS/rar4/"
    cp tests/fixtures/rar/rar5_*.rar "$SEEDS/rar5/"
    rm -rf "$work"
fi
# Hand-built cases that no tool writes (a Zip64 size whose step wraps round to the start).
for r in zip cab arj sevenzip rar4 rar5 tar iso9660; do
    if [ -d "tests/fuzz/seeds/$r" ]; then cp "tests/fuzz/seeds/$r"/* "$SEEDS/$r/"; fi
done

status=0
for t in $TARGETS; do
    corpus="$BUILD_DIR/corpus/$t"
    findings="$BUILD_DIR/findings/$t"
    mkdir -p "$corpus" "$findings"
    # An ISO image's descriptors begin at 32 KiB; xorriso's smallest images are some 350 KiB.
    max_len=16384
    [ "$t" = iso9660 ] && max_len=524288
    echo "Fuzzing $t for $SECONDS_EACH s (log: $findings/fuzz.log)"
    if ! "$BUILD_DIR/tests/fuzz/${t}_fuzz" "$corpus" "$SEEDS/${t%%_*}" -max_total_time="$SECONDS_EACH" \
        -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$findings/fuzz.log" 2>&1; then
        echo "  finding: see $findings/"
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$findings/fuzz.log" | sed 's/^/  /' || true
done
exit $status
