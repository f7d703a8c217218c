#!/usr/bin/env bash
# Display modes under Wine: the report's current-mode line, and the mode
# lists the display package reads from Wine's display driver. The dummy X
# server has real refresh rates (Xvfb has one 0 Hz mode): lib.sh starts it at
# 1920 x 1080, 60 Hz, and its configuration lists that size at 50, 60 and 75 Hz.
source "$(dirname "$0")/lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/display_check.exe"

vexo --probe
expect_eq "probe exits 0" "$STATUS" 0
mode_line=$(tr -d '\r' <<<"$OUT" | grep '^Mode: ' | head -1 || true)
expect_eq "the current mode with its refresh rate" "$mode_line" 'Mode: 1920 × 1080 @ 60 Hz'
expect_eq "mode line follows the connection line" \
  "$(tr -d '\r' <<<"$OUT" | grep -A1 '^Connection: ' | sed -n 2p)" "$mode_line"
echo "note: Wine reports $mode_line"

# The X screen's size is what Wine gives as the current mode.
if size=$(xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 × \2/p') && [ -n "$size" ]; then
  expect_match "current mode is the X screen's size" "$mode_line" "^Mode: $size @ "
fi

# Wine's desktop takes in the X server's outputs a moment after it starts (lib.sh has
# just turned the spare ones on and off): the lists are read once they hold the
# current size's rates.
read_modes() { out=$(wine "$check" modes 2>&1 | tr -d '\r'); grep -Eq '^rates of the current size: [1-9]' <<<"$out"; }
wait_until 15 read_modes || true
expect_eq "the check program reads the same current mode" \
  "$(sed -n 's/^current: /Mode: /p' <<<"$out")" "$mode_line"
expect_match "at least one usable mode" "$(grep '^modes: ' <<<"$out")" '^modes: [1-9][0-9]*$'
expect_match "resolutions start with a listed size" "$(grep '^resolutions: ' <<<"$out")" \
  '^resolutions: [1-9][0-9]*, largest [0-9]+x[0-9]+@false/[0-9]+$'
expect_match "the current size has its three rates or more" "$(grep '^rates of the current size: ' <<<"$out")" ': ([3-9]|[1-9][0-9]+)$'

finish
