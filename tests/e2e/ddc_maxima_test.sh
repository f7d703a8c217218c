#!/usr/bin/env bash
# A monitor whose brightness counts to 255, then one counting to 50, behind
# our stand-in dxva2.dll: the command line's percent, relative and scene
# values reach the monitor as its own device values (the stand-in's write
# log), and --get gives them back as percent: with no instance running,
# through a running instance with its flyout open, and its shortcut.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start

ddc_install
ddc_monitor of255 <<'EOM'
description Virtual DDC Monitor
vcp 10 128 255
capabilities (prot(monitor)type(LCD)vcp(10))
EOM

# ---- no instance running ---------------------------------------------------
# Each process's stand-in starts from the description: 128 of 255.
rm -f "$DDC_LOG"
vexo --get
expect_match "of 255: --get says 50 for 128" "$(clean "$OUT")" '^brightness=50$'
expect_eq "of 255: --get sends nothing" "$(ddc_writes)" ""
rm -f "$DDC_LOG"
vexo --brightness 30
expect_eq "of 255: --brightness 30 exits 0" "$STATUS" 0
expect_eq "of 255: the monitor was sent 77 (30% of 255, rounded)" "$(ddc_writes)" "set 10 77"
expect_eq "of 255: it prints 30" "$(clean "$OUT")" "brightness=30"
rm -f "$DDC_LOG"
vexo --brightness 50
expect_eq "of 255: --brightness 50 exits 0" "$STATUS" 0
expect_eq "of 255: the monitor was sent 128 (50% of 255, rounded)" "$(ddc_writes)" "set 10 128"
expect_eq "of 255: it prints 50" "$(clean "$OUT")" "brightness=50"

# ---- through a running instance --------------------------------------------
data="$E2E_WORK/maxima-data"
rm -rf "$data"
mkdir -p "$data"
app_start "$data" maxima --show --smoke 120s
if wait_flyout present; then pass "the running instance shows its flyout"; else fail "the running instance shows its flyout"; fi
vexo --get
expect_match "instance: --get answers 50 from the running instance" "$(clean "$OUT")" '^brightness=50$'

rm -f "$DDC_LOG"
vexo --scene 阅读
expect_eq "instance: --scene 阅读 exits 0" "$STATUS" 0
expect_eq "instance: the scene's 55% is 140 of 255" "$(ddc_writes)" "set 10 140"
expect_eq "instance: the scene prints the read-back" "$(clean "$OUT")" "brightness=55"

rm -f "$DDC_LOG"
vexo --brightness +10
expect_eq "instance: --brightness +10 exits 0" "$STATUS" 0
expect_eq "instance: 65% is 166 of 255" "$(ddc_writes)" "set 10 166"
expect_eq "instance: +10 from 55 prints 65" "$(clean "$OUT")" "brightness=65"
vexo --get
expect_match "instance: --get says 65" "$(clean "$OUT")" '^brightness=65$'
app_quit
if app_ended; then pass "instance: quits from its menu"; else fail "instance: quits from its menu"; fi

# ---- a monitor counting to 50: a 1% step still moves it ---------------------
ddc_monitor of50 <<'EOM'
description Virtual DDC Monitor
vcp 10 28 50
capabilities (prot(monitor)type(LCD)vcp(10))
EOM
vexo --get
expect_match "of 50: --get says 56 for 28" "$(clean "$OUT")" '^brightness=56$'
rm -f "$DDC_LOG"
vexo --brightness -1
expect_eq "of 50: --brightness -1 exits 0" "$STATUS" 0
expect_eq "of 50: the monitor was sent one unit less" "$(ddc_writes)" "set 10 27"
expect_eq "of 50: it prints 54" "$(clean "$OUT")" "brightness=54"
rm -f "$DDC_LOG"
vexo --brightness 30
expect_eq "of 50: 30% is 15 of 50" "$(ddc_writes)" "set 10 15"
expect_eq "of 50: it prints 30" "$(clean "$OUT")" "brightness=30"

# The running instance's down shortcut with a wheel step of 1%: each press
# is half a unit of 50 and still moves the monitor one unit down.
wine_session
data="$E2E_WORK/maxima-shortcut-data"
rm -rf "$data" "$DDC_LOG"
mkdir -p "$data"
printf '%s\n' '{"launchedBefore": true, "wheelStep": 1}' >"$data/settings.json"
app_start "$data" maxima-shortcut
wait_tray || fail "of 50: the tray icon never appeared"
press_written Ctrl+Alt+Down || true
press Ctrl+Alt+Down
wait_writes 2 || true
expect_eq "of 50: two 1% shortcut steps down write 27 then 26" "$(ddc_writes | paste -sd ';')" "set 10 27;set 10 26"
app_quit
expect_eq "of 50: the instance quits from the tray menu with 0" "$APP_STATUS" 0

finish
