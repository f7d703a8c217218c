#!/usr/bin/env bash
# A monitor that stops answering DDC/CI for a while gets its controls back
# by itself, as a user sees through `--get` from the running instance: one
# still asleep when Vexo starts, and one slow to wake after a suspend and
# resume, which resets its own brightness when it wakes, and one switched
# off under a write. Nothing is sent to it while it sleeps after the resume
# (the stand-in logs any write tried).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
e2e_start
ddc_install
ddc_monitor heal <<EOF
description Vexo Stand-in Monitor
asleep $(win_path "$DDC_ASLEEP")
wake 10 30
vcp 10 60 100
vcp 12 50 100
vcp 62 30 100
capabilities (prot(monitor)type(LCD)model(Stand-in)cmds(01 02 03 07 0C F3)vcp(02 10 12 62)mccs_ver(2.2))
EOF
data="$E2E_WORK/heal-data"
mkdir -p "$data"

# brightness_is <n>: `--get` through the instance answers that brightness.
brightness_is() {
  vexo --get
  [ "$(clean "$OUT" | grep '^brightness=' || true)" = "brightness=$1" ]
}
# found_asleep [after]: the stand-in found the monitor asleep (after the
# log's first <after> lines).
found_asleep() { ddc_log "${1:-0}" | grep -q '^sleep DISPLAY1$'; }

# ---- asleep at start ------------------------------------------------------------
ddc_sleep
app_start "$data" heal
wait_tray || fail "the instance is up"
wait_until 30 found_asleep || fail "the instance's probe finds the monitor asleep"
vexo --get
expect_eq "asleep at start: --get has no brightness" "$(clean "$OUT" | grep '^brightness=' || true)" ""
ddc_wake
if wait_until 30 brightness_is 30; then
  pass "asleep at start: --get shows the brightness within 30 s of the monitor answering"
else
  fail "asleep at start: --get shows the brightness within 30 s of the monitor answering: $(clean "$OUT" | tr '\n' ' ')"
fi

expect_eq "asleep at start: no errors on standard error" "$(app_errors)" ""
app_quit
expect_eq "asleep at start: vexo.exe quits with 0" "$APP_STATUS" 0

# ---- slow to wake after a resume ------------------------------------------------
# A fresh instance, whichever way the first one went.
app_start "$data" heal-resume
wait_tray || fail "the second instance is up"
wait_until 30 brightness_is 60 || fail "awake: --get shows the monitor's brightness: $(clean "$OUT" | tr '\n' ' ')"
vexo --brightness 70
expect_eq "awake: --brightness 70 reaches the monitor" "$(clean "$OUT")" "brightness=70"
ddc_sleep
mark=$(ddc_log | wc -l)
wine "$APP_CHECK" power suspend resume-suspend >/dev/null 2>&1 || true
wait_until 10 found_asleep "$mark" || fail "the resume's probe finds the monitor asleep"
# The monitor takes a few seconds to wake: the case under test, not a wait
# for an event.
sleep 3
ddc_wake
if wait_until 30 brightness_is 30; then
  pass "slow wake: --get shows the brightness the monitor woke with within 30 s"
else
  fail "slow wake: --get shows the brightness the monitor woke with within 30 s: $(clean "$OUT" | tr '\n' ' ')"
fi
expect_match "slow wake: the monitor woke" "$(ddc_log "$mark")" '^wake DISPLAY1$'
expect_eq "slow wake: no write was tried while it slept after the resume" \
  "$(ddc_log "$mark" | grep '^asleep-set ' || true)" ""


# ---- a write that finds the monitor gone ----------------------------------------
# Switched off with no resume to tell: the write is tried, fails, and the
# channel heals as a failed probe does.
vexo --brightness 70
expect_eq "awake again: --brightness 70 reaches the monitor" "$(clean "$OUT")" "brightness=70"
ddc_sleep
mark=$(ddc_log | wc -l)
vexo --brightness 50
expect_match "gone: the write was tried" "$(ddc_log "$mark")" '^asleep-set 10 50 DISPLAY1$'
ddc_wake
if wait_until 30 brightness_is 30; then
  pass "gone: --get shows the brightness the monitor woke with within 30 s"
else
  fail "gone: --get shows the brightness the monitor woke with within 30 s: $(clean "$OUT" | tr '\n' ' ')"
fi

expect_eq "second instance: no errors on standard error" "$(app_errors)" ""
app_quit
expect_eq "second instance: vexo.exe quits with 0" "$APP_STATUS" 0
finish
