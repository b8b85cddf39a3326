#!/usr/bin/env bash
# The program started where there is no display to open its window on:
#
#     no-display.sh PROGRAM DISPLAY_VALUE      (an empty value: DISPLAY not set at all)
#
# It must end at once with status 1 and leave exactly one line on stderr saying so.
set -uo pipefail
program=$1 display=$2
err=$(mktemp)
trap 'rm -f "$err"' EXIT

if [ -z "$display" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" 2>"$err" >/dev/null
else
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" timeout 20 "$program" \
        2>"$err" >/dev/null
fi
status=$?
lines=$(wc -l <"$err")
if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q '^Quorvel: no display to open the window on (.*display.*)$' "$err"; then
    echo "FAIL: status $status, $lines lines on stderr:" >&2
    cat "$err" >&2
    exit 1
fi
cat "$err"
