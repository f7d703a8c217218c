#!/usr/bin/env bash
# A mode switched from the resolution tab is on trial, as the user sees it on
# a real X server: a click on 2560 × 1440 changes the X screen, and without
# any further input it is back at 1920 × 1080 16 seconds later, with the
# display's stored setting never touched. A screenshot of the prompt (the
# whole X screen, 8 seconds after the click) is kept for review. Kept with
# "保留", the mode outlives Vexo: after "退出 Vexo" from the tray menu the X
# screen is still at 2560 × 1440 and it is the display's stored setting. The
# X screen and the stored setting are put back at the end.
E2E_XSERVER=xorg-dummy
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/layout_lib.sh"
command -v xdotool >/dev/null && command -v import >/dev/null && command -v xdpyinfo >/dev/null ||
  { echo "missing xdotool, ImageMagick or xdpyinfo: bash scripts/deps.sh e2e_input" >&2; exit 1; }
check="$VEXO_WINDOWS_BUILD/tests/display_check.exe"
platform="$VEXO_WINDOWS_BUILD/tests/platform_check.exe"
log="$E2E_WORK/keep.err"
data="$E2E_WORK/keep-data"
rm -rf "$data"
mkdir -p "$data"

wine_session
put_back() {
  wine "$check" store "1920x1080@false/60" >/dev/null 2>&1 || true
  xrandr --current --output DUMMY0 --mode 1920x1080 --rate 60 || true
}
e2e_cleanup_fns=(put_back "${e2e_cleanup_fns[@]}")

screen() { xdpyinfo | sed -nE 's/^ *dimensions: *([0-9]+x[0-9]+) pixels.*/\1/p'; }
stored() { wine "$check" stored 2>/dev/null | tr -d '\r' | sed -n 's/^stored: //p'; }
height() { xwininfo -id "$(flyout_id)" | sed -nE 's/^ *Height: *//p'; }
# wait_flyout <present|absent>: until the flyout is (not) mapped, for 15 s.
wait_flyout() {
  for _ in $(seq 150); do
    if [ "$1" = present ]; then [ -n "$(flyout_id)" ] && return 0; else [ -z "$(flyout_id)" ] && return 0; fi
    sleep 0.1
  done
  return 1
}
# wait_screen <size> <tenths>: until the X screen has that size.
wait_screen() {
  for _ in $(seq "$2"); do
    [ "$(screen)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# A window Wine has just grown upwards keeps drawing at its old place for a
# while; closing it (Esc) and opening it again (a second start) lays it out
# afresh at its new size.
reopen() {
  xdotool key Escape
  wait_flyout absent || { fail "Esc closes the flyout"; return 0; }
  VEXO_DATA_DIR=$(winepath -w "$data") wine "$VEXO_EXE" >/dev/null 2>&1
  wait_flyout present || fail "a second start opens the flyout again"
  sleep 1
}
# start_vexo [args...]: a tray instance with its flyout open; its element
# positions (VEXO_DEBUG_LAYOUT) go to $log.
start_vexo() {
  VEXO_DEBUG_LAYOUT=1 VEXO_DATA_DIR=$(winepath -w "$data") wine "$VEXO_EXE" --show "$@" >"$E2E_WORK/keep.out" 2>"$log" &
  vexo_pid=$!
  wait_flyout present || { fail "the flyout opens"; finish; }
  sleep 2  # the panel reports its height after its first frames
}
stop_vexo() { [ -n "${vexo_pid:-}" ] && kill "$vexo_pid" 2>/dev/null || true; }
e2e_cleanup_fns=(stop_vexo "${e2e_cleanup_fns[@]}")
# The resolution tab: "高级" opens the tabs, then the third tab. The click on
# a tab may land in a frame that does not redraw; a fresh flyout shows it,
# and only there is another click safe.
open_modes_tab() {
  xdotool mousemove --window "$(flyout_id)" 294 33 click 1
  sleep 1
  reopen
  for _ in $(seq 5); do
    xdotool mousemove --window "$(flyout_id)" 220 85 click 1
    sleep 1
    reopen
    [ "$(height)" -gt 300 ] && return 0
  done
  fail "the resolution tab opens"
}
# sleep_until <epoch seconds>
sleep_until() {
  local left=$(($1 - $(date +%s)))
  if [ "$left" -gt 0 ]; then sleep "$left"; fi
}
# The first size row: the largest size, 2560 × 1440, under the rate card of
# 1920 × 1080 (60, 75 and 50 Hz).
click_largest() { xdotool mousemove --window "$(flyout_id)" 100 291 click 1; }
tray_id() { xdotool search --onlyvisible --name "Wine System Tray" 2>/dev/null | head -1 || true; }
# quit_from_tray: "退出 Vexo" from the tray icon's menu (a right-click), until
# the process ends. The pop-up does not always open with the same entry
# highlighted, so Down Down Return may pick "打开 Vexo" instead: the menu is
# tried again then.
quit_from_tray() {
  local tray
  for _ in 1 2 3; do
    tray=$(tray_id)
    [ -n "$tray" ] || break
    xdotool mousemove --window "$tray" 10 10 click 3
    sleep 1
    # The menu: 打开 Vexo, a separator, 退出 Vexo.
    wine "$platform" menu-key down down return >/dev/null 2>&1 || true
    timeout 10 tail --pid="$vexo_pid" -f /dev/null && return 0
  done
  return 1
}

expect_eq "the X screen starts at 1920x1080" "$(screen)" 1920x1080
before=$(stored)

# ---- not kept: back by itself ---------------------------------------------
start_vexo --smoke 60s
open_modes_tab
click_largest
clicked=$(date +%s)
if wait_screen 2560x1440 50; then pass "a click on 2560 × 1440 switches the X screen"; else
  fail "a click on 2560 × 1440 switches the X screen (screen $(screen))"
fi
# Nothing else is started meanwhile: a Wine program taking the focus closes
# the flyout, and Wine then puts an unstored mode back by itself.
sleep_until $((clicked + 8))
import -window root "$E2E_WORK/keep_prompt.png" && echo "screenshot: $E2E_WORK/keep_prompt.png"
sleep_until $((clicked + 12))
expect_eq "12 seconds later it is still on trial" "$(screen)" 2560x1440
sleep_until $((clicked + 16))
# Wine takes a moment to carry the switch back to the X server.
if wait_screen 1920x1080 20; then pass "16 seconds later the X screen is back without any input"; else
  fail "16 seconds later the X screen is back without any input (screen $(screen))"
fi
expect_eq "the stored setting was never touched" "$(stored)" "$before"
timeout 60 tail --pid="$vexo_pid" -f /dev/null || true

# ---- kept: it outlives Vexo -----------------------------------------------
expect_eq "the X screen is at 1920x1080 again" "$(screen)" 1920x1080
start_vexo
open_modes_tab
click_largest
if wait_screen 2560x1440 50; then pass "a second click on 2560 × 1440 switches the X screen"; else
  fail "a second click on 2560 × 1440 switches the X screen (screen $(screen))"
fi
if wait_at "保留"; then
  placed  # re-placed on the larger screen first
  click "保留"
  if wait_at "保留" gone; then pass "保留 ends the prompt"; else fail "保留 ends the prompt"; fi
else
  fail "the switch offers to keep the mode"
fi
if quit_from_tray; then pass "退出 Vexo from the tray menu ends the process"; else
  fail "退出 Vexo from the tray menu ends the process"
  stop_vexo
fi
vexo_pid=""
expect_eq "after Vexo quit the X screen is still at 2560x1440" "$(screen)" 2560x1440
expect_match "the kept mode is the display's stored setting" "$(stored)" '^2560x1440@'
# Another Wine program has just taken the focus: Wine puts an unstored mode
# back then, a stored one stays.
expect_eq "the X screen stays at 2560x1440 after another Wine program ran" "$(screen)" 2560x1440

finish
