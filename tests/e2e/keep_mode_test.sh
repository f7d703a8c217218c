#!/usr/bin/env bash
# A mode switched from the resolution tab is on trial, as the user sees it on
# a real X server: a click on 2560 × 1440 changes the X screen, and without
# any further input it is back at 1920 × 1080 16 seconds later, and Vexo
# never asked Windows to store either mode (its own trace of the calls shows
# what it asked for). A screenshot of the prompt (the whole X screen, 8
# seconds after the click) is kept for review. Kept with "保留", the mode
# outlives Vexo: 保留 asks for it to be stored, and after "退出 Vexo" from the
# tray menu the X screen is still at 2560 × 1440 and it is the display's
# stored setting; the flyout on the larger screen is kept as keep_kept.png.
# The X screen and the stored setting are put back at the end.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start

command -v xdpyinfo >/dev/null || { echo "missing xdpyinfo: bash scripts/deps.sh e2e_input" >&2; exit 1; }
check="$VEXO_WINDOWS_BUILD/tests/display_check.exe"
data="$E2E_WORK/keep-data"
rm -rf "$data"
mkdir -p "$data"

wine_session
put_back() {
  wine "$check" store "1920x1080@false/60" >/dev/null 2>&1 || true
  xrandr --current --output DUMMY0 --mode 1920x1080 --rate 60 || true
}
on_exit put_back

screen() { xdpyinfo | sed -nE 's/^ *dimensions: *([0-9]+x[0-9]+) pixels.*/\1/p'; }
stored() { wine "$check" stored 2>/dev/null | tr -d '\r' | sed -n 's/^stored: //p'; }
# mode_requests <name>: the modes the named Vexo instance asked Windows for
# (its own trace's "mode <width> <height> <flags> <result>" lines, one for each
# ChangeDisplaySettingsEx call), one "<width>x<height> stored|unstored" a
# line, stored when the flags hold CDS_UPDATEREGISTRY. The stored setting
# itself says nothing here, nor does Wine's trace of the calls: Wine stores
# the mode in use by itself when it makes a fresh adapter key at process
# start, or when Vexo's process and Wine's desktop rebuild the display list
# at the same moment after a switch.
mode_requests() {
  { tr -d '\r' <"$E2E_WORK/$1.trace" || true; } | awk '$2 == "mode" { print $3 "x" $4 " " (($5 % 2) ? "stored" : "unstored") }'
}
screen_is() { [ "$(screen)" = "$1" ]; }
# wait_screen <size> <seconds>: until the X screen has that size.
wait_screen() { wait_until "$2" screen_is "$1"; }
# open_flyout <name> [args...]: a tray instance with its flyout open, its
# trace in $E2E_WORK/<name>.trace.
open_flyout() {
  local name="$1"
  shift
  : >"$E2E_WORK/$name.trace"
  VEXO_TRACE=$(win_path "$E2E_WORK/$name.trace") app_start "$data" "$name" --show "$@"
  wait_flyout present || { fail "the flyout opens"; finish; }
}
# The resolution tab: "高级" opens the tabs, then the third tab.
open_modes_tab() {
  wait_at "高级" || fail "the header's 高级 chip is laid out"
  click "高级"
  wait_at "分辨率" || fail "高级 shows the tab row"
  click_tab "分辨率" "$largest" || { fail "the resolution tab opens"; return 0; }
  settled || fail "the resolution tab settles"
}
# sleep_until <epoch seconds>
sleep_until() {
  local left=$(($1 - $(date +%s)))
  if [ "$left" -gt 0 ]; then sleep "$left"; fi
}
# The first size row: the largest size, 2560 × 1440, under the rate card of
# 1920 × 1080 (60, 75 and 50 Hz).
largest="2560 × 1440 · 60 Hz"

expect_eq "the X screen starts at 1920x1080" "$(screen)" 1920x1080

# ---- not kept: back by itself ---------------------------------------------
open_flyout keep --smoke 60s
open_modes_tab
click "$largest"
clicked=$(date +%s)
if wait_screen 2560x1440 5; then pass "a click on 2560 × 1440 switches the X screen"; else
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
if wait_screen 1920x1080 2; then pass "16 seconds later the X screen is back without any input"; else
  fail "16 seconds later the X screen is back without any input (screen $(screen))"
fi
# The smoke run ends by itself.
app_wait 60
expect_eq "the trial and its end were never stored" "$(mode_requests keep)" "$(printf '%s\n' '2560x1440 unstored' '1920x1080 unstored')"

# ---- kept: it outlives Vexo -----------------------------------------------
expect_eq "the X screen is at 1920x1080 again" "$(screen)" 1920x1080
open_flyout keep_kept
open_modes_tab
click "$largest"
if wait_screen 2560x1440 5; then pass "a second click on 2560 × 1440 switches the X screen"; else
  fail "a second click on 2560 × 1440 switches the X screen (screen $(screen))"
fi
if wait_at "保留"; then
  # Placed anew on the larger screen first.
  settled || fail "the flyout settles on the larger screen (flyout $(geometry), layout $(layout_end))"
  # Under load a click can go astray; one that did leaves the prompt up, and
  # the countdown must not end it for us, so it is tried again at once.
  kept=""
  for _ in 1 2; do
    has_label "保留" || break
    click "保留"
    if wait_until 5 lacks_label "保留"; then kept=1; break; fi
    echo "note: the click on 保留 left the prompt up; clicking it again" >&2
  done
  if [ -n "$kept" ] && [ "$(screen)" = 2560x1440 ]; then pass "保留 ends the prompt"; else
    fail "保留 ends the prompt (screen $(screen))"
  fi
else
  fail "the switch offers to keep the mode"
fi
settled || fail "the flyout settles without the prompt"
shot keep_kept.png
app_quit
if [ "$APP_STATUS" = 0 ]; then pass "退出 Vexo from the tray menu ends the process"; else
  fail "退出 Vexo from the tray menu ends the process (status $APP_STATUS)"
fi
expect_eq "after Vexo quit the X screen is still at 2560x1440" "$(screen)" 2560x1440
expect_eq "保留 asked for the mode on trial to be stored" "$(mode_requests keep_kept)" "$(printf '%s\n' '2560x1440 unstored' '2560x1440 stored')"
expect_match "the kept mode is the display's stored setting" "$(stored)" '^2560x1440@'
# Another Wine program has just taken the focus: Wine puts an unstored mode
# back then, a stored one stays.
expect_eq "the X screen stays at 2560x1440 after another Wine program ran" "$(screen)" 2560x1440

finish
