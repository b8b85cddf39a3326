#!/usr/bin/env bash
# The program started on a display of 8 bits a pixel, where nothing it paints would show:
#
#     eight-bit-display.sh PROGRAM XVFB
#
# It must refuse at once with status 1 and one line on stderr saying why, not run blind.
set -uo pipefail
program=$1 xvfb=$2
work=$(mktemp -d)
chmod 700 "$work"
"$xvfb" -displayfd 3 -screen 0 800x600x8 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; exit 1; }

env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$(cat "$work/display")" \
    XDG_RUNTIME_DIR="$work" timeout 20 "$program" 2>"$work/err" >/dev/null
status=$?
lines=$(wc -l <"$work/err")
if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] ||
    ! grep -qx 'Quorvel: the display shows 8 bits a pixel; the window needs 16 or more' "$work/err"; then
    echo "FAIL: status $status, $lines lines on stderr:" >&2
    cat "$work/err" >&2
    exit 1
fi
cat "$work/err"
