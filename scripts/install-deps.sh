#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing need, when missing.
set -eu

PACKAGES="build-essential cmake ninja-build pkg-config
qt6-base-dev libqt6svg6 libgl-dev libcurl4-openssl-dev libgtest-dev
zlib1g-dev libbz2-dev liblzma-dev libzstd-dev libmspack-dev
zip unzip gcab arj cabextract 7zip xorriso nginx openssl ca-certificates
shared-mime-info adwaita-icon-theme fonts-dejavu-core clang-format
libfm-data"
# libfm-data defines again types that shared-mime-info defines (text/x-csharp), as a desktop's
# file manager does: the MIME reader's test meets that case on the machine's database.

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
