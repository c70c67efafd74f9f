#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds into BUILD_DIR (default build/); extra arguments go to CMake.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
ninja -C "$BUILD_DIR" -j"${JOBS:-2}"
