#!/bin/sh
# Installs what is missing, builds, and lists an example archive that the build makes with zip.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
example="$PWD/build/example/example.zip"
rm -rf build/example && mkdir -p build/example/docs
printf 'Vellomark Skiffrail example\n' > build/example/docs/readme.txt
cp CMakeLists.txt build/example/docs/
(cd build/example && zip -qr example.zip docs)
echo "Listing $example:"
echo "  build/cli/skiffrail-list $example"
build/cli/skiffrail-list "$example"
