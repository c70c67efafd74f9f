#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the tests with ThreadSanitizer into build-tsan/ and runs those that use threads.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=build-tsan scripts/build.sh -DSKIFFRAIL_TSAN=ON -DCMAKE_BUILD_TYPE=Debug
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan -j2 --output-on-failure -R "${1:-Session|TaskLoop|SkiffrailList}"
