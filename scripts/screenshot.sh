#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Lists ADDRESS in the real skiffrail window on a virtual X screen (Xvfb) and saves a picture of
# the screen as a PNG, under a light window manager (openbox) so that the window has its frame
# and its real size. Installs Xvfb, scrot and openbox when missing, and builds first.
#   scripts/screenshot.sh ADDRESS OUT.png     (SKIFFRAIL_SHOT_DELAY: seconds to wait, default 3;
#   BUILD_DIR: the build folder, as for scripts/build.sh)
# SKIFFRAIL_SHOT_XDOTOOL, when set, is an xdotool command line run once the listing is shown
# (installs xdotool). The window opens at 50,50 with the first-run layout, its columns sized for
# the font; "xdotool search --name Skiffrail" finds it.
set -eu
[ $# -eq 2 ] || { echo "usage: scripts/screenshot.sh ADDRESS OUT.png" >&2; exit 64; }
address="$1"
case "$2" in /*) out="$2" ;; *) out="$PWD/$2" ;; esac
cd "$(dirname "$0")/.."

missing=""
tools="xvfb scrot fonts-dejavu-core openbox"
[ -n "${SKIFFRAIL_SHOT_XDOTOOL:-}" ] && tools="$tools xdotool"
for p in $tools; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
scripts/build.sh

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
display=":$(cat "$work/display")"
DISPLAY="$display" openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
sleep 1

# A settings folder of its own: the picture shows the first-run layout, and the user's own
# settings stay untouched.
DISPLAY="$display" QT_QPA_PLATFORM=xcb SKIFFRAIL_REGISTRY_DIR="$work/settings" \
    "${BUILD_DIR:-build}/window/skiffrail" "$address" 2>"$work/app.log" &
app_pid=$!
sleep "${SKIFFRAIL_SHOT_DELAY:-3}"
kill -0 "$app_pid" 2>/dev/null || { echo "skiffrail ended early:" >&2; cat "$work/app.log" >&2; exit 1; }
if [ -n "${SKIFFRAIL_SHOT_XDOTOOL:-}" ]; then
    # shellcheck disable=SC2086
    DISPLAY="$display" xdotool $SKIFFRAIL_SHOT_XDOTOOL
    sleep 1
fi
DISPLAY="$display" scrot -o "$out"
echo "Saved $out"
