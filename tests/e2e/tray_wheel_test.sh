#!/usr/bin/env bash
# The mouse wheel over the tray icon on the Xorg dummy server: notches over
# the icon (X buttons 4 and 5 on the "Wine System Tray" window) step the
# stand-in monitor's brightness (50 of 100) by the wheel step, and no
# flyout opens; with the setting off they write nothing, which the
# shortcut's writes after them show.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/ddc_lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
ddc_install
ddc_monitor wheel <<'EOM'
description Vexo Stand-in Monitor
vcp 10 50 100
vcp 12 50 100
capabilities (prot(monitor)type(LCD)model(Stand-in)cmds(01 02 03 07 0C F3)vcp(02 10 12)mccs_ver(2.2))
EOM
wine_session

# onto_icon: the pointer onto our icon (the first square of Wine's tray
# window), a pixel further each time so that every call is a move.
nudge=0
onto_icon() {
  local tray h
  wait_until 10 tray_shown || { fail "no tray icon to point at"; return 1; }
  tray=$(tray_id)
  read -r _ _ _ h <<<"$(geometry "$tray")"
  nudge=$(((nudge + 1) % 4))
  xdotool mousemove --window "$tray" $((h / 2 - 2 + nudge)) $((h / 2))
}
# notch <up|down>: one wheel notch where the pointer is.
notch() { if [ "$1" = up ]; then xdotool click 4; else xdotool click 5; fi; }
# notch_written <up|down>: the probe runs in the background after start and
# the hook comes once the icon has heard of the pointer, so a notch may find
# nothing to move yet: notches until one makes the stand-in's log grow,
# another only after 5 s without a write.
notch_written() {
  local before
  for _ in $(seq 6); do
    before=$(ddc_writes | wc -l)
    onto_icon || return 1
    notch "$1"
    wait_writes $((before + 1)) && return 0
  done
  return 1
}
# pointer_off_icon: the pointer onto the middle of the screen, far from the tray.
pointer_off_icon() {
  local w h
  read -r w h <<<"$(xdotool getdisplaygeometry)"
  xdotool mousemove $((w / 2)) $((h / 2))
}

# ---- on (the default) ----------------------------------------------------------
data="$E2E_WORK/wheel-on"
rm -rf "$data" "$DDC_LOG"
mkdir -p "$data"
echo '{"launchedBefore": true}' >"$data/settings.json"
app_start "$data" wheel-on
wait_tray || fail "the tray icon never appeared"
expect_eq "nothing is written before the wheel turns" "$(ddc_writes)" ""
notch_written up || fail "no notch over the icon reached the monitor"
notch up
wait_writes 2 || true
expect_eq "two notches up over the icon: 50 → 55 → 60" "$(ddc_writes | paste -sd ';')" "set 10 55;set 10 60"
notch down
wait_writes 3 || true
expect_eq "a notch down: back to 55" "$(ddc_writes | tail -1)" "set 10 55"
expect_eq "the wheel over the icon opens no flyout" "$(flyout_id)" ""
pointer_off_icon
app_quit
expect_eq "quits from the tray menu with 0" "$APP_STATUS" 0
grep -q '"trayWheel": true' "$data/settings.json" || fail "settings.json lacks \"trayWheel\": true: $(cat "$data/settings.json")"

# ---- off -----------------------------------------------------------------------
data="$E2E_WORK/wheel-off"
rm -rf "$data" "$DDC_LOG"
mkdir -p "$data"
echo '{"launchedBefore": true, "trayWheel": false}' >"$data/settings.json"
app_start "$data" wheel-off
wait_tray || fail "the tray icon never appeared with the setting off"
# The probe has ended once a shortcut writes: notches after it would move.
press_written Ctrl+Alt+Up || fail "the up shortcut wrote nothing"
onto_icon
notch up
onto_icon
notch up
press Ctrl+Alt+Up
wait_writes 2 || true
expect_eq "with the setting off only the shortcut moves the brightness" "$(ddc_writes | paste -sd ';')" \
  "set 10 55;set 10 60"
pointer_off_icon
app_quit
expect_eq "quits with the setting off with 0" "$APP_STATUS" 0
finish
