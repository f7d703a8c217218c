#!/usr/bin/env bash
# Launch at login: on and off print the state read back, and the Run key
# entry points at this executable with the login marker.
source "$(dirname "$0")/lib.sh"
e2e_start

vexo --open-at-login on
expect_eq "on exits 0" "$STATUS" 0
expect_eq "on prints the state" "$(tr -d '\r' <<<"$OUT")" "开机自启: 已开启"
expect_match "Run key names vexo.exe with the login marker" "$(run_key_value local.vexo.app)" 'vexo\.exe" --launched-at-login$'

# A login start: the marker never reaches option parsing.
vexo --launched-at-login --smoke 1s
expect_eq "a login start with the marker runs" "$STATUS" 0

vexo --open-at-login off
expect_eq "off exits 0" "$STATUS" 0
expect_eq "off prints the state" "$(tr -d '\r' <<<"$OUT")" "开机自启: 已关闭"
expect_eq "Run key entry removed" "$(run_key_value local.vexo.app)" ""

vexo --open-at-login off
expect_eq "off again is still fine" "$OUT" "开机自启: 已关闭"

finish
