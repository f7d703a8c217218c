#!/usr/bin/env bash
# The opt-in trace the start-up benchmark reads: with VEXO_TRACE naming a
# file, a first start (which opens the flyout by itself) writes one
# "<unix microseconds> tray-added" line, then "<unix microseconds> frame
# <microseconds>" lines, plain LF-ended, stamped by the same wall clock as
# the script's own.
E2E_XSERVER=xorg-dummy
source "$(dirname "$0")/lib.sh"
data="$E2E_WORK/trace-data"
trace="$E2E_WORK/trace.txt"

wine_session
# run_vexo <VEXO_TRACE value>: a first start until the flyout is open.
run_vexo() {
  rm -rf "$data"
  mkdir -p "$data"
  VEXO_DATA_DIR=$(winepath -w "$data") VEXO_TRACE="$1" wine "$VEXO_EXE" --smoke 30s >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 150); do
    [ -n "$(xdotool search --onlyvisible --name '^Vexo$' 2>/dev/null | head -1)" ] && break
    sleep 0.1
  done
  sleep 1  # a few frames
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
}

rm -f "$trace"
before=$(date +%s%6N)
run_vexo "$(winepath -w "$trace")"
after=$(date +%s%6N)
lines=$(cat "$trace" 2>/dev/null || true)
expect_eq "every line ends in a plain newline" "$(grep -c $'\r' "$trace" 2>/dev/null || true)" 0
expect_eq "the tray icon's add comes first, once" \
  "$(awk '{ print $2 }' <<<"$lines" | uniq | head -2 | tr '\n' ' ')" "tray-added frame "
expect_eq "one tray-added line" "$(grep -c ' tray-added$' <<<"$lines")" 1
expect_match "frames carry their cost in microseconds" "$(grep ' frame ' <<<"$lines" | head -1)" \
  '^[0-9]{16} frame [0-9]+$'
expect_eq "every stamp lies within the run, on the script's clock" \
  "$(awk -v a="$before" -v b="$after" '$1 < a || $1 > b' <<<"$lines")" ""
finish
