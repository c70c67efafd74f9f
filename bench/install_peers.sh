#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of the benchmarks' peers and tools that are missing; never needed
# by the tests.
#   bench/install_peers.sh COMMAND:PACKAGE...     (e.g. 7zz:7zip cabextract:cabextract)
set -eu
need=""
for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || need="$need ${pair#*:}"
done
[ -z "$need" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $need
