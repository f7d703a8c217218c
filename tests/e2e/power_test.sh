#!/usr/bin/env bash
# Idle time, the power plan's display time-out and switching the displays
# off, as Wine answers them.
source "$(dirname "$0")/lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/display_check.exe"

out=$(wine "$check" power 2>&1 | tr -d '\r')
printf '%s\n' "$out" | sed 's/^/  | /'
expect_match "idle time in seconds" "$(grep '^idle: ' <<<"$out")" '^idle: [0-9]+\.[0-9]{3} s$'
timeout_s=$(sed -n 's/^timeout: \([0-9]*\) s$/\1/p' <<<"$out")
expect_match "display time-out read" "$timeout_s" '^[0-9]+$'
idle_s=$(sed -n 's/^idle: \([0-9]*\)\..*/\1/p' <<<"$out")
if [ "${timeout_s:-0}" = 0 ]; then
  expect_eq "no time-out: never asleep" "$(grep '^asleep: ' <<<"$out")" "asleep: false"
elif [ "$idle_s" -ge "$timeout_s" ]; then
  expect_eq "idle past the time-out: asleep" "$(grep '^asleep: ' <<<"$out")" "asleep: true"
fi

out=$(wine "$check" sleep 2>&1 | tr -d '\r')
expect_eq "displays switched off without an error" "$out" "sleep: <nil>"

finish
