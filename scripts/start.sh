#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and shows an example archive that the build makes with zip:
# in the window when a display is available, else with skiffrail-list on the terminal.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
example="$PWD/build/example/example.zip"
rm -rf build/example && mkdir -p build/example/docs
printf 'Vellomark Skiffrail example\n' > build/example/docs/readme.txt
cp CMakeLists.txt build/example/docs/
(cd build/example && zip -qr example.zip docs)
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "Starting the window on $example:"
    echo "  build/window/skiffrail $example"
    exec build/window/skiffrail "$example"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open."
echo "Listing $example on the terminal instead:"
echo "  build/cli/skiffrail-list $example"
build/cli/skiffrail-list "$example"
