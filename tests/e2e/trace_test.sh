#!/usr/bin/env bash
# The opt-in trace the start-up benchmark reads: with VEXO_TRACE naming a
# file, a first start (which opens the flyout by itself) writes one
# "<unix microseconds> tray-added" line, then "<unix microseconds> frame
# <microseconds> <width> <height> <changed>" lines, plain LF-ended, stamped
# by the same wall clock as the script's own; the frames' sizes are the X
# window's, and the first frame shows something new.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
data="$E2E_WORK/trace-data"
trace="$E2E_WORK/trace.txt"

wine_session
frames_traced() { [ "$(grep -c ' frame ' "$trace" 2>/dev/null || true)" -ge "$1" ]; }

rm -rf "$data" "$trace"
mkdir -p "$data"
before=$(date +%s%6N)
VEXO_TRACE="$(win_path "$trace")" app_start "$data" trace --smoke 30s
wait_flyout present || fail "a first start opens the flyout"
# A few frames, the first ones of the opened flyout.
wait_until 15 frames_traced 3 || fail "the open flyout traces its frames"
settled || fail "the flyout settles"
read -r _ _ width height <<<"$(geometry)"
expect_eq "the latest frame has the settled window's size" \
  "$(awk '$2 == "frame" { s = $4 " " $5 } END { print s }' "$trace")" "$width $height"
kill "$APP_PID" 2>/dev/null || true
app_wait 5
e2e_stop_wine
after=$(date +%s%6N)
lines=$(cat "$trace" 2>/dev/null || true)
expect_eq "every line ends in a plain newline" "$(grep -c $'\r' "$trace" 2>/dev/null || true)" 0
# Each frame's line follows its draw line (what it cost to draw and present).
expect_eq "the tray icon's add comes first, once" \
  "$(awk '$2 == "tray-added" || $2 == "frame" { print $2 }' <<<"$lines" | uniq | head -2 | tr '\n' ' ')" \
  "tray-added frame "
expect_match "draws carry their drawing and presenting times, commands and reuse" \
  "$(grep ' draw ' <<<"$lines" | head -1)" '^[0-9]{16} draw [0-9]+ [0-9]+ [0-9]+ [01]$'
expect_eq "one tray-added line" "$(grep -c ' tray-added$' <<<"$lines")" 1
expect_match "frames carry their cost, size and change" "$(grep ' frame ' <<<"$lines" | head -1)" \
  '^[0-9]{16} frame [0-9]+ [0-9]+ [0-9]+ 1$'
expect_eq "every stamp lies within the run, on the script's clock" \
  "$(awk -v a="$before" -v b="$after" '$1 < a || $1 > b' <<<"$lines")" ""
finish
