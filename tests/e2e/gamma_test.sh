#!/usr/bin/env bash
# Gamma-ramp dimming under Wine on Xorg dummy, checked from outside: the
# ramp the X server holds (xramp, XF86VidMode, where Wine loads ramps) must
# go down while a display is dimmed and come back when it is restored, also
# when a second display comes or goes in between (display_check dims through
# the same display package). Then vexo.exe itself: `--dim 40` with no
# instance running dims and ends, and an instance started afterwards puts
# back the ramp from before the command, calibrated as it was, when dimming
# is switched off in its panel and again when it quits. Two commands dimming
# at once, then one undimming, leave the ramp from before them.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/app_lib.sh"
e2e_start
check="$VEXO_WINDOWS_BUILD/tests/display_check.exe"

# Wine's desktop hears of an output change a little after xrandr made it.
# The count the wait saw last: reading it again could meet a busy Wine.
seen_displays=
displays_seen_are() {
  seen_displays=$(wine_displays)
  [ "$seen_displays" = "$1" ]
}
expect_displays() {
  wait_until 10 displays_seen_are "$1" || true
  expect_eq "Wine sees $1 display(s)" "$seen_displays" "$1"
}
dimmed_in() { grep -q '^dimmed' "$1" 2>/dev/null; }
# peak <r|g|b> <xorg_ramp line>
peak() { sed -nE "s/.*\\<$1=([0-9]+).*/\\1/p" <<<"$2"; }

undimmed=$(xorg_ramp) || exit 1
expect_eq "the X server starts with an undimmed ramp" "$undimmed" "r=65535 g=65535 b=65535"

# The ramp round trip inside one process: read, dim, read back, restore.
set +e
out=$(wine "$check" gamma 2>&1 | tr -d '\r')
status=$?
set -e
printf '%s\n' "$out" | sed 's/^/  | /'
expect_eq "gamma check exits 0" "$status" 0
expect_eq "Wine reads the X ramp" "$(grep -c '^before: r=65535 g=65535 b=65535$' <<<"$out")" 1
expect_eq "the full dimming is accepted" "$(grep '^set: ' <<<"$out")" "set: <nil>"
expect_eq "the dimmed ramp is loaded" "$(grep -c '^dimmed ramp loaded$' <<<"$out")" 1
expect_eq "restore puts the original ramp back" "$(grep -c '^restored: original ramp back$' <<<"$out")" 1
expect_eq "the X ramp is undimmed after the check" "$(xorg_ramp)" "$undimmed"

# dim_across <what> <topology change...>: dims the first display, checks
# the X ramp from outside, changes the displays, restores and checks again.
dim_across() {
  local what="$1" go="$E2E_WORK/go.$$" log="$E2E_WORK/dim.$$" pid ramp r g b
  shift
  rm -f "$go"
  wine "$check" dim 0 "$(win_path "$go")" >"$log" 2>&1 &
  pid=$!
  wait_until 30 dimmed_in "$log" || true
  ramp=$(xorg_ramp)
  r=$(peak r "$ramp") g=$(peak g "$ramp") b=$(peak b "$ramp")
  echo "note: $what: dimmed X ramp $ramp"
  # Brightness 0.5 with warmth 0.3: red at half, green and blue below it.
  if [ -n "$r" ] && [ "$r" -le 33000 ] && [ "$r" -ge 32000 ] && [ "$g" -lt "$r" ] && [ "$b" -lt "$g" ]; then
    pass "$what: the X server holds the dimmed, warmer ramp"
  else
    fail "$what: the X ramp is not dimmed: $ramp"
  fi
  "$@"
  touch "$go"
  set +e
  wait "$pid"
  status=$?
  set -e
  tr -d '\r' <"$log" | sed 's/^/  | /'
  expect_eq "$what: dim exits 0" "$status" 0
  expect_eq "$what: the X ramp is back after restore" "$(xorg_ramp)" "$undimmed"
  rm -f "$go" "$log"
}

# The change made and heard of by Wine's desktop, so that the restore
# comes after it.
unplug_seen() { xorg_unplug DUMMY1 && wine_sees_displays 1 || true; }
plug_seen() { xorg_plug DUMMY1 1280x720 && wine_sees_displays 2 || true; }

wine_session
xorg_plug DUMMY1 1280x720
expect_displays 2
dim_across "second display stays" true
dim_across "second display unplugged while dimmed" unplug_seen
expect_displays 1
dim_across "second display plugged in while dimmed" plug_seen
expect_displays 2
xorg_unplug DUMMY1  # as found, for the next session
expect_displays 1

# ---- a command's dimming, then an instance --------------------------------------
# A calibration of the display's own: the channels bent off the linear ramp.
linear=$(xorg_ramp_digest) || exit 1
xgamma -quiet -rgamma 0.8 -ggamma 0.9 -bgamma 1.1
calibrated=$(xorg_ramp_digest) || exit 1
[ "$calibrated" != "$linear" ] || fail "xgamma bends the X ramp"
data="$E2E_WORK/gamma-data"
rm -rf "$data"
mkdir -p "$data"
VEXO_DATA_DIR=$(win_path "$data") vexo --dim 40
expect_eq "alone: --dim 40 exits 0" "$STATUS" 0
expect_eq "alone: it prints the dimming" "$(tr -d '\r' <<<"$OUT")" "dim=40"
ramp=$(xorg_ramp)
r=$(peak r "$ramp")
echo "note: after the command: X ramp $ramp"
if [ -n "$r" ] && [ "$r" -ge 25500 ] && [ "$r" -le 26300 ]; then
  pass "alone: the X ramp stays dimmed to 40% after the command"
else
  fail "alone: the X ramp stays dimmed to 40% after the command: $ramp"
fi

app_start "$data" gamma-instance --show
if wait_flyout present && wait_at "高级"; then
  settled || fail "the flyout settles"
  click "高级"
  wait_at "启用软件调光与色温" || fail "advanced mode opens the picture tab"
  wait_at "软件调光" || fail "the instance shows the command's dimming switched on"
  settled || fail "the flyout settles"
  expect_eq "the instance's start leaves the dimmed ramp alone" "$(xorg_ramp)" "$ramp"
  click "启用软件调光与色温"
  wait_at "软件调光" gone || fail "switching dimming off hides its slider"
  undimmed_again() { [ "$(xorg_ramp_digest)" = "$calibrated" ]; }
  wait_until 10 undimmed_again || true
  expect_eq "switching dimming off puts back the ramp from before the command" "$(xorg_ramp_digest)" "$calibrated"
  press escape
  wait_flyout gone || fail "Esc closes the flyout"
  expect_eq "closing the flyout leaves the ramp as the switch left it" "$(xorg_ramp_digest)" "$calibrated"
else
  fail "the instance opens its flyout"
fi
if wait_tray; then
  app_quit
  expect_eq "quitting from the tray menu exits 0" "$APP_STATUS" 0
else
  fail "the tray icon is in the notification area"
fi
expect_eq "after quitting the ramp is the one from before the command" "$(xorg_ramp_digest)" "$calibrated"
expect_eq "nothing is left recorded once the ramp is back" "$({ cat "$data/gamma.json" 2>/dev/null || true; } | tr -d '\r\n ')" "{}"

# ---- two commands dimming at once, then one undimming -----------------------------
# Each takes its turn: the second starts from the display's own ramp, which
# the first recorded, not from the first's dimmed one.
pids=()
for n in 1 2; do
  : >"$E2E_WORK/both.$n.out"
  VEXO_DATA_DIR=$(win_path "$data") wine "$VEXO_EXE" --dim $((30 + 20 * n)) --warmth 30 \
    >"$E2E_WORK/both.$n.out" 2>&1 &
  pids+=($!)
done
statuses=""
for pid in "${pids[@]}"; do
  set +e
  wait "$pid"
  statuses+="$? "
  set -e
done
expect_eq "two commands dimming at once both exit 0" "$statuses" "0 0 "
[ "$(xorg_ramp_digest)" != "$calibrated" ] || fail "the two commands leave the display dimmed"
VEXO_DATA_DIR=$(win_path "$data") vexo --dim 100 --warmth 0
expect_eq "then --dim 100 --warmth 0 exits 0" "$STATUS" 0
expect_eq "then --dim 100 --warmth 0 puts back the ramp from before both" "$(xorg_ramp_digest)" "$calibrated"
xgamma -quiet -gamma 1.0

finish
