#!/usr/bin/env bash
# Dimming that stays under Wine on Xorg dummy, seen in the X server's ramp:
# the running instance dims to 40 (`--dim 40` handed to it), another program
# puts the linear ramp back (xgamma), and the dimmed ramp is back within
# 40 s (the 30-second tick). Right after a tick, a reset followed by a
# display change (a second display plugged in, then unplugged), a session
# unlock or a console connect is undone within 10 s, long before the next
# tick: by that event itself.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start

undimmed=$(xorg_ramp) || exit 1
expect_eq "the X server starts with an undimmed ramp" "$undimmed" "r=65535 g=65535 b=65535"
linear=$(xorg_ramp_digest) || exit 1

wine_session
data="$E2E_WORK/kept-data"
rm -rf "$data"
mkdir -p "$data"
printf '{"launchedBefore": true}\n' >"$data/settings.json"
app_start "$data" kept
wait_tray || fail "the tray icon is in the notification area"

vexo --dim 40
expect_eq "--dim 40 through the instance exits 0" "$STATUS" 0
expect_eq "it prints the dimming" "$(clean "$OUT")" "dim=40"
red() { xorg_ramp | sed -nE 's/^r=([0-9]+) .*/\1/p'; }
dimmed_to_40() {
  local r
  r=$(red)
  [ -n "$r" ] && [ "$r" -ge 25500 ] && [ "$r" -le 26300 ]
}
wait_until 10 dimmed_to_40 || fail "the instance dims the X ramp to 40%: $(xorg_ramp)"
dimmed=$(xorg_ramp_digest)

# outside_reset: another program loads the linear ramp.
outside_reset() {
  xgamma -quiet -gamma 1.0
  expect_eq "xgamma puts the linear ramp back" "$(xorg_ramp_digest)" "$linear"
}
is_dimmed_again() { [ "$(xorg_ramp_digest)" = "$dimmed" ]; }
# back_within <seconds> <what>
back_within() {
  local started=${EPOCHREALTIME/./}
  if wait_until "$1" is_dimmed_again; then
    pass "$2: the dimmed ramp is back after $(((${EPOCHREALTIME/./} - started) / 1000)) ms"
  else
    fail "$2: the X ramp is not dimmed again within $1 s: $(xorg_ramp)"
  fi
}

outside_reset
back_within 40 "an outside reset"

# ticked: the instance's 30-second tick has just run (it writes usage.json).
usage="$data/usage.json"
stamp() { stat -c %Y "$usage" 2>/dev/null || echo none; }
restamped() { [ "$(stamp)" != "$1" ]; }
ticked() { wait_until 35 restamped "$(stamp)" || fail "the instance ticks every 30 s"; }
# Wine 8 announces a plug or unplug to programs only with the next mode
# change (WM_DISPLAYCHANGE): one there and back, right after a tick, so that
# only the display change can have put the dimming back within 10 s.
reset_with_display_change() {
  ticked
  outside_reset
  expect_eq "$1: a mode change there and back" "$(wine "$APP_CHECK" mode 1280 720 2>&1 | tr -d '\r')" \
    "mode: changed 0 restored 0"
  back_within 10 "$1"
}

xorg_plug DUMMY1 1280x720
wine_sees_displays 2 || fail "Wine sees the second display"
reset_with_display_change "a reset, then a second display plugged in"
xorg_unplug DUMMY1
wine_sees_displays 1 || fail "Wine sees one display again"
reset_with_display_change "a reset, then the second display unplugged"

# Wine has no session switching: the change Windows would send to the
# instance's session window, sent by another program.
ticked
outside_reset
expect_eq "the unlock reaches the instance" \
  "$(wine "$APP_CHECK" session local.vexo.app.Vexo lock unlock 2>&1 | tr -d '\r')" "session: sent"
back_within 10 "a reset, then the session unlocked"
outside_reset
expect_eq "the console connect reaches the instance" \
  "$(wine "$APP_CHECK" session local.vexo.app.Vexo console-connect 2>&1 | tr -d '\r')" "session: sent"
back_within 10 "a reset, then the console connected"

vexo --get
expect_match "--get through the instance still says dim=40" "$(clean "$OUT")" "^dim=40$"
expect_eq "the ramp is still the dimmed one" "$(xorg_ramp_digest)" "$dimmed"

app_quit
expect_eq "quitting from the tray menu exits 0" "$APP_STATUS" 0
expect_eq "after quitting the X ramp is linear again" "$(xorg_ramp_digest)" "$linear"
finish
